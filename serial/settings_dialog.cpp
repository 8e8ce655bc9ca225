#include "serial/settings_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "serial/port_list.h"
#include "serial/qz_comm_device.h"

namespace {

constexpr TBaudRate kBaudRates[] = {br110,   br300,   br600,    br1200,   br2400,
                                    br4800,  br9600,  br14400,  br19200,  br38400,
                                    br56000, br57600, br115200, br128000, br256000};

QComboBox* MakeCombo(const char* name, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    return combo;
}

QLineEdit* MakeNumberEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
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
    for (const QString& choice : PortChoices(ListSerialPorts())) {
        port_->addItem(choice, ParsePortField(choice));
        widestChoice = std::max(widestChoice, port_->fontMetrics().horizontalAdvance(choice));
    }
    // The list opens wide enough for whole entries: the descriptions (by-id
    // names, the program on a pseudo-terminal) are what tells ports apart.
    constexpr int kListMargin = 48;  // frame, item padding and a scroll bar
    port_->view()->setTextElideMode(Qt::ElideNone);
    port_->view()->setMinimumWidth(widestChoice + kListMargin);

    QStringList baudTexts;
    for (TBaudRate baud : kBaudRates) baudTexts << QString::number(BaudRateValue(baud));
    baud_ = MakeCombo("baud", baudTexts, this);
    parity_ = MakeCombo(
        "parity",
        {QStringLiteral("无 (None)"), QStringLiteral("奇 (Odd)"), QStringLiteral("偶 (Even)"),
         QStringLiteral("标记 (Mark)"), QStringLiteral("空格 (Space)")},
        this);
    byteSize_ = MakeCombo("byteSize", {"5", "6", "7", "8"}, this);
    stopBits_ = MakeCombo("stopBits", {"1", "1.5", "2"}, this);
    flowControl_ = MakeCombo("flowControl",
                             {QStringLiteral("无 (None)"), QStringLiteral("RTS/CTS"),
                              QStringLiteral("Xon/Xoff"), QStringLiteral("RTS/CTS + Xon/Xoff")},
                             this);
    autoAnswer_ = MakeNumberEdit("autoAnswer", this);
    inBufSize_ = MakeNumberEdit("inBufSize", this);
    outBufSize_ = MakeNumberEdit("outBufSize", this);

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
    form->addRow(QStringLiteral("自动应答 (0-255)"), autoAnswer_);
    const QString bufRange = QStringLiteral(" (%1-%2)").arg(MinBufSize).arg(MaxBufSize);
    form->addRow(QStringLiteral("输入缓冲") + bufRange, inBufSize_);
    form->addRow(QStringLiteral("输出缓冲") + bufRange, outBufSize_);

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

int TQzCommSettingsDialog::ParsePortField(const QString& text) {
    const QString trimmed = text.trimmed();
    static const QRegularExpression kComName(QStringLiteral("^COM([1-9][0-9]{0,6})(\\s|$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kComName.match(trimmed);
    if (match.hasMatch()) return match.captured(1).toInt();
    if (trimmed.startsWith(QLatin1Char('/'))) return PortNoForDevice(trimmed);
    return 0;
}

void TQzCommSettingsDialog::LoadFrom(const TQzCommDevice& device) {
    const int portIndex = port_->findData(device.PortNo());
    if (portIndex >= 0)
        port_->setCurrentIndex(portIndex);
    else if (device.PortNo() > 0)
        port_->setEditText(QStringLiteral("COM%1").arg(device.PortNo()));
    else
        port_->setEditText(device.DevicePath());
    baud_->setCurrentIndex(static_cast<int>(device.Baud()));
    parity_->setCurrentIndex(static_cast<int>(device.Parity()));
    byteSize_->setCurrentIndex(std::clamp(device.ByteSize(), 5, 8) - 5);
    stopBits_->setCurrentIndex(static_cast<int>(device.StopBits()));
    flowControl_->setCurrentIndex(static_cast<int>(device.FlowControl()));
    autoAnswer_->setText(QString::number(device.AutoAnswer()));
    inBufSize_->setText(QString::number(device.InBufSize()));
    outBufSize_->setText(QString::number(device.OutBufSize()));
    message_->clear();
}

QString TQzCommSettingsDialog::Validate() const {
    const QString portText = port_->currentText().trimmed();
    if (portText.isEmpty()) return QStringLiteral("端口：请选择或输入串口");
    if (ParsePortField(portText) <= 0)
        return QStringLiteral("端口：“%1”不是串口（COM<n> 或设备路径）").arg(portText);

    struct TRange {
        const QLineEdit* Edit;
        const char* Name;
        long long Min;
        long long Max;
    };
    const TRange ranges[] = {
        {autoAnswer_, "自动应答", 0, 255},
        {inBufSize_, "输入缓冲", MinBufSize, MaxBufSize},
        {outBufSize_, "输出缓冲", MinBufSize, MaxBufSize},
    };
    for (const TRange& range : ranges) {
        const QString name = QString::fromUtf8(range.Name);
        if (range.Edit->text().trimmed().isEmpty())
            return name + QStringLiteral("：请输入一个整数");
        const std::optional<long long> value = ParseInteger(range.Edit->text());
        if (!value || *value < range.Min || *value > range.Max)
            return name +
                   QStringLiteral("：须为 %1 到 %2 之间的整数").arg(range.Min).arg(range.Max);
    }
    return {};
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
    device.SetPortNo(ParsePortField(port_->currentText()));
    device.SetBaud(kBaudRates[std::clamp(baud_->currentIndex(), 0, 14)]);
    device.SetParity(static_cast<TParity>(std::clamp(parity_->currentIndex(), 0, 4)));
    device.SetByteSize(std::clamp(byteSize_->currentIndex(), 0, 3) + 5);
    device.SetStopBits(static_cast<TStopBits>(std::clamp(stopBits_->currentIndex(), 0, 2)));
    device.SetFlowControl(
        static_cast<TFlowControl>(std::clamp(flowControl_->currentIndex(), 0, 3)));
    device.SetAutoAnswer(static_cast<int>(*ParseInteger(autoAnswer_->text())));
    device.SetInBufSize(static_cast<int>(*ParseInteger(inBufSize_->text())));
    device.SetOutBufSize(static_cast<int>(*ParseInteger(outBufSize_->text())));
}
