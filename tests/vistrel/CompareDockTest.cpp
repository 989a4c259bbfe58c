// File > Compare With Saved and Compare With File...: the differences between the
// document's cameras and a camera file on disk, in a dock that follows every edit and
// selects the camera of a double-clicked line.

#include "vistrel/ShareFixture.h"

#include "Vistrel/CompareView.h"

#include <QDockWidget>
#include <QLabel>
#include <QTreeWidget>

using namespace EditorTest;
using Kelto::Vize::Camera;

namespace {

// A text with its paths in Qt's form (see Q).
std::string Plain(const std::string& text)
{
    return Q(text).toStdString();
}

class CompareDock : public ShareFixture
{
protected:
    QDockWidget* Dock() const { return Frame()->findChild<QDockWidget*>("compareDock"); }
    QTreeWidget* List() const { return Frame()->findChild<QTreeWidget*>("compareList"); }
    // The summary with its paths in Qt's form (see Q).
    std::string Summary() const
    {
        return Q(Frame()->findChild<QLabel*>("compareSummary")->text().toStdString()).toStdString();
    }

    QList<QStringList> Lines() const
    {
        QList<QStringList> lines;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = List()->topLevelItem(i);
            lines.append({item->text(0), item->text(1), item->text(2), item->text(3)});
        }
        return lines;
    }

    void DoubleClickLine(int line)
    {
        Frame()->resize(1000, 900);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
        QCoreApplication::processEvents();
        QTreeWidgetItem* item = List()->topLevelItem(line);
        ASSERT_TRUE(item);
        List()->scrollToItem(item);
        const QPoint pos = List()->visualItemRect(item).center();
        ASSERT_TRUE(List()->viewport()->rect().contains(pos)) << List()->viewport()->height();
        // A double click as the system delivers it: press, release, double click, release.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    }
};

using LineList = QList<QStringList>;

} // namespace

TEST_F(CompareDock, CompareWithSavedFollowsEditsUndoAndSave)
{
    const std::string path = OpenTrack({Track(1000), Track(2000)}, {Track(1500)});
    Frame()->resize(1000, 900);
    ASSERT_TRUE(Dock());
    EXPECT_FALSE(Dock()->isVisible());

    Trigger("actionCompareWithSaved");
    EXPECT_TRUE(Dock()->isVisible());
    EXPECT_EQ(Dock()->widget(), Share()->GetCompareView());
    EXPECT_EQ(Frame()->dockWidgetArea(Dock()), Qt::RightDockWidgetArea);
    EXPECT_EQ(Summary(), Plain("The document against " + path + ": The cameras are the same (4 cameras)."));
    EXPECT_EQ(List()->topLevelItemCount(), 0);

    // An edit in the form shows at once, as the form shows values.
    EditField(1, "editX", "2600.5");
    EXPECT_EQ(Lines(), (LineList{{"TV1 2", "Longitude", "2600.5", "2000"}}));
    EXPECT_EQ(Summary(),
              Plain("The document against " + path + ": 1 camera differs: 1 changed; 3 the same."));

    // Undo takes it back; a deleted camera is one camera only in the file, with its
    // values, and the camera after it still pairs with its counterpart.
    Stack()->undo();
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    Doc()->DeleteCamera(0);
    EXPECT_EQ(Lines(), (LineList{{"TV1 1", "only in the file", "", ""},
                                 {"TV1 1", "Longitude", "", "1000"},
                                 {"TV1 1", "Latitude", "", "5"},
                                 {"TV1 1", "Altitude", "", "8"},
                                 {"TV1 1", "Switch Longitude", "", "700"},
                                 {"TV1 1", "Mode", "", "Tracking"},
                                 {"TV1 1", "Start Zoom", "", "0.1"},
                                 {"TV1 1", "Mid Zoom", "", "0.3"},
                                 {"TV1 1", "End Zoom", "", "0.07"}}));
    EXPECT_EQ(Summary(),
              Plain("The document against " + path + ": 1 camera differs: 1 only in the file; 3 the same."));

    // Once saved, the saved file is read again: nothing differs.
    ASSERT_TRUE(Frame()->OnFileSave());
    QCoreApplication::processEvents();
    EXPECT_EQ(List()->topLevelItemCount(), 0) << Summary();
    EXPECT_EQ(Summary(), Plain("The document against " + path + ": The cameras are the same (3 cameras)."));
    EXPECT_TRUE(share.messages.isEmpty()) << share.messages.join("|").toStdString();
}

