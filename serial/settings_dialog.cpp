#include "serial/settings_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "serial/port_list.h"
#include "serial/port_name.h"
#include "serial/qz_comm_device.h"

namespace {

// One choice of a combo: its text and the setting's value it stands for.
using TChoices = std::vector<std::pair<QString, int>>;

QComboBox* MakeCombo(const char* name, const TChoices& choices, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    for (const auto& [text, value] : choices) combo->addItem(text, value);
    return combo;
}

void ShowValue(QComboBox* combo, int value) { combo->setCurrentIndex(combo->findData(value)); }

int ChosenValue(const QComboBox* combo) { return combo->currentData().toInt(); }

TChoices BaudChoices() {
    TChoices choices;
    for (int baud = br110; baud <= br256000; ++baud)
        choices.emplace_back(QString::number(BaudRateValue(static_cast<TBaudRate>(baud))), baud);
    return choices;
}

// A setting typed as a whole number, with its range.
struct TNumberField {
    const char* Name;     // object name
    const char* Caption;  // also names the field in its messages
    long long Min;
    long long Max;
    int (TQzCommDevice::*Get)() const;
    void (TQzCommDevice::*Set)(int);
};

const std::vector<TNumberField>& NumberFields() {
    using TDialog = TQzCommSettingsDialog;
    static const std::vector<TNumberField> Fields = {
        {"autoAnswer", "自动应答", 0, 255, &TQzCommDevice::AutoAnswer,
         &TQzCommDevice::SetAutoAnswer},
        {"inBufSize", "输入缓冲", TDialog::MinBufSize, TDialog::MaxBufSize,
         &TQzCommDevice::InBufSize, &TQzCommDevice::SetInBufSize},
        {"outBufSize", "输出缓冲", TDialog::MinBufSize, TDialog::MaxBufSize,
         &TQzCommDevice::OutBufSize, &TQzCommDevice::SetOutBufSize},
    };
    return Fields;
}

// The integer in text, or nothing when the text is empty or no integer.
std::optional<long long> ParseInteger(const QString& text) {
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

TQzCommSettingsDialog::TQzCommSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("串口设置"));

    port_ = MakeCombo("port", {}, this);
    port_->setEditable(true);
    port_->setInsertPolicy(QComboBox::NoInsert);
    // A typed "COM<n>" or path is taken as it stands; inline completion would
    // make the first Enter accept the completion instead of pressing OK.
    port_->setCompleter(nullptr);
    port_->setMinimumContentsLength(32);
    int widestChoice = 0;
    const QList<TPortEntry> ports = ListSerialPorts();
    const QStringList choices = PortChoices(ports);
    for (int i = 0; i < choices.size(); ++i) {
        // An entry stands for the number it is listed under, even if its
        // device goes away meanwhile; "COM1" to "COM4" for theirs.
        const int portNo = i < ports.size() ? ports[i].PortNo : ReadPortName(choices[i]).PortNo;
        port_->addItem(choices[i], portNo);
        widestChoice = std::max(widestChoice, port_->fontMetrics().horizontalAdvance(choices[i]));
    }
    // The list opens wide enough for whole entries: the descriptions (by-id
    // names, the program on a pseudo-terminal) are what tells ports apart.
    constexpr int ListMargin = 48;  // frame, item padding and a scroll bar
    port_->view()->setTextElideMode(Qt::ElideNone);
    port_->view()->setMinimumWidth(widestChoice + ListMargin);

    baud_ = MakeCombo("baud", BaudChoices(), this);
    parity_ = MakeCombo("parity",
                        {{QStringLiteral("无 (None)"), ptNoParity},
                         {QStringLiteral("奇 (Odd)"), ptOddParity},
                         {QStringLiteral("偶 (Even)"), ptEvenParity},
                         {QStringLiteral("标记 (Mark)"), ptMarkParity},
                         {QStringLiteral("空格 (Space)"), ptSpaceParity}},
                        this);
    byteSize_ = MakeCombo("byteSize", {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}, this);
    stopBits_ = MakeCombo(
        "stopBits", {{"1", sbOneStopBit}, {"1.5", sbOne5StopBits}, {"2", sbTwoStopBits}}, this);
    flowControl_ = MakeCombo("flowControl",
                             {{QStringLiteral("无 (None)"), fcNone},
                              {QStringLiteral("RTS/CTS"), fcRtsCts},
                              {QStringLiteral("Xon/Xoff"), fcXonXoff},
                              {QStringLiteral("RTS/CTS + Xon/Xoff"), fcRtsCtsXonXoff}},
                             this);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setStyleSheet(QStringLiteral("color: red"));
    message_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("端口"), port_);
    form->addRow(QStringLiteral("波特率"), baud_);
    form->addRow(QStringLiteral("校验"), parity_);
    form->addRow(QStringLiteral("数据位"), byteSize_);
    form->addRow(QStringLiteral("停止位"), stopBits_);
    form->addRow(QStringLiteral("流控"), flowControl_);
    for (const TNumberField& field : NumberFields()) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(field.Name));
        numbers_.append(edit);
        const QString range = QStringLiteral(" (%1-%2)").arg(field.Min).arg(field.Max);
        form->addRow(QString::fromUtf8(field.Caption) + range, edit);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TQzCommSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TQzCommSettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addWidget(buttons);

    port_->setFocus();
}

