#pragma once
// The port a run without --port uses.

#include <QList>
#include <QString>
#include <variant>

#include "serial/port_list.h"

// The only listed port; with none or several, the reason the user must name
// one, listing the candidates.
std::variant<TPortEntry, QString> ChooseDefaultPort(const QList<TPortEntry>& ports);