TEST_F(CompareDock, CompareWithFileShowsEveryKindOfDifferenceAndSelectsByDoubleClick)
{
    OpenTrack({Track(1000)}, {Track(1500)});
    TrackRecord turned = Track(1500, -200);
    turned.mode = 1;
    turned.yaw = 1.5707964f;
    PitRecord pit;
    pit.z = -4.5f;
    const std::string other = MakeTrack("other",
                                        {{"other.cam", CamBytes({Track(1000)}, {turned, Track(3000)}, pit)}})
                            + "/other.cam";

    share.comparePaths = {Q(other)};
    Trigger("actionCompareWithFile");
    EXPECT_EQ(share.compareDialogs, 1);
    EXPECT_TRUE(Dock()->isVisible());
    // The switch longitude as the form shows it, absolute.
    // A camera only in the file with the values its mode uses, in the file's column.
    const LineList onlyInFile = {{"TV2 2", "only in the file", "", ""},
                                 {"TV2 2", "Longitude", "", "3000"},
                                 {"TV2 2", "Latitude", "", "5"},
                                 {"TV2 2", "Altitude", "", "8"},
                                 {"TV2 2", "Switch Longitude", "", "2700"},
                                 {"TV2 2", "Mode", "", "Tracking"},
                                 {"TV2 2", "Start Zoom", "", "0.1"},
                                 {"TV2 2", "Mid Zoom", "", "0.3"},
                                 {"TV2 2", "End Zoom", "", "0.07"}};
    EXPECT_EQ(Lines(), LineList({{"TV2 1", "Switch Longitude", "1200", "1300"},
                                 {"TV2 1", "Mode", "Tracking", "Fixed"},
                                 {"TV2 1", "Yaw", "0", "90"}})
                           + onlyInFile + LineList({{"Pitlane", "Z", "0", "-4.5"}}));
    EXPECT_EQ(Summary(), Plain("The document against " + other
                               + ": 3 cameras differ: 2 changed, 1 only in the file; 1 the same."));

    // A double-click on a line selects the document's camera; the form shows it.
    DoubleClickLine(1);
    EXPECT_EQ(SelectedIndex(), 1);
    DoubleClickLine(12);
    EXPECT_EQ(SelectedIndex(), 2);
    EXPECT_EQ(Field("editZ")->text(), "0");
    // A camera that only the file holds has nothing to select.
    DoubleClickLine(3);
    EXPECT_EQ(SelectedIndex(), 2);
    DoubleClickLine(5);
    EXPECT_EQ(SelectedIndex(), 2);

    // The comparison goes on with the document's cameras after an edit through the form.
    EditField(2, "editZ", "-4.5");
    EXPECT_EQ(Lines().mid(3), onlyInFile);
}

TEST_F(CompareDock, NothingToCompareOrAFileThatCannotBeRead)
{
    Start();
    Trigger("actionCompareWithSaved");
    EXPECT_EQ(share.messages, QStringList{"The cameras have not been saved yet: there is no saved file to "
                                          "compare them with."});
    EXPECT_FALSE(Dock()->isVisible());

    // Cancel in the file dialog does nothing; a damaged file is reported and not shown.
    Trigger("actionCompareWithFile");
    EXPECT_EQ(share.compareDialogs, 1);
    EXPECT_FALSE(Dock()->isVisible());
    Bytes damaged = CamBytes({Track(1000)});
    damaged[0] = 'X';
    const std::string path = MakeTrack("bad", {{"bad.cam", damaged}}) + "/bad.cam";
    share.comparePaths = {Q(path)};
    Trigger("actionCompareWithFile");
    ASSERT_EQ(share.messages.size(), 2);
    EXPECT_EQ(share.messages.last().toStdString(),
              Plain("A possible error was found in file " + path + "\nGPL cam file id not TCAM\n"));
    EXPECT_FALSE(Dock()->isVisible());
}

// A document opened from the track's archive is compared with the archive's member, and
// never with the cache that holds the document's own edited cameras.
TEST_F(CompareDock, SavedCamerasOfAnArchiveAreReadFromTheArchive)
{
    const Bytes archive = DatBytes(
        {{"spa.trk", {1, 2, 3, 4}}, {"SPA.CAM", CamBytes({Track(1000)}, {Track(1500)})}});
    const std::string folder = MakeTrack("spa", {{"spa.dat", archive}});
    Start({Q(folder + "/spa.dat")});
    EditField(0, "editX", "1111");

    Trigger("actionCompareWithSaved");
    EXPECT_TRUE(share.messages.isEmpty()) << share.messages.join("|").toStdString();
    EXPECT_EQ(Lines(), (LineList{{"TV1 1", "Longitude", "1111", "1000"}}));
    EXPECT_EQ(Summary(), Plain("The document against spa.cam in the archive " + folder
                               + "/spa.dat: 1 camera differs: 1 changed; 2 the same."));
}
