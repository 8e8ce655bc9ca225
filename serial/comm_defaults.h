#pragma once
// The serial component's settings before anything sets them, written once for
// the component, its threads' structures and the camera link's defaults.

#include "serial/qz_comm_device.h"

inline constexpr int DefaultPortNo = 1;
inline constexpr TBaudRate DefaultBaud = br115200;
inline constexpr int DefaultByteSize = 8;
// The input and the output buffer alike, in bytes.
inline constexpr int DefaultBufSize = 8192;
// The driver's input and output buffers, in bytes.
inline constexpr int DefaultHwBufSize = 1200;
// Slots of the received-package queue and of the send queue.
inline constexpr int DefaultQueueSize = 16;
inline constexpr int DefaultPackageSize = 4096;
// Silence that ends a received package, in milliseconds.
inline constexpr int DefaultPackageIntervalMs = 20;
