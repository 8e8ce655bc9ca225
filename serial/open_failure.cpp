/*
 * Turns a failed opening into one sentence for the user. The plain faults map to a fixed text or
 * to the recorded Detail, while denied access and a port in use are investigated when the text is
 * made, through LookUpDeviceAccess and FindPortHolder.
 */
#include "serial/open_failure.h"

#include "serial/device_access.h"
#include "serial/port_holder.h"

namespace {

QString AccessDeniedReason(const QString& devicePath) {
    const TDeviceAccess access = LookUpDeviceAccess(devicePath);
    // An empty group name means that stat failed, since an unknown group id would have given its
    // number.
    if (access.GroupName.isEmpty()) return QStringLiteral("access denied");
    // The order of these tests matters: joining the group helps only if the group may read and
    // write, and a new login helps only if the database already lists the user.
    if (!access.GroupMayReadWrite()) {
        return QStringLiteral("access denied — only its owner %1 may use it (mode %2)")
            .arg(access.OwnerName)
            .arg(access.Mode, 4, 8, QLatin1Char('0'));
    }
    if (!access.UserInGroup) {
        // The group name fills both places of %1. Passing both names in one arg() call keeps a
        // percent sign in the first from being taken for a placeholder.
        return QStringLiteral(
                   "access denied — the device belongs to group %1; add your user to it "
                   "(sudo adduser %2 %1) and log in again")
            .arg(access.GroupName, access.UserName);
    }
    if (!access.SessionHasGroup) {
        return QStringLiteral(
                   "access denied — the device belongs to group %1, and %2 is in it, but this "
                   "session started before that: log out and log in again")
            .arg(access.GroupName, access.UserName);
    }
    return QStringLiteral("access denied");
}

QString InUseReason(const QString& devicePath) {
    const TPortHolder holder = FindPortHolder(devicePath);
    if (holder.Pid == 0) return QStringLiteral("the port is in use by another program");
    return QStringLiteral("the port is in use by %1 (pid %2)").arg(holder.Name).arg(holder.Pid);
}

}  // namespace

QString OpenFailureText(const TOpenFailure& failure) {
    QString why;
    switch (failure.Fault) {
        case TOpenFault::NoSuchPort:
            why = QStringLiteral("the port does not exist");
            break;
        case TOpenFault::NotSerial:
            why = QStringLiteral("not a serial device");
            break;
        case TOpenFault::SystemError:
            why = failure.Detail;
            break;
        case TOpenFault::AccessDenied:
            why = AccessDeniedReason(failure.DevicePath);
            break;
        case TOpenFault::InUse:
            why = InUseReason(failure.DevicePath);
            break;
        case TOpenFault::Unusable:
            why = QStringLiteral("not a serial device or not usable (%1)").arg(failure.Detail);
            break;
        case TOpenFault::SettingRefused:
            // Skips the common ending, whose "cannot open" does not belong here: "COM1" and "1.5
            // stop bits" give "COM1: the driver refused 1.5 stop bits".
            return QStringLiteral("%1: the driver refused %2").arg(failure.Label, failure.Detail);
    }
    return QStringLiteral("cannot open %1: %2").arg(failure.Label, why);
}
