#include "serial/device_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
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

// The groups the database gives the user (the primary one included).
bool DatabaseListsUserInGroup(uid_t uid, gid_t gid) {
    const passwd* entry = ::getpwuid(uid);
    if (entry == nullptr) return false;
    const QByteArray name = entry->pw_name;
    const gid_t primary = entry->pw_gid;
    if (primary == gid) return true;
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0) return false;
    }
    groups.resize(count);
    for (const gid_t g : groups)
        if (g == gid) return true;
    return false;
}

bool ProcessHasGroup(gid_t gid) {
    if (::getegid() == gid) return true;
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
    access.UserInGroup = DatabaseListsUserInGroup(uid, info.st_gid);
    access.SessionHasGroup = ProcessHasGroup(info.st_gid);
    return access;
}
