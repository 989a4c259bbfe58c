// The camera view in the main window: a track folder with a track file (written by
// TrkWriter) and a camera file; the view follows the form while typing and after every
// edit and undo, a tracking camera follows the car along its stretch, a drag turns a
// fixed camera as one step (refused where the form refuses), the dock says in one line
// why there is no picture, and the picture exports as PNG.

#include "vistrel/EditCommandsFixture.h"

#include "support/TrkWriter.h"

#include "Util/Helpers.h"
#include "Util/LockFile.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/CameraSheet.h"
#include "Vistrel/CameraViewCommands.h"
#include "Vistrel/CameraViewWidget.h"
#include "Vistrel/PlayLap.h"
#include "Vistrel/TrackMapCommands.h"
#include "Vistrel/TrackMapView.h"

#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSlider>

#include <cmath>

using namespace EditorTest;
using Kelto::Util::DegToRad;
using Vistrel::CameraViewWidget;

namespace {

const TrkWriter::Built Stadium = TrkWriter::Build(TrkWriter::Stadium(200, 50));

// A fixed camera 10 m right of the first straight, 5 m up, looking along it (east).
TrackRecord FixedAt(float longitude, float switchOffset = -10)
{
    TrackRecord record = Track(longitude, switchOffset);
    record.latitude = -10;
    record.altitude = 5;
    record.mode = 1;
    record.yaw = 0;
    record.pitch = 0.05f;
    record.fieldOfVision1 = 1.0f;
    return record;
}

TrackRecord TrackingAt(float longitude, float switchOffset = -10)
{
    TrackRecord record = Track(longitude, switchOffset);
    record.latitude = -10;
    record.altitude = 5;
    record.startZoom = 1.2f;
    record.midZoom = 1.0f;
    record.endZoom = 0.8f;
    return record;
}

class CameraViewDock : public EditCommandsFixture
{
protected:
    // Starts the editor on monza/monza.cam with the track file trk (none when empty) and
    // shows the camera view.
    void OpenWithTrack(const Bytes& trk, const std::vector<TrackRecord>& tv1)
    {
        std::vector<std::pair<std::string, Bytes>> files = {{"monza.cam", CamBytes(tv1, {})}};
        if (!trk.empty())
            files.emplace_back("monza.trk", trk);
        const std::string path = MakeTrack("monza", files) + "/monza.cam";
        Start({Q(path)});
        Frame()->resize(1100, 760);
        Commands()->Dock()->show();
        QCoreApplication::processEvents();
        View()->resize(View()->size().expandedTo(QSize(480, 270)));
    }

    // Two fixed cameras and a tracking one on the stadium.
    void OpenStadium() { OpenWithTrack(Stadium.bytes, {FixedAt(20), TrackingAt(100), FixedAt(300)}); }

    Vistrel::CameraViewCommands* Commands() const { return Frame()->GetCameraViewCommands(); }
    CameraViewWidget* View() const { return Commands()->GetView(); }
    QImage Picture() const { return View()->Render(QSize(320, 180)); }

