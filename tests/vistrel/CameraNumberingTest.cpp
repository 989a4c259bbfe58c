// One numbering for people: wherever the editor names a camera, the fourth TV1 camera
// is "TV1 4", as vistrel-cli names it. The tree's labels stay longitudes.

#include "vistrel/ShareFixture.h"

#include "Vistrel/CameraSheet.h"
#include "Vistrel/CheckCamerasDialog.h"
#include "Vistrel/CompareView.h"
#include "Vistrel/CoverageView.h"

#include "Vize/CameraChecks.h"

#include <QLabel>
#include <QTreeWidget>

#include <functional>

using namespace EditorTest;

namespace {

class CameraNumbering : public ShareFixture
{
protected:
    // TV1 1000, 2000, 3000, 2500 (going back), 5000; TV2 1500, 2500; the pit lane.
    std::string OpenLap()
    {
        return OpenTrack({Track(1000), Track(2000), Track(3000), Track(2500), Track(5000)},
                         {Track(1500), Track(2500)});
    }

    QString FormName() const { return Frame()->findChild<QLabel*>("cameraName")->text(); }
    static QString TreeTip(QTreeWidgetItem* item) { return item->data(0, Qt::ToolTipRole).toString(); }
    // The first line of the coverage view's tip over a camera.
    QString CoverageTip(int index) const
    {
        return Edit()->GetCoverageView()->ToolTipFor(index).section(QLatin1Char('\n'), 0, 0);
    }
    // The camera column of the first line of a list of the Check Cameras dialog or the
    // Compare dock.
    QString FirstListed(const char* list) const
    {
        const auto* widget = Frame()->findChild<QTreeWidget*>(list);
        return widget && widget->topLevelItemCount() > 0 ? widget->topLevelItem(0)->text(0) : QString();
    }
};

} // namespace

TEST_F(CameraNumbering, TheFourthTV1CameraIsTV1FourEverywhere)
{
    OpenLap();
    // The file on disk with the fourth TV1 camera moved sideways, to compare with.
    TrackRecord moved = Track(2500);
    moved.latitude = 9;
    const std::string other = MakeTrack("other", {{"other.cam", CamBytes({Track(1000), Track(2000),
                                                                          Track(3000), moved, Track(5000)},
                                                                         {Track(1500), Track(2500)})}})
                            + "/other.cam";
    share.comparePaths = {Q(other)};
    Trigger("actionCompareWithFile");
    Trigger("actionCheckCameras");
    Click(Tree()->CameraItem(3));
    const Vistrel::CameraSheet sheet(Doc()->GetCamFile(), "monza", QString());

    const struct
    {
        const char* place;
        std::function<QString()> name;
        QString expected;
    } cases[] = {
        {"the tree's tooltip", [&] { return TreeTip(Tree()->CameraItem(3)); }, "TV1 4 of 5"},
        {"the form", [&] { return FormName(); }, "TV1 4 of 5"},
        {"the coverage view's tip", [&] { return CoverageTip(3); }, "TV1 4 of 5"},
        {"the checks", [&] { return FirstListed("issueList"); }, "TV1 4"},
        {"the compare dock", [&] { return FirstListed("compareList"); }, "TV1 4"},
        {"the camera sheet", [&] { return sheet.Rows().at(3).at(0); }, "TV1 4"},
        {"the checks' own naming",
         [&] { return Q(Kelto::Vize::IssueCameraName(Edit()->GetCheckDialog()->GetIssues().at(0))); },
         "TV1 4"},
        // The other groups and the first of a group.
        {"a TV2 camera's tip", [&] { return TreeTip(Tree()->CameraItem(6)); }, "TV2 2 of 2"},
        {"the first camera's tip", [&] { return CoverageTip(0); }, "TV1 1 of 5"},
        {"the pit lane's tip", [&] { return TreeTip(Tree()->PitlaneRoot()->child(0)); }, "Pitlane"},
        {"the pit lane on the sheet", [&] { return sheet.Rows().last().at(0); }, "Pitlane"},
        // The labels themselves stay the longitudes.
        {"the tree's label", [&] { return Tree()->CameraItem(3)->text(0); }, "2500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name(), c.expected) << c.place;
}

// The names follow insertions and deletions before the camera; the form names the
// template and the pit-lane camera too.
TEST_F(CameraNumbering, NamesFollowInsertionsAndDeletions)
{
    OpenLap();
    Click(Tree()->CameraItem(3));
    EXPECT_EQ(FormName(), "TV1 4 of 5");

    Doc()->InsertCamera(Kelto::Vize::Camera::TV1, 0, *Cam(0));
    EXPECT_EQ(TreeTip(Tree()->CameraItem(4)), "TV1 5 of 6");
    EXPECT_EQ(CoverageTip(4), "TV1 5 of 6");
    Click(Tree()->CameraItem(4));
    EXPECT_EQ(FormName(), "TV1 5 of 6");
    Doc()->DeleteCamera(0);
    Doc()->DeleteCamera(0);
    EXPECT_EQ(TreeTip(Tree()->CameraItem(2)), "TV1 3 of 4");
    EXPECT_EQ(CoverageTip(2), "TV1 3 of 4");
    Click(Tree()->CameraItem(2));
    EXPECT_EQ(FormName(), "TV1 3 of 4");

    Click(Tree()->PitlaneRoot()->child(0));
    EXPECT_EQ(FormName(), "Pitlane");
    Click(Tree()->TemplateItem());
    EXPECT_EQ(FormName(), "Template");
    Click(Tree()->TV1Root());
    EXPECT_EQ(FormName(), "");
}
