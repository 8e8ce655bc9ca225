#pragma once
// The boxes as modal message boxes on the screen. Every program with windows
// calls ShowBoxesInWindows() once, after making its QApplication.

namespace platform {

// Installs the window boxes for the rest of the run.
void ShowBoxesInWindows();

}  // namespace platform
