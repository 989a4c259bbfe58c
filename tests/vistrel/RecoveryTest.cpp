// Unsaved edits survive the editor's end: a recovery file is kept while there are
// unsaved edits, removed by a save or a close without saving, offered at the next
// start when its editor is gone, and its failure to be written never stops editing.

#include "vistrel/EditorTestSupport.h"

#include "support/FaultInjection.h"

#include "Util/Platform.h"

#include "Vistrel/CompareView.h"
#include "Vistrel/MemoryStream.h"
#include "Vistrel/RecoveryStore.h"
#include "Vistrel/ShareCommands.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QProcess>

namespace {

using namespace EditorTest;
using TestSupport::Bytes;

class Recovery : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        QDir(RecoveryStore::DefaultFolder()).removeRecursively();
        folder = MakeTrack("monza", {{"monza.cam", Original()}});
        path = folder + "/monza.cam";
    }

    void TearDown() override
    {
        qunsetenv("VISTREL_RECOVERY_INTERVAL_MS");
        EditorFixture::TearDown();
        QDir(RecoveryStore::DefaultFolder()).removeRecursively();
    }

    static Bytes Original() { return CamBytes({Track(100), Track(200), Track(300)}); }
    // The file after the form changed camera 0's longitude (its switch longitude stays).
    static Bytes WithLongitude(float longitude)
    {
        return CamBytes({Track(longitude, -200 - longitude), Track(200), Track(300)});
    }

    // What the child editor holds when it is killed: camera 0 moved, camera 1 deleted.
    static Bytes Edited() { return CamBytes({Track(1234.5678f), Track(300)}); }

    Bytes DocumentBytes() const
    {
        MemoryStream stream;
        Doc()->GetCamFile()->Write(Kelto::Vize::CountedPtr<Kelto::Util::BinaryStream>(&stream, [](auto*) {}));
        return stream.Bytes();
    }

    RecoveryStore* Store() const { return Frame()->GetRecoveryStore(); }

    void SetLongitude(int index, const QString& text)
    {
        Click(Tree()->CameraItem(index));
        Type(Field("editX"), text);
        Click(Tree()->TV1Root());
    }

    // Waits for the recovery file of this process (at most 5 s).
    bool WaitForRecoveryFile(bool exists)
    {
        return QTest::qWaitFor(
            [&] {
                Store()->Wait();
                return QFileInfo::exists(Store()->FilePath()) == exists;
            },
            5000);
    }

    void CheckAFailedRecoveryFile(bool fullDisk);

    std::string folder;
    std::string path;
};

// While there are unsaved edits, the whole camera file is kept; a save removes it, and
// so does a close that does not save.
TEST_F(Recovery, KeptWhileModifiedAndRemovedBySaveAndByDontSave)
{
    qputenv("VISTREL_RECOVERY_INTERVAL_MS", "50");
    Start({Q(path)});
    EXPECT_FALSE(QFileInfo::exists(Store()->FilePath()));
    SetLongitude(0, "150");
    ASSERT_TRUE(WaitForRecoveryFile(true));
    RecoveryRecord record;
    QString error;
    ASSERT_TRUE(RecoveryStore::Read(Store()->FilePath(), record, error)) << error.toStdString();
    EXPECT_EQ(Bytes(record.cameras.begin(), record.cameras.end()), DocumentBytes());
    EXPECT_EQ(record.path, Q(path));
    EXPECT_EQ(QDir::fromNativeSeparators(record.openedFrom), Q(path)) << "the file it was read from";
    EXPECT_EQ(record.pid, QCoreApplication::applicationPid());
    EXPECT_TRUE(RecoveryStore::FindOrphans(Store()->Folder()).empty()) << "this editor still runs";

    Action("actionSave")->trigger();
    EXPECT_TRUE(WaitForRecoveryFile(false)) << "a save removes it";

    SetLongitude(0, "175");
    ASSERT_TRUE(WaitForRecoveryFile(true));
    prompts.answers = {IUserPrompts::Answer::No};
    EXPECT_TRUE(Frame()->close());
    EXPECT_FALSE(QFileInfo::exists(Store()->FilePath())) << "Don't Save removes it";
    EXPECT_EQ(TestSupport::ReadFile(path), WithLongitude(150));
}

