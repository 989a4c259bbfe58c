// The editor's Save and Save As with the disk failing at each step: the temporary file
// cannot be created, a write fails, the flush fails, the rename fails, the disk is
// full. After each failure the file that was there is byte for byte unchanged, nothing
// is left beside it, the user reads the error once, and the document keeps its edits,
// its path and its modified flag, so that a later Save still has everything to write.

#include "vistrel/EditorTestSupport.h"

#include "support/FaultInjection.h"

#include "Util/Platform.h"

#include <cstring>
#include <optional>
#include <set>

using namespace EditorTest;
using TestSupport::FaultPoint;
using TestSupport::FileSizeLimit;
using TestSupport::FolderEntries;

namespace {

class SaveFault : public EditorFixture
{
protected:
    // A track folder monza/ with a loose camera file of one TV1 camera, opened, and
    // the camera's longitude typed in as 1234.
    void StartEdited()
    {
        path = Q(MakeTrack("monza", {{"monza.cam", CamBytes({Track(1000)})}}) + "/monza.cam");
        old = TestSupport::ReadFile(path.toStdString());
        Start({path});
        Click(Tree()->CameraItem(0));
        Type(Field("editX"), "1234");
        ASSERT_TRUE(Doc()->IsModified());
    }

    // What a failed save must have left: the old file, no other file, one message, the
    // document still modified, still showing the edit, still named after its file.
    void ExpectNothingLost(const QString& message)
    {
        EXPECT_EQ(TestSupport::ReadFile(path.toStdString()), old);
        // Beside the file, the lock the open document holds.
        EXPECT_EQ(FolderEntries(dir.Path() / "monza"),
                  (std::vector<std::string>{".monza.cam.lock", "monza.cam"}));
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"monza"});
        EXPECT_EQ(prompts.messages, QStringList{message});
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(Field("editX")->text(), "1234");
        EXPECT_EQ(Doc()->GetPathName(), path);
        EXPECT_EQ(FloatAt(TestSupport::ReadFile(path.toStdString()), TV1Record(0)), 1000.0f);
    }

    QString path;
    TestSupport::Bytes old;
};

// The text the user reads when the n-th call failed at point for the file target.
QString ErrorText(FaultPoint point, const QString& target, int error)
{
    if (point == FaultPoint::Create)
        return "Couldn't open " + target + "\n" + Q(Kelto::Util::Platform::ErrorText(error)) + "\n";
    return "Couldn't write to " + target + "\n";
}

} // namespace

// Save, then Save As to a new file: N = 1, 2, 3, ... the N-th file-changing call fails,
// until the command makes fewer than N calls, however many writes a save makes.
TEST_F(SaveFault, EveryFailingCallKeepsTheFileAndTheEdits)
{
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Save");
        StartEdited();
        const QString target = saveAs ? Q(dir / "monza/copy.cam") : path;

        std::set<FaultPoint> failedAt;
        bool saved = false;
        const std::vector<FaultPoint> failures = TestSupport::FailEachCallInTurn(
            TestSupport::DiskFullError,
            [&] {
                prompts.messages.clear();
                if (saveAs)
                    prompts.savePaths = {target};
                Action(saveAs ? "actionSaveAs" : "actionSave")->trigger();
            },
            [&](int n, std::optional<FaultPoint> point) {
                SCOPED_TRACE("failing call " + std::to_string(n));
                if (!Doc()->IsModified()) {
                    saved = true;
                    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
                    EXPECT_EQ(Doc()->GetPathName(), target);
                    EXPECT_EQ(FloatAt(TestSupport::ReadFile(target.toStdString()), TV1Record(0)), 1234.0f);
                    return;
                }
                ASSERT_TRUE(point.has_value()) << prompts.messages.join("|").toStdString();
                ASSERT_FALSE(saved) << "a save failed after one had succeeded";
                failedAt.insert(*point);
                ExpectNothingLost(ErrorText(*point, target, TestSupport::DiskFullError));
            });
        TestSupport::PrintFaultRuns(saveAs ? "editor Save As" : "editor Save", failures, saved);
        EXPECT_TRUE(saved);
        EXPECT_TRUE(failedAt.count(FaultPoint::Create) && failedAt.count(FaultPoint::Write)
                    && failedAt.count(FaultPoint::Sync) && failedAt.count(FaultPoint::Rename));
        Exit();
        std::filesystem::remove_all(dir.Path() / "monza");
        Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
    }
}

// A disk that fills up after the first bytes (RLIMIT_FSIZE, SIGXFSZ ignored): the
// write comes back short, then fails.
TEST_F(SaveFault, AFullDiskKeepsTheFileAndTheEdits)
{
    VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    StartEdited();
    bool limited = false;
    {
        FileSizeLimit limit(20);
        limited = limit.IsValid();
        if (limited)
            Action("actionSave")->trigger();
    }
    ASSERT_TRUE(limited);
    ExpectNothingLost("Couldn't write to " + path + "\n");

    // With room again, the same document saves.
    prompts.messages.clear();
    Action("actionSave")->trigger();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(FloatAt(TestSupport::ReadFile(path.toStdString()), TV1Record(0)), 1234.0f);
}
