/*
 * Saves the process-wide current directory, enters the given one, and returns at destruction;
 * lifetimes must nest.
 */
#include "tests/serial/current_directory.h"

#include <QDir>

TCurrentDirectory::TCurrentDirectory(const QString& path) : previous_(QDir::currentPath()) {
    entered_ = QDir::setCurrent(path);
}

TCurrentDirectory::~TCurrentDirectory() { QDir::setCurrent(previous_); }

QString TCurrentDirectory::Path() const { return QDir::currentPath(); }
