#pragma once
// The settings the camera's port is used with, by the window and the command
// line alike.

class TQzCommDevice;

namespace Vc0706 {

// Line and buffers before any opening, the component's defaults
// (serial/comm_defaults.h): COM1, 115200 8N1, 8192-byte buffers, 1200-byte
// driver buffers, 16 package slots, packages cut after 20 ms of silence.
void SetLinkDefaults(TQzCommDevice& comm);

// Set just before the port is opened: package mode on, 4096-byte packages
// (the default size), 16-byte driver buffers.
void SetPackageMode(TQzCommDevice& comm);

}  // namespace Vc0706
