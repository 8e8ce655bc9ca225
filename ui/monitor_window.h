#pragma once
// The serial monitor window: shows every received package in hexadecimal
// while visible, and sends a typed line of hexadecimal bytes as one package.

#include <QPoint>
#include <QSize>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQzCommDevice;

class TForm2 : public QWidget {
    Q_OBJECT
  public:
    // comm is the main window's serial component; it outlives this window.
    explicit TForm2(TQzCommDevice& comm, QWidget* parent = nullptr);

    // Controls, named as on the form.
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "发送"
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;  // receive display
    QPushButton* BitBtn2 = nullptr;   // "清空"

    // Screen position and outer (frame included) size of the window.
    static constexpr QPoint OuterPosition{251, 372};
    static constexpr QSize OuterSize{490, 319};

    // Longest line Edit1 takes (QLineEdit's own default is 32767): the send
    // waits for room in the output queue, so any line can go out whole.
    static constexpr int MaxLineLength = 1 << 20;

    // Sends the typed line: one byte per token, in packages of at most
    // HexLine::SendBufferSize bytes (camera/hex_line.h). When the component's
    // output queue is full, waits (dispatching messages) until it has been
    // taken; a line the port stops taking is reported, never cut silently.
    void BitBtn1Click();
    // Empties the receive display.
    void BitBtn2Click();

  protected:
    void closeEvent(QCloseEvent* event) override;  // hides only
    void showEvent(QShowEvent* event) override;

  private:
    TQzCommDevice& comm_;
    bool outerSizeFitted_ = false;
};
