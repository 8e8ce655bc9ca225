#pragma once
// Answers the modal windows a test runs into, as a user would: message boxes
// get their OK button, other dialogs (the port settings) Cancel or OK. Every
// message box is recorded with its title and text.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <ostream>

struct TSeenBox {
    QString Title;
    QString Text;
};

class TModalWatcher : public QObject {
    Q_OBJECT
  public:
    enum class DialogAnswer { Cancel, Ok };

    explicit TModalWatcher(DialogAnswer answer = DialogAnswer::Cancel);

    void SetDialogAnswer(DialogAnswer answer);

    // Message boxes answered so far, oldest first.
    const QList<TSeenBox>& Boxes() const;
    QStringList Texts() const;
    // Other dialogs answered so far.
    int DialogCount() const;
    void Clear();

  private:
    void Look();

    QTimer timer_;
    DialogAnswer answer_;
    QList<TSeenBox> boxes_;
    int dialogs_ = 0;
};

inline void PrintTo(TModalWatcher::DialogAnswer answer, std::ostream* out) {
    *out << (answer == TModalWatcher::DialogAnswer::Ok ? "Ok" : "Cancel");
}