void TQzCommSettingsDialog::LoadFrom(const TQzCommDevice& device) {
    // A port named by its number shows that number's entry; one named by a
    // path or link shows the name as typed, so that OK keeps it a name.
    const bool byNumber = device.PortName() == QStringLiteral("COM%1").arg(device.PortNo());
    const int portIndex = byNumber ? port_->findData(device.PortNo()) : -1;
    if (portIndex >= 0)
        port_->setCurrentIndex(portIndex);
    else
        port_->setEditText(device.PortName());
    ShowValue(baud_, device.Baud());
    ShowValue(parity_, device.Parity());
    ShowValue(byteSize_, std::clamp(device.ByteSize(), 5, 8));
    ShowValue(stopBits_, device.StopBits());
    ShowValue(flowControl_, device.FlowControl());
    for (int i = 0; i < numbers_.size(); ++i)
        numbers_[i]->setText(QString::number((device.*NumberFields()[i].Get)()));
    message_->clear();
}

QString TQzCommSettingsDialog::Validate() const {
    const QString portText = port_->currentText().trimmed();
    if (portText.isEmpty()) return QStringLiteral("端口：请选择或输入串口");
    if (ChosenPortEntry() < 0) {
        const TPortName name = ReadPortName(portText);
        // A path that leads nowhere (an adapter pulled, a camera program
        // ended, a link left dangling) is missing, not something else.
        if (name.PortNo <= 0 && !name.Path.isEmpty() && !QFileInfo::exists(name.Path))
            return QStringLiteral("端口：“%1”不存在").arg(portText);
        if (name.PortNo <= 0)
            return QStringLiteral("端口：“%1”不是串口（COM<n> 或设备路径）").arg(portText);
    }

    for (int i = 0; i < numbers_.size(); ++i) {
        const TNumberField& field = NumberFields()[i];
        const QString name = QString::fromUtf8(field.Caption);
        const QString text = numbers_[i]->text();
        if (text.trimmed().isEmpty()) return name + QStringLiteral("：请输入一个整数");
        const std::optional<long long> value = ParseInteger(text);
        if (!value || *value < field.Min || *value > field.Max)
            return name +
                   QStringLiteral("：须为 %1 到 %2 之间的整数").arg(field.Min).arg(field.Max);
    }
    return {};
}

int TQzCommSettingsDialog::ChosenPortEntry() const {
    const int index = port_->findText(port_->currentText().trimmed());
    return index >= 0 && port_->itemData(index).toInt() > 0 ? index : -1;
}

void TQzCommSettingsDialog::accept() {
    const QString problem = Validate();
    if (!problem.isEmpty()) {
        message_->setText(problem);
        return;
    }
    message_->clear();
    QDialog::accept();
}

void TQzCommSettingsDialog::StoreInto(TQzCommDevice& device) const {
    // An entry of the list is stored by its number; anything else typed as a
    // name, so that a link is resolved again at each opening.
    const int entry = ChosenPortEntry();
    if (entry >= 0)
        device.SetPortNo(port_->itemData(entry).toInt());
    else
        device.SetPortName(port_->currentText());
    device.SetBaud(static_cast<TBaudRate>(ChosenValue(baud_)));
    device.SetParity(static_cast<TParity>(ChosenValue(parity_)));
    device.SetByteSize(ChosenValue(byteSize_));
    device.SetStopBits(static_cast<TStopBits>(ChosenValue(stopBits_)));
    device.SetFlowControl(static_cast<TFlowControl>(ChosenValue(flowControl_)));
    for (int i = 0; i < numbers_.size(); ++i)
        (device.*NumberFields()[i].Set)(static_cast<int>(*ParseInteger(numbers_[i]->text())));
}

bool TQzCommDevice::SettingsDialog(QWidget* owner, bool openOnOk) {
    TQzCommSettingsDialog dialog(owner);
    dialog.LoadFrom(*this);
    if (dialog.exec() != QDialog::Accepted) return false;
    const bool wasOpen = Active();
    // Closed while storing, so that every new setting applies at the opening.
    SetActive(false);
    dialog.StoreInto(*this);
    if (wasOpen || openOnOk) SetActive(true);
    return true;
}
