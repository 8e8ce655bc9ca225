/*
 * Gathers the facts that decide whether the effective user may use a device node: owner, group and
 * mode from stat, then membership of the node's group, checked once in the group database and once
 * in the running process. The two can differ, because a process keeps the groups it was started
 * with. When stat fails, the fields other than UserName keep their defaults.
 */
#include "serial/device_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <vector>

namespace {

QString UserNameOf(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString GroupNameOf(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

// The group database lists the user in the group (the primary one included).
bool DatabaseListsUserInGroup(const passwd& user, gid_t gid) {
    if (user.pw_gid == gid) return true;
    // A first guess: when the user has more groups, getgrouplist fails and leaves the needed
    // number in count, so the second call has room.
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(count);
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool ProcessHasGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    // Size 0 asks just for the number of supplementary groups. These need not include the
    // effective group, hence the separate comparison above.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(count);
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[i] == gid) return true;
    return false;
}

}  // namespace

bool MayReadAndWrite(const QString& path) {
    // AT_EACCESS checks with the effective ids, as open() does; the default would use the real
    // ones.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

TDeviceAccess LookUpDeviceAccess(const QString& path) {
    TDeviceAccess access;
    const uid_t uid = ::geteuid();
    access.UserName = UserNameOf(uid);
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return access;
    access.OwnerName = UserNameOf(info.st_uid);
    access.GroupName = GroupNameOf(info.st_gid);
    access.Mode = info.st_mode & 07777;
    // getpwuid's entry is overwritten by the next lookup: used at once.
    const passwd* user = ::getpwuid(uid);
    access.UserInGroup = user != nullptr && DatabaseListsUserInGroup(*user, info.st_gid);
    access.SessionHasGroup = ProcessHasGroup(info.st_gid);
    return access;
}
