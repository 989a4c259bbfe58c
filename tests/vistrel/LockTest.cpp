// One editor per file: an open document holds a lock beside its file; another editor
// that opens the file is told who holds it and may open it read-only or anyway; a lock
// of a process that is gone is taken over; a folder where no lock can be made opens
// read-only. The other editor is a real process (the test program started again).

#include "vistrel/EditorTestSupport.h"

#include "Util/LockFile.h"
#include "Util/Platform.h"

#include <QFileInfo>
#include <QProcess>

#include <ctime>

namespace {

using namespace EditorTest;
using TestSupport::Bytes;

class Lock : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        folder = MakeTrack("monza", {{"monza.cam", CamBytes({Track(100), Track(200)})}});
        path = folder + "/monza.cam";
        lockPath = folder + "/.monza.cam.lock";
    }

    static std::string LockText(int64_t pid, const std::string& program = "vistrel")
    {
        return std::to_string(pid) + "\n" + program + "\n" + Kelto::Util::Platform::HostName()
             + "\n2024-05-01T14:03:00Z\n";
    }

    static void WriteText(const std::string& file, const std::string& text)
    {
        TestSupport::WriteFile(file, Bytes(text.begin(), text.end()));
    }

    std::string folder;
    std::string path;
    std::string lockPath;
};

// The lock is there while the document is open, names this process, and goes with it.
TEST_F(Lock, AnOpenDocumentHoldsItsLockUntilItIsClosed)
{
    Start({Q(path)});
    Kelto::Util::LockOwner owner;
    ASSERT_TRUE(Kelto::Util::LockFile::ReadOwner(lockPath, owner));
    EXPECT_EQ(owner.pid, Kelto::Util::Platform::ProcessId());
    EXPECT_EQ(owner.program, "vistrel");
    EXPECT_EQ(owner.host, Kelto::Util::Platform::HostName());
    EXPECT_FALSE(Doc()->IsReadOnly());
    EXPECT_EQ(ShownTitle(), "monza.cam - Vistrel");

    Action("actionNew")->trigger();
    EXPECT_FALSE(QFileInfo::exists(Q(lockPath))) << "New lets the file go";
}

// A lock of a process that has ended (a child of the test's, gone once it was waited
// for) is taken over without a word.
TEST_F(Lock, AStaleLockOfADeadProcessIsTakenOver)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {OtherProgramOption, "exit"});
    ASSERT_TRUE(child.waitForStarted(30000));
    const int64_t pid = child.processId();
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);
    ASSERT_FALSE(Kelto::Util::Platform::ProcessExists(pid));
    WriteText(lockPath, LockText(pid));

    Start({Q(path)});
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_FALSE(Doc()->IsReadOnly());
    Kelto::Util::LockOwner owner;
    ASSERT_TRUE(Kelto::Util::LockFile::ReadOwner(lockPath, owner));
    EXPECT_EQ(owner.pid, Kelto::Util::Platform::ProcessId());
}

// A lock older than the running process of its identifier was taken by an earlier
// process that had the identifier (Windows hands ended processes' identifiers to new
// ones soon): here the lock names this very process, from before it started.
TEST_F(Lock, ALockOlderThanTheProcessOfItsIdentifierIsTakenOver)
{
    // This process started before now, and within the hour that a run takes at most.
    int64_t started = 0;
    ASSERT_TRUE(Kelto::Util::Platform::ProcessStartTime(Kelto::Util::Platform::ProcessId(), started));
    const int64_t now = int64_t(std::time(nullptr));
    EXPECT_LE(started, now);
    EXPECT_GT(started, now - 3600);

    WriteText(lockPath, LockText(Kelto::Util::Platform::ProcessId()));
    Start({Q(path)});
    EXPECT_TRUE(prompts.questions.isEmpty()) << prompts.questions.join("|").toStdString();
    EXPECT_FALSE(Doc()->IsReadOnly());
    Kelto::Util::LockOwner owner;
    ASSERT_TRUE(Kelto::Util::LockFile::ReadOwner(lockPath, owner));
    EXPECT_EQ(owner.pid, Kelto::Util::Platform::ProcessId());
    EXPECT_NE(owner.since, "2024-05-01T14:03:00Z") << "the lock was made anew";
    EXPECT_TRUE(Doc()->GetLock() && Doc()->GetLock()->IsLocked());
}

