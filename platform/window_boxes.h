#pragma once
// The boxes as modal message boxes on the screen. Every program with windows
// calls ShowBoxesInWindows() once, after making its QApplication.

#include "platform/boxes.h"

namespace platform {

class TWindowBoxes : public IBoxes {
  public:
    void Show(TBoxKind kind, const QString& text, const QString& caption) override;
    void CancelOpenDialogs() override;
};

// Installs a TWindowBoxes for the rest of the run.
void ShowBoxesInWindows();

}  // namespace platform