// An editor killed with unsaved edits (QProcess::kill: SIGKILL on POSIX,
// TerminateProcess on Windows; no chance to clean up) leaves its recovery file; the next
// start offers it, and each choice does what it says.
TEST_F(Recovery, AKilledEditorsEditsAreOfferedAtTheNextStart)
{
    for (const QString choice : {"Restore", "Compare", "Discard"}) {
        SCOPED_TRACE(choice.toStdString());
        TestSupport::WriteFile(path, Original());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VISTREL_RECOVERY_INTERVAL_MS", "100");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {EditorChildOption, Q(path)});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        while (!output.contains("recovery written") && child.waitForReadyRead(30000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("recovery written")) << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(TestSupport::ReadFile(path), Original()) << "the killed editor saved nothing";
        // The killed process may take a moment to be gone from the process table.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return RecoveryStore::FindOrphans(RecoveryStore::DefaultFolder()).size() == 1u; }, 5000))
            << "one recovery file, of a process that is gone";

        prompts.choices = {choice};
        Start();
        ASSERT_EQ(prompts.questions.size(), 1);
        EXPECT_TRUE(prompts.questions[0].startsWith("Vistrel stopped before the changes to " + Q(path)
                                                    + " were saved; a copy of them was kept at "))
            << prompts.questions[0].toStdString();
        EXPECT_TRUE(prompts.questions[0].endsWith(
            ". Restore them, compare them with the file on disk, or discard them?"));
        EXPECT_EQ(prompts.choicesOffered.constLast(), (QStringList{"&Restore", "&Compare", "&Discard"}));
        EXPECT_TRUE(RecoveryStore::FindOrphans(RecoveryStore::DefaultFolder()).empty())
            << "offered once: the old copy is gone";

        if (choice == "Discard") {
            EXPECT_EQ(Doc()->GetPathName(), QString()) << "the new document stays";
            EXPECT_FALSE(Doc()->IsModified());
        } else {
            EXPECT_EQ(DocumentBytes(), Edited()) << "every bit of the edits is back";
            EXPECT_EQ(Doc()->GetPathName(), Q(path));
            EXPECT_TRUE(Doc()->IsModified());
            EXPECT_EQ(ShownTitle(), "monza.cam* - Vistrel");
            EXPECT_EQ(Tree()->TV1Root()->childCount(), 2) << "the tree shows the restored cameras";
            const auto* share = Frame()->GetShareCommands();
            EXPECT_EQ(share->GetCompareDock()->isVisible(), choice == "Compare");
            if (choice == "Compare") {
                EXPECT_EQ(share->GetCompareView()->GetDifference().cameras.size(), 3u)
                    << "cameras 0 and 1 changed, camera 2 only on disk";
            }
            // This editor keeps its own copy now, and Save writes the edits to the file.
            EXPECT_TRUE(WaitForRecoveryFile(true));
            Action("actionSave")->trigger();
            EXPECT_EQ(TestSupport::ReadFile(path), Edited());
            EXPECT_TRUE(WaitForRecoveryFile(false));
        }
        prompts.questions.clear();
        Exit();
    }
}