    void Drag(const QPointF& from, const QPointF& to)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, View()->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &press);
        const QPointF middle = (from + to) / 2;
        QMouseEvent move(QEvent::MouseMove, middle, View()->mapToGlobal(middle), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(View(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, View()->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &release);
    }
};

TEST_F(CameraViewDock, FollowsTheFormWhileTypingAndAfterEditsAndUndo)
{
    OpenStadium();
    EXPECT_TRUE(Commands()->Message().isEmpty()) << Commands()->Message().toStdString();
    Click(Tree()->CameraItem(0));
    ASSERT_TRUE(View()->GetCamera());
    ASSERT_TRUE(View()->Pose().valid);
    EXPECT_NEAR(View()->Pose().yaw, 0, 1e-9);
    EXPECT_NEAR(View()->Pose().position.x, 20, 1e-3);
    const QImage before = Picture();

    // While typing, before any commit: a number moves the view, a text that is no number
    // leaves it where it was.
    Type(Field("editYaw"), QStringLiteral("3"));
    EXPECT_NEAR(View()->Pose().yaw, DegToRad(3), 1e-6);
    Type(Field("editYaw"), QStringLiteral("30"));
    EXPECT_NEAR(View()->Pose().yaw, DegToRad(30), 1e-6);
    EXPECT_EQ(Cam(0)->GetYaw(), 0.0f) << "nothing committed yet";
    EXPECT_NE(Picture(), before);
    Type(Field("editYaw"), QStringLiteral("30x")); // "3", "30", then no number: the view stays at 30
    EXPECT_NEAR(View()->Pose().yaw, DegToRad(30), 1e-6);
    Type(Field("editYaw"), QStringLiteral("30"));

    // The commit, its undo and redo: the view shows the camera as it is after each.
    Click(Tree()->CameraItem(2));
    EXPECT_GT(View()->Pose().position.x, 200) << "longitude 300: round the first bend";
    Click(Tree()->CameraItem(0));
    EXPECT_NEAR(View()->Pose().yaw, DegToRad(30), 1e-6);
    Stack()->undo();
    EXPECT_NEAR(View()->Pose().yaw, 0, 1e-9);
    EXPECT_EQ(Picture(), before);
    Stack()->redo();
    EXPECT_NEAR(View()->Pose().yaw, DegToRad(30), 1e-6);

    // Opened again (a reload): the view reads the track again and shows nothing until a
    // camera is chosen.
    Frame()->InitialUpdateViews();
    EXPECT_TRUE(View()->GetTrack());
    EXPECT_FALSE(View()->GetCamera());
}

TEST_F(CameraViewDock, TrackingCameraAimsAtTheCarAlongItsStretch)
{
    OpenStadium();
    QSlider* slider = Frame()->findChild<QSlider*>("cameraViewCarSlider");
    ASSERT_TRUE(slider);
    Click(Tree()->CameraItem(0));
    EXPECT_FALSE(slider->isVisible()) << "a fixed camera has no car to follow";

    Click(Tree()->CameraItem(1));
    EXPECT_TRUE(slider->isVisible());
    ASSERT_TRUE(View()->Pose().tracking);
    // The stretch runs from its switch longitude (90) to the next camera's (290).
    const struct
    {
        int value;
        double car;
    } cases[] = {{slider->minimum(), 90},
                 {(slider->minimum() + slider->maximum()) / 2, 190},
                 {slider->maximum(), 290}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        slider->setValue(c.value);
        EXPECT_NEAR(View()->CarLongitude(), c.car, 1e-3);
        const Kelto::Vize::ViewProjection view(View()->Pose(), 320, 180);
        double x = 0, y = 0;
        ASSERT_TRUE(view.Project(Kelto::Vize::CarPoint(*View()->GetTrack(), c.car), x, y));
        EXPECT_NEAR(x, 160, 1e-6);
        EXPECT_NEAR(y, 90, 1e-6);
    }

    // The broadcast shows the file's camera it is given, the car where it says, and
    // gives the view back to the form's camera when it ends.
    Commands()->ShowBroadcast(2, 10);
    EXPECT_EQ(View()->GetCamera(), Cam(2));
    EXPECT_FALSE(slider->isVisible());
    Commands()->ShowBroadcast(1, 40);
    EXPECT_TRUE(View()->Pose().tracking);
    EXPECT_NEAR(View()->CarLongitude(), 40, 1e-9);
    // A fixed camera on air shows the car where it is: TV1 1 looks east along the
    // straight, the car 40 m on and 10 m to its left.
    Commands()->ShowBroadcast(0, 60);
    {
        const QImage picture = Picture();
        const Kelto::Vize::ViewProjection view(View()->Pose(), picture.width(), picture.height());
        double x = 0, y = 0;
        ASSERT_TRUE(view.Project(Kelto::Vize::CarPoint(*View()->GetTrack(), 60), x, y));
        ASSERT_TRUE(QRectF(picture.rect()).contains(x, y));
        EXPECT_EQ(picture.pixelColor(int(x), int(y)).rgb(), Vistrel::CarColour().rgb());
    }
    Commands()->EndBroadcast();
    EXPECT_TRUE(View()->GetCamera());
    EXPECT_EQ(View()->GetCamera()->GetLongitude(), 100.0f);
    EXPECT_TRUE(slider->isVisible());
}

TEST_F(CameraViewDock, DragTurnsAFixedCameraAsOneStep)
{
    OpenStadium();
    Click(Tree()->CameraItem(0));
    const auto before = TrackWords(0);
    const float pitch = Cam(0)->GetPitch();
    const int steps = Stack()->index();
    const QPointF centre(View()->width() / 2.0, View()->height() / 2.0);
    // To the right and up: the scene follows the mouse, the camera turns left (yaw +)
    // and looks down (pitch +).
    Drag(centre, centre + QPointF(60, -20));
    EXPECT_EQ(Stack()->index(), steps + 1);
    EXPECT_EQ(Stack()->undoText().toStdString(), "Turn Camera");
    EXPECT_GT(Cam(0)->GetYaw(), 0.05f);
    EXPECT_GT(Cam(0)->GetPitch(), pitch);
    EXPECT_NEAR(View()->Pose().yaw, Cam(0)->GetYaw(), 1e-6);
    EXPECT_NEAR(Field("editYaw")->text().toDouble(), Kelto::Util::RadToDeg(Cam(0)->GetYaw()), 1e-3);
    Stack()->undo();
    EXPECT_EQ(TrackWords(0), before) << "undo restores every bit";

    // A field without a number refuses the drag, as every command; so does a
    // read-only document.
    Type(Field("editX"), QStringLiteral("x"));
    Drag(centre, centre + QPointF(60, 0));
    EXPECT_EQ(Stack()->index(), steps);
    EXPECT_FALSE(prompts.messages.isEmpty());
    Type(Field("editX"), QStringLiteral("20"));
    prompts.messages.clear();
    Doc()->SetLock(nullptr, QStringLiteral("held by another editor"));
    Drag(centre, centre + QPointF(60, 0));
    EXPECT_EQ(Stack()->index(), steps);
    EXPECT_EQ(TrackWords(0), before);
    EXPECT_FALSE(prompts.messages.isEmpty());
    EXPECT_NEAR(View()->Pose().yaw, 0, 1e-9) << "the view goes back to the camera as it is";

    // A tracking camera is not turned by hand.
    Click(Tree()->CameraItem(1));
    const auto tracking = TrackWords(1);
    Drag(centre, centre + QPointF(60, 0));
    EXPECT_EQ(TrackWords(1), tracking);
}

TEST_F(CameraViewDock, SaysInOneLineWhyThereIsNoPicture)
{
    Bytes damaged = Stadium.bytes;
    damaged.resize(Stadium.layout.sections + 20); // the section records cut short
    const struct
    {
        const char* name;
        Bytes trk;
        const char* says;
    } cases[] = {{"missing", {}, "File not found"}, {"damaged", damaged, "GPL trk file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWithTrack(c.trk, {FixedAt(20), TrackingAt(100)});
        EXPECT_FALSE(View()->GetTrack());
        const QString message = Commands()->Message();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_TRUE(message.contains("monza.trk")) << message.toStdString();
        EXPECT_FALSE(message.contains('\n'));
        EXPECT_TRUE(Frame()->findChild<QLabel*>("cameraViewMessage")->isVisible());
        Click(Tree()->CameraItem(0));
        EXPECT_FALSE(View()->Pose().valid);
        EXPECT_FALSE(Picture().isNull());
        // The editor works as before.
        EditField(1, "editX", QStringLiteral("120"));
        EXPECT_EQ(Cam(1)->GetLongitude(), 120.0f);
        Exit();
    }
}

// Saved into another track's folder: the camera view, the track map and Play Lap read
// that track, not the one of the folder the file was opened from.
TEST_F(CameraViewDock, SavedIntoAnotherTracksFolderBothViewsReadThatTrack)
{
    OpenStadium();
    Action("actionViewTrackMap")->trigger();
    QCoreApplication::processEvents();
    Vistrel::TrackMapView* map = Frame()->GetTrackMapCommands()->GetView();
    const double first = 400 + 2 * TrkWriter::Pi * 50;
    ASSERT_TRUE(View()->GetTrack() && map->GetTrack());
    EXPECT_NEAR(View()->GetTrack()->LapLength(), first, 0.01);
    EXPECT_NEAR(map->GetTrack()->LapLength(), first, 0.01);

    const std::string imola = MakeTrack("imola",
                                        {{"imola.trk", TrkWriter::Build(TrkWriter::Stadium(300, 60)).bytes}});
    prompts.savePaths = {Q(imola + "/imola.cam")};
    Action("actionSaveAs")->trigger();
    ASSERT_EQ(ShownTitle(), "imola.cam - Vistrel");
    const double second = 600 + 2 * TrkWriter::Pi * 60;
    ASSERT_TRUE(View()->GetTrack() && map->GetTrack());
    EXPECT_NEAR(View()->GetTrack()->LapLength(), second, 0.01);
    EXPECT_NEAR(map->GetTrack()->LapLength(), second, 0.01);
    EXPECT_NEAR(Frame()->GetPlayLap()->LapLength(), second, 0.01) << "Play Lap's lap too";
}

// The images of a PDF file, as pdfimages lists them (the Linux build machine's poppler).
int PdfImageCount(const std::string& path)
{
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Q(path)});
    if (!list.waitForFinished(30000) || list.exitCode() != 0)
        return -1;
    // Two heading lines, then one line for each image.
    return int(QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size()) - 2;
}

