#pragma once
// A real pseudo-terminal for tests: the test holds the master side and plays
// the far end; the component opens the slave path.

#include <QByteArray>
#include <QString>

class TPtyPair {
  public:
    TPtyPair();  // raw mode on the slave; throws std::runtime_error on failure
    ~TPtyPair();
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    QString SlavePath() const { return slavePath_; }
    int SlaveIndex() const;  // k of /dev/pts/k

    // Writes every byte to the master side (the far end talks).
    void Send(const QByteArray& bytes);
    // Reads what the component sent until `count` bytes arrived or the
    // deadline passed; then keeps reading for `settleMs` more to catch extra bytes.
    QByteArray Receive(int count, int timeoutMs = 5000, int settleMs = 0);
    // Closes the master side: the slave hangs up.
    void CloseMaster();

  private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the line survives the component's closes
    QString slavePath_;
};
