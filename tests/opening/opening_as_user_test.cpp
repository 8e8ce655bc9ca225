// Opening failures as a user meets them: the exact "QzCommDevice: " box of the
// real main window, shown by a second program that runs as an unprivileged
// user (dropped with setpriv), against vc0706-sim's pseudo-terminal whose owner
// and mode are set the way a real adapter's are, or which a further program
// holds open. Needs root to change the device and the user; skipped otherwise.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "tests/support/common/sim_program.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;
using testsupport::TSimProgram;

// Who a helper runs as: a user id and the one group it keeps.
struct TAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
};

enum class THolder { None, QtAsRoot, ExclusiveAsUser, ExclusiveAsRoot };

struct OpeningCase {
    const char* Name;
    // The device: its group and mode.
    const char* Group;
    mode_t Mode;
    THolder Holder;
    bool OpenAsRoot;  // else as the unprivileged user
    // The box; %1 is the port's label, %2 the holder's pid.
    const char* Box;
};

const char* const User = "nobody";

class OpeningTest : public ::testing::TestWithParam<OpeningCase> {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give the device an owner and to run as another user";
        setpriv_ = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv_.isEmpty()) GTEST_SKIP() << "setpriv is not installed";
        const passwd* user = ::getpwnam(User);
        const group* dialout = ::getgrnam("dialout");
        if (user == nullptr || dialout == nullptr)
            GTEST_SKIP() << "needs the user nobody and the group dialout";
        const group* primary = ::getgrgid(user->pw_gid);
        // The database puts nobody in nogroup as its primary group.
        if (primary == nullptr || std::strcmp(primary->gr_name, "nogroup") != 0)
            GTEST_SKIP() << "needs nobody's primary group to be nogroup";
        primaryGroup_ = QString::fromLocal8Bit(primary->gr_name);
        user_ = {user->pw_uid, user->pw_gid};
        // A user who is not in the device's group, or whose session started
        // before the database put it there: a group other than the device's.
        dialoutGid_ = dialout->gr_gid;

        // The build directory may be closed to other users: run copies.
        ASSERT_TRUE(programs_.isValid());
        ASSERT_TRUE(QFile::setPermissions(programs_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ExeOwner | QFile::ReadOther |
                                                                QFile::ExeOther));
        for (const char* name : {"open-probe", "port-holder"}) {
            const QString copy = programs_.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QFile::copy(QStringLiteral(OPEN_HELPER_PROGRAM), copy));
            ASSERT_TRUE(QFile::setPermissions(
                copy, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }
        ASSERT_TRUE(sim_.Start({})) << sim_.Output().toStdString();
    }

    void TearDown() override {
        if (holder_) {
            holder_->closeWriteChannel();
            holder_->waitForFinished(10000);
        }
    }

    void SetDevice(const QString& groupName, mode_t mode) {
        const QByteArray path = QFile::encodeName(sim_.Device());
        const group* entry = ::getgrnam(groupName.toLocal8Bit().constData());
        ASSERT_NE(entry, nullptr) << groupName.toStdString();
        ASSERT_EQ(::chown(path.constData(), 0, entry->gr_gid), 0);
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
    }

    // The helper under `name`, run as root or as the user with one group.
    void Prepare(QProcess& process, const char* name, bool asRoot, gid_t gid,
                 const QStringList& arguments) const {
        const QString program = programs_.filePath(QString::fromLatin1(name));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QDir::tempPath());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(environment);
        if (asRoot) {
            process.setProgram(program);
            process.setArguments(arguments);
            return;
        }
        process.setProgram(setpriv_);
        process.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(user_.Uid),
                                         QStringLiteral("--regid=%1").arg(gid),
                                         QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                         program} +
                             arguments);
    }

    // Starts a program that holds the port; its pid.
    qint64 Hold(THolder how) {
        holder_ = std::make_unique<QProcess>();
        const bool asRoot = how != THolder::ExclusiveAsUser;
        const QString kind =
            how == THolder::QtAsRoot ? QStringLiteral("qt") : QStringLiteral("exclusive");
        Prepare(*holder_, "port-holder", asRoot, user_.Gid,
                {QStringLiteral("hold"), kind, sim_.Device()});
        holder_->start();
        EXPECT_TRUE(holder_->waitForStarted(10000));
        QByteArray said;
        while (!said.contains('\n') && holder_->waitForReadyRead(30000)) said += holder_->readAll();
        EXPECT_EQ(said, "holding\n");
        return holder_->processId();
    }

    // The texts of the boxes the probe's main window showed, one a line.
    QString BoxesShown(bool asRoot, gid_t gid) {
        QProcess probe;
        Prepare(probe, "open-probe", asRoot, gid, {QStringLiteral("box"), sim_.Device()});
        probe.start();
        EXPECT_TRUE(probe.waitForFinished(120000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(probe.readAllStandardOutput());
    }

    QString Label() const {
        const int index = sim_.Device().section(QLatin1Char('/'), -1).toInt();
        return QStringLiteral("COM%1 (%2)").arg(1001 + index).arg(sim_.Device());
    }

    QTemporaryDir programs_;
    TSimProgram sim_;
    QString setpriv_;
    QString primaryGroup_;
    TAccount user_;
    gid_t dialoutGid_ = 0;
    std::unique_ptr<QProcess> holder_;
};

TEST_P(OpeningTest, TheBoxSaysWhyAndWhatToDo) {
    const OpeningCase& c = GetParam();
    const QString group = QString::fromLatin1(c.Group);
    SetDevice(group, c.Mode);
    const qint64 holderPid = c.Holder == THolder::None ? 0 : Hold(c.Holder);
    // The probe keeps a group other than the device's, so only the database
    // can give it the device's group.
    const gid_t probeGid = group == primaryGroup_ ? dialoutGid_ : user_.Gid;

    const QString shown = BoxesShown(c.OpenAsRoot, probeGid);

    QString box = QString::fromUtf8(c.Box);
    box.replace(QLatin1String("%1"), Label())
        .replace(QLatin1String("%2"), QString::number(holderPid));
    const QString expected = QStringLiteral("QzCommDevice: ") + box + QLatin1Char('\n');
    EXPECT_EQ(shown.toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningTest,
    ::testing::Values(
        OpeningCase{"NotInTheGroup", "dialout", 0660, THolder::None, false,
                    "cannot open %1: access denied — the device belongs to group dialout; add "
                    "your user to it (sudo adduser nobody dialout) and log in again"},
        OpeningCase{"InTheGroupSinceThisSessionStarted", "nogroup", 0660, THolder::None, false,
                    "cannot open %1: access denied — the device belongs to group nogroup, and "
                    "nobody is in it, but this session started before that: log out and log in "
                    "again"},
        OpeningCase{"OwnerOnly", "root", 0600, THolder::None, false,
                    "cannot open %1: access denied — only its owner root may use it (mode 0600)"},
        OpeningCase{"HeldByAQtProgram", "root", 0666, THolder::QtAsRoot, true,
                    "cannot open %1: the port is in use by port-holder (pid %2)"},
        OpeningCase{"HeldExclusivelyByTheSameUser", "root", 0666, THolder::ExclusiveAsUser, false,
                    "cannot open %1: the port is in use by port-holder (pid %2)"},
        OpeningCase{"HeldExclusivelyByAnotherUser", "root", 0666, THolder::ExclusiveAsRoot, false,
                    "cannot open %1: the port is in use by another program"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