// The copy of an editor that had this very process id (Windows hands the pid of an
// ended process to a new one soon) is offered, not taken for this editor's own copy, and
// this editor's own copy is another file.
TEST_F(Recovery, TheCopyOfAnEarlierEditorWithThisPidIsOffered)
{
    RecoveryRecord earlier;
    earlier.pid = QCoreApplication::applicationPid();
    earlier.instance = QStringLiteral("an earlier run");
    earlier.host = QString::fromStdString(Kelto::Util::Platform::HostName());
    earlier.written = QDateTime::currentDateTimeUtc();
    earlier.path = earlier.openedFrom = Q(path);
    earlier.title = QStringLiteral("monza.cam");
    const Bytes edited = Edited();
    earlier.cameras = QByteArray(reinterpret_cast<const char*>(edited.data()), qsizetype(edited.size()));
    ASSERT_TRUE(QDir().mkpath(RecoveryStore::DefaultFolder()));
    const QString file = QDir(RecoveryStore::DefaultFolder())
                             .filePath(QStringLiteral("vistrel-%1-0.recovery").arg(earlier.pid));
    TestSupport::WriteFile(file.toStdString(), [&] {
        const QByteArray bytes = RecoveryStore::Encode(earlier);
        return Bytes(bytes.begin(), bytes.end());
    }());

    prompts.choices = {"Restore"};
    Start();
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions[0].startsWith("Vistrel stopped before the changes to " + Q(path)))
        << prompts.questions[0].toStdString();
    EXPECT_EQ(DocumentBytes(), edited);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_NE(Store()->FilePath(), file);
    EXPECT_TRUE(WaitForRecoveryFile(true)) << "this editor keeps its own copy of the restored edits";
    EXPECT_FALSE(QFileInfo::exists(file)) << "the earlier copy, restored, is gone";
    prompts.questions.clear();
    prompts.answers = {IUserPrompts::Answer::No};
}

// A recovery file that cannot be written is reported once; editing and saving go on.
// fullDisk: the disk is full (RLIMIT_FSIZE); else the folder's parent is a regular file.
void Recovery::CheckAFailedRecoveryFile(bool fullDisk)
{
    qputenv("VISTREL_RECOVERY_INTERVAL_MS", "20");
    TestSupport::WriteFile(path, Original());
    Start({Q(path)});
    const std::string blocker = dir / "blocker";
    TestSupport::WriteFile(blocker, {'x'});
    if (!fullDisk)
        Store()->SetFolder(Q(blocker + "/recovery"));
#ifndef _WIN32
    std::unique_ptr<TestSupport::FileSizeLimit> limit;
    if (fullDisk) {
        limit = std::make_unique<TestSupport::FileSizeLimit>(64);
        ASSERT_TRUE(limit->IsValid());
    }
#endif
    for (const char* longitude : {"150", "160", "170"}) {
        SetLongitude(0, longitude);
        QTest::qWait(60);
        Store()->Wait();
        QCoreApplication::processEvents();
    }
#ifndef _WIN32
    limit.reset();
#endif
    EXPECT_EQ(Cam(0)->GetLongitude(), 170.f) << "every edit went in";
    ASSERT_EQ(prompts.messages.size(), 1) << prompts.messages.join("|").toStdString();
    EXPECT_TRUE(prompts.messages[0].startsWith("The unsaved changes could not be kept in a recovery file: "))
        << prompts.messages[0].toStdString();
    EXPECT_TRUE(prompts.messages[0].endsWith(
        ". Editing goes on, but should Vistrel stop before they are saved, they are lost."));
    EXPECT_TRUE(prompts.messages[0].contains(fullDisk ? "Couldn't write to" : "Couldn't make the folder"))
        << prompts.messages[0].toStdString();
    EXPECT_EQ(TestSupport::ReadFile(blocker), Bytes{'x'});

    Action("actionSave")->trigger();
    EXPECT_EQ(TestSupport::ReadFile(path), WithLongitude(170));
    EXPECT_EQ(prompts.messages.size(), 1);
}

TEST_F(Recovery, AFolderThatCannotBeMadeIsReportedOnceAndNeverStopsEditing)
{
    CheckAFailedRecoveryFile(false);
}

TEST_F(Recovery, AFullDiskIsReportedOnceAndNeverStopsEditing)
{
#ifdef _WIN32
    VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
#else
    CheckAFailedRecoveryFile(true);
#endif
}

} // namespace
