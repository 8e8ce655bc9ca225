#pragma once
// The modal dialog that edits a TQzCommDevice's line settings.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TQzCommDevice;

class TQzCommSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TQzCommSettingsDialog(QWidget* parent = nullptr);

    // The range of the two buffer fields. The output ring and the read
    // buffer are allocated at these sizes, so the top keeps a typing slip
    // from taking gigabytes; a megabyte is far more than any package needs.
    static constexpr int MinBufSize = 4096;
    static constexpr int MaxBufSize = 1 << 20;

    // Shows the device's current values.
    void LoadFrom(const TQzCommDevice& device);
    // Stores the nine settings; call only after the dialog was accepted.
    void StoreInto(TQzCommDevice& device) const;

    void accept() override;

  private:
    // Empty when every field is valid, else the message naming the field.
    QString Validate() const;
    // The index of the port list's entry the port field shows exactly, -1
    // when it shows something else.
    int ChosenPortEntry() const;

    QComboBox* port_;
    QComboBox* baud_;
    QComboBox* parity_;
    QComboBox* byteSize_;
    QComboBox* stopBits_;
    QComboBox* flowControl_;
    // The number fields, in the order of NumberFields() in the source.
    QList<QLineEdit*> numbers_;
    QLabel* message_;
};
