// "Check Cameras": each kind of likely mistake listed with its camera, picking a line,
// checking again, and a check that changes nothing.

#include "Vistrel/CheckCamerasDialog.h"

#include "vistrel/TrackCameras.h"

#include "Vistrel/MemoryStream.h"
#include "Vize/GPLTrackCamera.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using Kelto::Vize::Camera;
using Kelto::Vize::GPLCamFile;
using Kelto::Vize::GPLTrackCamera;
using TestSupport::MakeCamFile;
using Vistrel::CheckCamerasDialog;

namespace {

// The file as it would be written, so that comparing two results covers everything that is saved
// and not just single fields.
std::vector<uint8_t> Bytes(const GPLCamFile& file)
{
    auto stream = std::make_shared<MemoryStream>("check");
    file.Write(stream);
    return stream->Bytes();
}

// Sets the raw bits of one word and keeps the others, which allows values such as infinity or a
// mode word of 7. The index must be that of a track camera: the cast to a reference throws for
// another type.
void SetWord(GPLCamFile& file, uint32_t index, GPLTrackCamera::Word word, uint32_t bits)
{
    auto& camera = dynamic_cast<GPLTrackCamera&>(*file.GetCamera(index));
    GPLTrackCamera::Record record = camera.GetRecord();
    record[word] = bits;
    camera.SetRecord(record);
}

// Found by object name; null if the dialog has no such list.
QTreeWidget* IssueList(CheckCamerasDialog& dialog)
{
    return dialog.findChild<QTreeWidget*>("issueList");
}

} // namespace

// Each case starts from a file without mistakes and spoils one thing, so exactly one line may
// appear.
TEST(CheckCamerasDialog, ListsEachKindOfMistakeWithItsCamera)
{
    // The index counts through the whole file from 0, while the name counts within the group from
    // 1: index 3 is "TV2 2". The last argument of SetTrackPosition is the switch longitude
    // relative to the camera. In the first case 900 + 200 = 1100 stays above the previous 1000, so
    // only the longitude is reported; in the second 900 - 500 = 400 falls below 500 while the
    // longitudes still rise.
    const struct
    {
        const char* name;
        std::function<void(GPLCamFile&)> spoil; // applied to TV1 1000, 2000; TV2 500, 900
        int index;                              // the camera the line concerns
        const char* camera;
        const char* message;
    } cases[] = {
        {"longitudes not increasing", [](GPLCamFile& f) { f.GetCamera(1)->SetTrackPosition(900, 5, 8, 200); },
         1, "TV1 2", "Longitude 900 is not greater than the previous camera's 1000"},
        {"switch longitudes not increasing",
         [](GPLCamFile& f) { f.GetCamera(3)->SetTrackPosition(900, 5, 8, -500); }, 3, "TV2 2",
         "Switch longitude 400 is not greater than the previous camera's 500"},
        {"a value that is not finite",
         [](GPLCamFile& f) { SetWord(f, 2, GPLTrackCamera::LatitudeWord, 0x7F800000u); }, 2, "TV2 1",
         "Latitude is not finite (inf)"},
        {"a mode word other than 0 and 1", [](GPLCamFile& f) { SetWord(f, 0, GPLTrackCamera::ModeWord, 7); },
         0, "TV1 1", "Mode word 7 is neither 0 (free) nor 1 (fixed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // TV2 starts at 500 after a TV1 camera at 2000, and this is no mistake: the order counts
        // only within a group.
        auto file = MakeCamFile(
            {{Camera::TV1, 1000, 0}, {Camera::TV1, 2000, 0}, {Camera::TV2, 500, 0}, {Camera::TV2, 900, 0}});
        CheckCamerasDialog clean;
        clean.SetCamFile(file);
        EXPECT_TRUE(clean.GetIssues().empty());
        EXPECT_EQ(clean.findChild<QLabel*>("checkSummary")->text(), "No likely mistakes found.");

        c.spoil(*file);
        // Taken after the spoiling, so that a difference could only come from the check.
        const auto before = Bytes(*file);
        CheckCamerasDialog dialog;
        dialog.SetCamFile(file);
        EXPECT_EQ(Bytes(*file), before) << "the check changes nothing";

        QTreeWidget* list = IssueList(dialog);
        ASSERT_NE(list, nullptr);
        // ASSERT, because the item read next would be null in an empty list.
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), c.camera);
        EXPECT_EQ(list->topLevelItem(0)->text(1), c.message);
        ASSERT_EQ(dialog.GetIssues().size(), 1u);
        EXPECT_EQ(int(dialog.GetIssues()[0].index), c.index);
        EXPECT_EQ(dialog.findChild<QLabel*>("checkSummary")->text(),
                  "1 likely mistake found. Double-click it to select its camera.");
    }
}

TEST(CheckCamerasDialog, PickingALineAsksForItsCamera)
{
    // Two mistakes: TV1 2 goes back, the pit-lane camera has a NaN yaw.
    auto file = MakeCamFile({{Camera::TV1, 1000, -300}, {Camera::TV1, 800, -300}, {Camera::TV2, 500, 0}});
    // Index 3 is the pit-lane camera, which follows the three track cameras.
    file->GetCamera(3)->SetFixed(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 0);

    CheckCamerasDialog dialog;
    dialog.SetCamFile(file);
    dialog.show();
    // The clicks below need the positions of the lines, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = IssueList(dialog);
    // The second camera gives two lines: 800 is below 1000, and its switch longitude 800 - 300 =
    // 500 is below 1000 - 300 = 700.
    ASSERT_EQ(list->topLevelItemCount(), 3); // longitude and switch longitude of camera 1, pit-lane yaw
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Pitlane");
    EXPECT_TRUE(list->topLevelItem(2)->text(1).startsWith("Yaw is not finite"))
        << list->topLevelItem(2)->text(1).toStdString();
    EXPECT_EQ(dialog.findChild<QLabel*>("checkSummary")->text(),
              "3 likely mistakes found. Double-click one to select its camera.");

    QSignalSpy activated(&dialog, &CheckCamerasDialog::cameraActivated);
    // The rectangle is in coordinates of the viewport, so the mouse events go there and not to the
    // list itself.
    const QRect pit = list->visualItemRect(list->topLevelItem(2));
    // A double click as the system delivers it: press, release, double click, release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pit.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, pit.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, pit.center());
    // The keyboard way: Return on the current line has to ask for its camera as a double click
    // does.
    list->setCurrentItem(list->topLevelItem(0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    // One signal for each way of picking; a double click that was reported twice would make three.
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated[0][0].toInt(), 3);
    EXPECT_EQ(activated[1][0].toInt(), 1);

    // Fixed in the file, then checked again: only the pit-lane camera's line is left.
    file->GetCamera(1)->SetTrackPosition(1800, 5, 8, -300);
    QTest::mouseClick(dialog.findChild<QPushButton*>("checkAgainButton"), Qt::LeftButton);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Pitlane");

    // Without a file the list is emptied, so no line is left that points to a camera.
    dialog.SetCamFile(nullptr);
    EXPECT_EQ(list->topLevelItemCount(), 0);
}
