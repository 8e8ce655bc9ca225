#pragma once
// The main window: port toggle, command buttons, command log, result box,
// image box and status bar. It owns its camera link (and through it the
// serial component) and the receive timer, and shows what the link does.

#include <QWidget>
#include <memory>

#include "camera/link_observer.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TForm2;
class TImage;
class TPanel;
class TQzCommDevice;
class TReceiveTimer;
class TStatusBar;

namespace Vc0706 {
class TCameraLink;
}

class TForm1 : public QWidget, public Vc0706::ILinkObserver {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, named as on the form.
    TPanel* Panel1 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // port toggle
    QPushButton* BitBtn6 = nullptr;  // monitor window
    TPanel* Panel2 = nullptr;
    TImage* Image1 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // communication check
    QPushButton* BitBtn4 = nullptr;  // reset
    QPushButton* BitBtn9 = nullptr;  // snapshot
    QPushButton* BitBtn7 = nullptr;  // continuous capture
    QPushButton* BitBtn5 = nullptr;  // motion detection
    QPushButton* BitBtn3 = nullptr;  // change resolution
    QGroupBox* RadioGroup1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;  // command log
    QPlainTextEdit* Memo2 = nullptr;  // result box
    QLabel* Label2 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TReceiveTimer* Timer1 = nullptr;
    TQzCommDevice* QzComm1 = nullptr;  // the link's component

    Vc0706::TCameraLink& Link() { return *link_; }

    // The monitor window, created after this one; it may stay unset.
    void SetMonitorWindow(TForm2* form2);
    TForm2* MonitorWindow() const;

    // Text of the status bar's first panel.
    QString StatusText() const;

    // Handlers. The button clicks run under platform::RunHandler.
    void Form1OnCreate();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn3Click();
    void BitBtn6Click();
    void BitBtn9Click();  // ui/main_window_modes.cpp
    void BitBtn7Click();  // ui/main_window_modes.cpp
    void BitBtn5Click();  // ui/main_window_modes.cpp
    void Timer1Timer();

    // Enables or disables BitBtn2, BitBtn4, BitBtn9, BitBtn3 and BitBtn7.
    // While a capture or a mode runs they stay as it holds them; the last
    // state asked for here takes effect when it has ended.
    void SetCommandButtons(bool on);

    // The port went away under the tool (unplugged, far end closed): not yet
    // noticed (the toggle still says it is open, the component is no longer
    // active), or noticed while the handlers now running were under way.
    bool PortLost() const;
    // Once per loss: the closed state, as after a closing but with the
    // command buttons off until the next opening, and one box "QzCommDevice: "
    // with the reason. Called wherever the loss shows first.
    void NoticePortLoss();
    // Stops whichever mode runs, as its stop click would.
    void StopModes();

    // ILinkObserver (ui/main_window_link.cpp): the command log in Memo1, the
    // monitor's display, the "串口未打开" and "File Error" boxes, the
    // capture's lines in Memo2 and its picture in Image1.
    void CommandLogAdd(const QString& line) override;
    bool MonitorVisible() const override;
    void MonitorAdd(const QString& line) override;
    void PortNotOpen() override;
    void CaptureLength(uint32_t length) override;
    void ChunkStored(uint32_t count, uint64_t done, uint32_t length) override;
    void CaptureEnded(const Vc0706::TCaptureResult& result) override;

  protected:
    // Refused while a handler runs: a running mode is stopped, and the
    // window closes, and the application ends, when the outermost handler
    // has returned.
    void closeEvent(QCloseEvent* event) override;

  private:
    // Held by a capture or a mode while it runs (ui/main_window_modes.cpp).
    class TExchangeHold;

    void CreateControls();
    void ConnectHandlers();
    void EnableCommandButtons(bool on);

    std::unique_ptr<Vc0706::TCameraLink> link_;
    TForm2* form2_ = nullptr;
    // Captures and modes under way, and the state SetCommandButtons last
    // asked for the five buttons.
    int exchangeHolds_ = 0;
    bool commandButtonsOn_ = false;
    // The loss has been noticed; cleared when a click runs with no handler
    // under way, or at an opening. While set, sends show no "串口未打开".
    bool lossSeen_ = false;
    // The port was closed by a loss: the command buttons stay off until the
    // next opening.
    bool commandsOffForLoss_ = false;
};
