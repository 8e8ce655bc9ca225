#pragma once
// The command line's check of a downloaded picture: every byte decoded, any
// warning of the decoder counted as damage, placed where it was noticed.

#include <QByteArray>

#include "camera/capture_result.h"

Vc0706::TPictureDamage CheckPicture(const QByteArray& picture);