// A second editor process holds the file: this one asks, and each answer does what it
// says. Read-only refuses every edit and Save with the reason; the title says so.
TEST_F(Lock, ALiveLockAsksAndReadOnlyRefusesEveryEdit)
{
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(), {EditorChildOption, Q(path)});
    ASSERT_TRUE(other.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Q(lockPath)); }, 20000));
    const QString holder = QStringLiteral("vistrel (process %1 on %2, since ")
                               .arg(other.processId())
                               .arg(QString::fromStdString(Kelto::Util::Platform::HostName()));

    for (const QString choice : {"Cancel", "Open Read-Only", "Open Anyway"}) {
        SCOPED_TRACE(choice.toStdString());
        prompts.choices = {choice};
        Start();
        Frame()->OpenDocumentFile(Q(path));
        ASSERT_EQ(prompts.questions.size(), 1);
        EXPECT_TRUE(prompts.questions[0].startsWith("monza.cam is open in " + holder))
            << prompts.questions[0].toStdString();
        EXPECT_TRUE(prompts.questions[0].endsWith(
            "). Open it read-only, open it anyway (the last save wins), or cancel?"));
        if (choice == "Cancel") {
            EXPECT_EQ(Doc()->GetPathName(), QString()) << "the new document stays";
        } else {
            EXPECT_EQ(Doc()->GetPathName(), Q(path));
            EXPECT_EQ(Doc()->IsReadOnly(), choice == "Open Read-Only");
        }
        if (choice == "Open Read-Only") {
            EXPECT_EQ(ShownTitle(), "monza.cam (read-only) - Vistrel");
            EXPECT_TRUE(Field("editX")->isReadOnly());
            Click(Tree()->CameraItem(0));
            Command(Tree()->CameraItem(0), "Delete");
            ASSERT_EQ(prompts.messages.size(), 1);
            EXPECT_TRUE(
                prompts.messages[0].startsWith("monza.cam is open read-only: it is open in " + holder))
                << prompts.messages[0].toStdString();
            EXPECT_TRUE(prompts.messages[0].endsWith(
                "). The cameras cannot be changed; Save As writes them to another file."));
            EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 3u) << "two cameras and the pit lane";
            Action("actionSave")->trigger();
            EXPECT_EQ(prompts.messages.size(), 2);
            EXPECT_EQ(TestSupport::ReadFile(path), CamBytes({Track(100), Track(200)}));
        }
        // The other editor's lock stays whatever this one did.
        Kelto::Util::LockOwner owner;
        ASSERT_TRUE(Kelto::Util::LockFile::ReadOwner(lockPath, owner));
        EXPECT_EQ(owner.pid, other.processId());
        prompts.questions.clear();
        prompts.messages.clear();
        Exit();
    }
    other.kill();
    other.waitForFinished(10000);
}

// A folder where no lock file can be made (here: a lock path whose place is taken by
// a folder) opens read-only, saying why.
TEST_F(Lock, NoLockPossibleOpensReadOnlyWithTheReason)
{
    std::filesystem::create_directory(lockPath);
    Start({Q(path)});
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(
        prompts.messages[0].startsWith("monza.cam opens read-only: no lock file can be made beside it ("))
        << prompts.messages[0].toStdString();
    EXPECT_TRUE(Doc()->IsReadOnly());
    EXPECT_EQ(ShownTitle(), "monza.cam (read-only) - Vistrel");
}

} // namespace
