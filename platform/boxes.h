#pragma once
// The message boxes the program shows, behind one narrow interface: the code
// that asks for a box needs Qt Core only, and whatever shows it (windows, or a
// program without any) is installed once at the start.

#include <QString>
#include <cstdint>
#include <exception>

namespace platform {

enum class TBoxKind { Plain, Error };

// Shows the boxes. Without one installed, their texts go to standard error.
class IBoxes {
  public:
    virtual ~IBoxes() = default;
    // Modal: returns once the user has dismissed it.
    virtual void Show(TBoxKind kind, const QString& text, const QString& caption) = 0;
    // The run is ending: cancel the dialogs open now.
    virtual void CancelOpenDialogs() = 0;
};

// Installs the boxes (nullptr: back to standard error). Not owned.
void InstallBoxes(IBoxes* boxes);

// The run is ending: the dialogs open now are cancelled, and no box is shown
// any more.
void StopShowingBoxes();

// Plain modal box with an OK button, captioned with the application's name.
void ShowMessage(const QString& text);
// How many ShowMessage boxes have been asked for so far.
uint64_t MessagesShown();
void MessageBox(const QString& text, const QString& caption);

// The application's standard error box for an exception that escaped a handler.
void ShowException(const std::exception& error);
void ShowUnknownException();

}  // namespace platform
