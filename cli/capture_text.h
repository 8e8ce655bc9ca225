#pragma once
// Why a snapshot did not complete, in the command line's words: the step,
// the offset and the system's reason, naming the file as the user gave it.

#include <QString>

#include "camera/capture_result.h"

QString CaptureFailureText(const Vc0706::TCaptureResult& result, const QString& file);
