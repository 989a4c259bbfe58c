// "Check Cameras..." in the editor: the list of likely mistakes of the document's file,
// a line that selects its camera, a list that follows the fixes, and a check that
// changes nothing.

#include "vistrel/EditCommandsFixture.h"

#include "Vistrel/CheckCamerasDialog.h"

#include <QLabel>

using namespace EditorTest;
using Vistrel::CheckCamerasDialog;

namespace {

class CheckCamerasCommand : public EditCommandsFixture
{
protected:
    QTreeWidget* IssueList() const { return Edit()->GetCheckDialog()->findChild<QTreeWidget*>("issueList"); }

    QStringList Lines() const
    {
        QStringList lines;
        QTreeWidget* list = IssueList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            lines.append(list->topLevelItem(i)->text(0) + ": " + list->topLevelItem(i)->text(1));
        return lines;
    }

    void DoubleClick(int line)
    {
        QTreeWidget* list = IssueList();
        const QPoint at = list->visualItemRect(list->topLevelItem(line)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

} // namespace

TEST_F(CheckCamerasCommand, ListsTheMistakesAndSelectsTheirCameras)
{
    // TV1: 1000, then 900 (goes back); TV2: 1500 with mode word 3.
    TrackRecord odd = Track(1500);
    odd.mode = 3;
    OpenTrack({Track(1000), Track(900)}, {odd});
    const Bytes before = FileBytes();

    Trigger("actionCheckCameras");
    CheckCamerasDialog* dialog = Edit()->GetCheckDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Check Cameras");
    EXPECT_EQ(Lines(),
              (QStringList{"TV1 2: Longitude 900 is not greater than the previous camera's 1000",
                           "TV1 2: Switch longitude 600 is not greater than the previous camera's 700",
                           "TV2 1: Mode word 3 is neither 0 (free) nor 1 (fixed)"}));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Stack()->count(), 0);

    DoubleClick(0);
    EXPECT_EQ(SelectedIndex(), 1);
    EXPECT_EQ(Field("editX")->text(), "900");

    // Fixed in the form: the open list follows.
    Type(Field("editX"), "1900");
    Type(Field("editSwitchLongitude"), "1600");
    Click(Tree()->TV1Root());
    EXPECT_EQ(Lines(), QStringList{"TV2 1: Mode word 3 is neither 0 (free) nor 1 (fixed)"});

    // Looking at the camera with the mode word 3 leaves its record as it is.
    DoubleClick(0);
    EXPECT_EQ(SelectedIndex(), 2);
    Click(Tree()->TV1Root());
    EXPECT_EQ(Lines(), QStringList{"TV2 1: Mode word 3 is neither 0 (free) nor 1 (fixed)"});

    // The check sees the form's typing too: it commits first.
    Click(Tree()->CameraItem(1));
    Type(Field("editX"), "500");
    Trigger("actionCheckCameras");
    EXPECT_EQ(Lines(), (QStringList{"TV1 2: Longitude 500 is not greater than the previous camera's 1000",
                                    "TV2 1: Mode word 3 is neither 0 (free) nor 1 (fixed)"}));
    EXPECT_EQ(Cam(1)->GetLongitude(), 500.0f);

    // A new document: nothing to report.
    prompts.answers = {IUserPrompts::Answer::No};
    Trigger("actionNew");
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(dialog->findChild<QLabel*>("checkSummary")->text(), "No likely mistakes found.");
}
