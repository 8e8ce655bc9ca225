#pragma once
// Who may use a device node and whether this program's user is among them,
// from the system's own records (the node's owner and mode, the group
// database, the groups this process runs with).

#include <QString>

// True when this process may open the device for reading and writing.
bool MayReadAndWrite(const QString& path);

struct TDeviceAccess {
    QString OwnerName;
    QString GroupName;
    unsigned Mode = 0;  // permission bits, e.g. 0660
    QString UserName;   // the account this program runs as
    // The group database lists the user in the device's group.
    bool UserInGroup = false;
    // This process runs with the device's group (false for a session that
    // started before the user was added).
    bool SessionHasGroup = false;
    bool GroupMayReadWrite() const { return (Mode & 060) == 060; }
};

// Empty names where the system has none for an id (then the number is given).
TDeviceAccess LookUpDeviceAccess(const QString& path);
