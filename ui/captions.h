#pragma once
// The captions of the buttons that show a state: the port toggle and the two
// modes. A mode's loop runs while its button shows the running caption.

#include <QString>

namespace Captions {

inline const QString PortClosed = QStringLiteral("打开串口1");
inline const QString PortOpen = QStringLiteral("关闭串口1");
inline const QString ContinuousIdle = QStringLiteral("连续拍照");
inline const QString ContinuousRunning = QStringLiteral("停止连续拍照");
inline const QString MotionIdle = QStringLiteral("移动检测状态");
inline const QString MotionRunning = QStringLiteral("退出移动检测");

}  // namespace Captions