TEST_F(CameraViewDock, TheCameraSheetHasAPictureOfEachCamerasView)
{
#ifdef _WIN32
    GTEST_SKIP() << "the sheet is read back with pdfimages, a program of the Linux build machine";
#endif
    OpenStadium();
    const std::string without = (dir.Path() / "without.pdf").string();
    const std::string with = (dir.Path() / "with.pdf").string();
    Vistrel::CameraSheet sheet(Doc()->GetCamFile(), QStringLiteral("monza"), QString());
    sheet.ExportPdf(without);
    sheet.SetTrack(View()->GetTrack());
    sheet.ExportPdf(with);
    const int plain = PdfImageCount(without);
    ASSERT_GE(plain, 0) << "pdfimages";
    // Three TV1 cameras and the pit-lane camera: a picture each.
    EXPECT_EQ(PdfImageCount(with) - plain, 4);
}

TEST_F(CameraViewDock, ExportsThePictureAsPng)
{
    OpenStadium();
    Click(Tree()->CameraItem(0));
    const std::string png = (dir.Path() / "view.png").string();
    prompts.imagePaths.push_back(Q(png));
    Trigger("actionExportCameraView");
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_TRUE(prompts.proposedImages.last().endsWith("monza-view.png"))
        << prompts.proposedImages.last().toStdString();
    const QImage image(Q(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), View()->Render(image.size()));
    // Where the track lies in the picture, the track's grey; beside it, grass.
    const Kelto::Vize::ViewProjection view(View()->Pose(), image.width(), image.height());
    auto colourAt = [&](double longitude, double latitude) {
        const Kelto::Vize::TrackPlace place = View()->GetTrack()->PlaceAt(longitude, latitude);
        double x = 0, y = 0;
        EXPECT_TRUE(view.Project({place.x, place.y, place.groundZ}, x, y));
        return image.pixelColor(int(x), int(y));
    };
    const QColor track = colourAt(60, 3);
    const QColor grass = colourAt(60, -20);
    EXPECT_LT(std::abs(track.red() - track.blue()), 12) << "asphalt";
    EXPECT_GT(grass.green() - grass.blue(), 40) << "grass";
}

} // namespace
