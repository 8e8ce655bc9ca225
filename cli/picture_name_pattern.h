#pragma once
// The names a picture's -o pattern gives: strftime's fields for the local time
// the picture was begun at, %n for its number (1 for the first), %Wn for it
// padded with zeros to W digits, %% for a percent sign. Everything else stays
// byte for byte, whatever its encoding.

#include <QByteArray>
#include <QString>
#include <ctime>

struct TPicturePattern {
    QString Error;           // why the pattern cannot name pictures; empty when it can
    bool HasFields = false;  // a field at all: %n or a time
};

TPicturePattern CheckPicturePattern(const QByteArray& pattern);

// The name of picture number begun at start. A pattern CheckPicturePattern
// refuses is given as far as its fault.
QByteArray PictureName(const QByteArray& pattern, int number, const std::tm& start);
// The same begun now, in local time.
QByteArray PictureNameNow(const QByteArray& pattern, int number);
