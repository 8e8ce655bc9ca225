/*
 * Keeps a symbolic link to a device at a chosen path. Create first drops the link it held, then
 * makes a new one or swaps out one that MayReplace accepts, and records path and target only on
 * success. Remove, which the destructor also runs, works from that record.
 */
#include "sim/port_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sim {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Goes by the prefix alone, so /dev/pts/7 counts even after that terminal is gone.
bool IsPseudoTerminal(const std::string& path) { return path.rfind("/dev/pts/", 0) == 0; }

// A link this program may take over: what it makes itself, or one a killed
// simulator left behind.
bool MayReplace(const std::string& oldTarget, const std::string& target) {
    return oldTarget == target || (IsPseudoTerminal(oldTarget) && !Exists(oldTarget));
}

std::string SystemErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string LinkTarget(const std::string& path) {
    // readlink adds no terminating zero, so the length comes from n; a failure, as on a plain
    // file, gives an empty string.
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

TPortLink::~TPortLink() { Remove(); }

bool TPortLink::Create(const std::string& path, const std::string& target, std::string& error) {
    Remove();
    std::error_code ec;
    // Made absolute so that Remove finds the same link after a change of working directory.
    const std::string absolute = path.empty() ? path : std::filesystem::absolute(path, ec).string();
    if (ec || absolute.empty()) {
        error = "cannot use " + path + " as the link";
        return false;
    }
    struct stat st {};
    // lstat looks at the link itself: with stat, a link whose target is gone would seem missing,
    // and symlink would then fail on it.
    if (::lstat(absolute.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = SystemErrorText("cannot make the link " + path);
            return false;
        }
        // symlink() fails if something appeared meanwhile: nothing is overwritten.
        if (::symlink(target.c_str(), absolute.c_str()) != 0) {
            error = SystemErrorText("cannot make the link " + path);
            return false;
        }
    } else {
        const std::string oldTarget = S_ISLNK(st.st_mode) ? LinkTarget(absolute) : std::string();
        const std::string keep = "; left as it is (remove it or choose another path)";
        if (oldTarget.empty()) {
            error = path + " exists and is no symbolic link" + keep;
            return false;
        }
        if (!MayReplace(oldTarget, target)) {
            error = path + " links to " + oldTarget +
                    (IsPseudoTerminal(oldTarget) ? ", a pseudo-terminal still in use"
                                                 : ", not to a simulator's port") +
                    keep;
            return false;
        }
        // Made beside it and renamed over it, so the path never goes missing.
        const std::string fresh = absolute + ".new-" + std::to_string(::getpid());
        ::unlink(fresh.c_str());
        if (::symlink(target.c_str(), fresh.c_str()) != 0 ||
            ::rename(fresh.c_str(), absolute.c_str()) != 0) {
            // The message is built before the unlink below, which may change errno.
            error = SystemErrorText("cannot replace the link " + path);
            ::unlink(fresh.c_str());
            return false;
        }
    }
    path_ = absolute;
    target_ = target;
    return true;
}

void TPortLink::Remove() {
    if (path_.empty()) return;
    // A link that now points elsewhere stays; the record is cleared either way, so a second call
    // does nothing.
    if (LinkTarget(path_) == target_) ::unlink(path_.c_str());
    path_.clear();
    target_.clear();
}

}  // namespace sim
