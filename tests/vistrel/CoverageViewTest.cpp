// The coverage view: marks and bands against the cameras' values, clicks, the picture
// kept between paints, the PNG export.

#include "Vistrel/CoverageView.h"

#include "support/TestSupport.h"
#include "vistrel/ShownPicture.h"
#include "vistrel/TrackCameras.h"

#include "Util/Exception.h"

#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using Kelto::Vize::Camera;
using TestSupport::MakeCamFile;
using TestSupport::PaintRecorder;
using Vistrel::CoverageView;

namespace {

constexpr double Tolerance = 1e-6;

// The view at a fixed size, showing the file.
struct ViewFixture
{
    explicit ViewFixture(std::shared_ptr<Kelto::Vize::GPLCamFile> camFile)
        : file(std::move(camFile))
    {
        view.resize(640, 120);
        view.SetCamFile(file);
    }

    double X(double longitude) const { return view.XOfLongitude(longitude); }

    std::shared_ptr<Kelto::Vize::GPLCamFile> file;
    CoverageView view;
};

} // namespace

TEST(CoverageView, MarksStandAtTheLongitudesInTheRowOfTheirGroup)
{
    // TV1 at 1000, 2000, 3000; TV2 at 1500; then the pit-lane camera (index 4).
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300},
                               {Camera::TV1, 2000, -300},
                               {Camera::TV2, 1500, -200},
                               {Camera::TV1, 3000, -300}}));
    const QRectF tv1 = f.view.RowRect(Camera::TV1);
    const QRectF tv2 = f.view.RowRect(Camera::TV2);
    ASSERT_FALSE(tv1.isEmpty());
    EXPECT_LE(tv1.bottom(), tv2.top());

    const struct
    {
        int index;
        double longitude;
        QRectF row;
    } cases[] = {{0, 1000, tv1}, {1, 2000, tv1}, {2, 1500, tv2}, {3, 3000, tv1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const QRectF mark = f.view.MarkRect(c.index);
        ASSERT_FALSE(mark.isEmpty());
        EXPECT_NEAR(mark.center().x(), f.X(c.longitude), Tolerance);
        EXPECT_TRUE(c.row.contains(mark)) << "the mark lies in its group's row";
        EXPECT_TRUE(f.view.rect().contains(mark.toAlignedRect()));
    }

    // One scale for both rows, linear in the longitude, spanning every value: the
    // smallest is the first switch longitude (700), the largest the last longitude.
    EXPECT_NEAR(f.X(2000) - f.X(1000), f.X(3000) - f.X(2000), Tolerance);
    EXPECT_LT(f.X(1000), f.X(1500));
    EXPECT_GT(f.X(700), tv1.left());
    EXPECT_LT(f.X(3000), tv1.right());

    // The pit-lane camera and indexes out of range have no mark.
    EXPECT_TRUE(f.view.MarkRect(4).isEmpty());
    EXPECT_TRUE(f.view.MarkRect(5).isEmpty());
    EXPECT_TRUE(f.view.MarkRect(-1).isEmpty());
    EXPECT_TRUE(f.view.BandRects(4).isEmpty());
}

TEST(CoverageView, BandsRunFromEachSwitchLongitudeToTheNext)
{
    // Switch longitudes of TV1: 700, 1700, 2700. TV2 holds one camera, switch 1300.
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300},
                               {Camera::TV1, 2000, -300},
                               {Camera::TV2, 1500, -200},
                               {Camera::TV1, 3000, -300}}));
    const QRectF tv1 = f.view.RowRect(Camera::TV1);

    const QVector<QRectF> first = f.view.BandRects(0);
    ASSERT_EQ(first.size(), 1);
    EXPECT_NEAR(first[0].left(), f.X(700), Tolerance);
    EXPECT_NEAR(first[0].right(), f.X(1700), Tolerance);
    EXPECT_TRUE(tv1.contains(first[0]));

    const QVector<QRectF> second = f.view.BandRects(1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NEAR(second[0].left(), f.X(1700), Tolerance);
    EXPECT_NEAR(second[0].right(), f.X(2700), Tolerance);

    // The last camera of the group covers the rest of the lap and the lap's start
    // up to the first camera's switch longitude.
    const QVector<QRectF> last = f.view.BandRects(3);
    ASSERT_EQ(last.size(), 2);
    EXPECT_NEAR(last[0].left(), f.X(2700), Tolerance);
    EXPECT_NEAR(last[0].right(), tv1.right(), Tolerance);
    EXPECT_NEAR(last[1].right(), f.X(700), Tolerance);
    EXPECT_LT(last[1].left(), f.X(700));
    EXPECT_GT(last[1].left(), tv1.left()) << "the label column is left free";

    // A group's only camera covers its whole row: the two pieces meet at its switch.
    const QVector<QRectF> only = f.view.BandRects(2);
    ASSERT_EQ(only.size(), 2);
    EXPECT_NEAR(only[0].left(), f.X(1300), Tolerance);
    EXPECT_NEAR(only[1].right(), f.X(1300), Tolerance);
    EXPECT_NEAR(only[1].left(), last[1].left(), Tolerance);
    EXPECT_TRUE(f.view.RowRect(Camera::TV2).contains(only[0]));

    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(f.view.IsBandReversed(i)) << i;
}

TEST(CoverageView, OverlappingMarksDrawnAsOneGiveTheSamePicture)
{
    // Thousands of cameras in a row of a few hundred pixels, in no order of longitude,
    // some values not finite, one camera selected; sizes that put the marks' edges on
    // fractions of a pixel.
    auto file = std::make_shared<Kelto::Vize::GPLCamFile>();
    uint32_t state = 12345;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (uint32_t i = 0; i < 3000; ++i) {
        file->InsertCamera(next() % 3 ? Camera::TV1 : Camera::TV2, i);
        const double longitude = next() % 211 == 0 ? std::nan("") : double(next() % 200000) / 9.7;
        file->GetCamera(i)->SetTrackPosition(longitude, 5, 8, -double(next() % 60));
    }
    // And a sparse file, where few marks meet.
    auto sparse = MakeCamFile({{Camera::TV1, 1000, -300},
                               {Camera::TV1, 1003, -300},
                               {Camera::TV1, 1900, 0},
                               {Camera::TV2, 1500, -200},
                               {Camera::TV2, 1501.5, -20}});
    for (const auto& shown : {std::shared_ptr<Kelto::Vize::GPLCamFile>(file), sparse}) {
        CoverageView view;
        view.SetCamFile(shown);
        view.SetSelectedCamera(1);
        for (const QSize& size : {QSize(640, 120), QSize(173, 71), QSize(1901, 243)}) {
            view.SetMergesMarks(true);
            const QImage merged = view.Render(size);
            view.SetMergesMarks(false);
            EXPECT_EQ(merged, view.Render(size)) << size.width() << "x" << size.height();
        }
    }
}

// A row crowded as a file of thousands of cameras in the order of their longitudes
// crowds it: a dozen bands on each pixel, one after another, a few with switches that go
// back (reversed bands over the others).
std::shared_ptr<Kelto::Vize::GPLCamFile> CrowdedFile(uint32_t count)
{
    auto file = std::make_shared<Kelto::Vize::GPLCamFile>();
    for (uint32_t i = 0; i < count; ++i) {
        file->InsertCamera(i % 4 == 3 ? Camera::TV2 : Camera::TV1, i);
        const double longitude = 2.0 * i;
        const double offset = i % 97 == 0 ? 60.0 : -1.0;
        file->GetCamera(i)->SetTrackPosition(longitude, 5, 8, offset);
    }
    return file;
}

// The largest difference of two pictures in any channel of any pixel; -1 for sizes that differ.
int LargestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage one = a.convertToFormat(QImage::Format_ARGB32);
    const QImage two = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb p = one.pixel(x, y);
            const QRgb q = two.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

TEST(CoverageView, BandsOnTheSamePixelsDrawnAsOneGiveTheColourTheyMake)
{
    const std::shared_ptr<Kelto::Vize::GPLCamFile> file = CrowdedFile(6000);
    for (const QSize& size : {QSize(640, 120), QSize(173, 71), QSize(1901, 243)}) {
        CoverageView view;
        view.SetCamFile(file);
        view.SetSelectedCamera(40);
        view.SetMergesBandRuns(false);
        const QImage each = view.Render(size);
        view.SetMergesBandRuns(true);
        const QImage runs = view.Render(size);
        EXPECT_LE(LargestDifference(each, runs), 2) << size.width() << "x" << size.height();
        EXPECT_GE(LargestDifference(each, runs), 0);
    }
}

TEST(CoverageView, SwitchLongitudesThatGoBackShowAReversedBand)
{
    // Switch longitudes 1700 then 700: the first band runs backwards.
    ViewFixture f(MakeCamFile({{Camera::TV1, 2000, -300}, {Camera::TV1, 1000, -300}}));
    EXPECT_TRUE(f.view.IsBandReversed(0));
    EXPECT_FALSE(f.view.IsBandReversed(1));
    const QVector<QRectF> band = f.view.BandRects(0);
    ASSERT_EQ(band.size(), 1);
    EXPECT_NEAR(band[0].left(), f.X(700), Tolerance);
    EXPECT_NEAR(band[0].right(), f.X(1700), Tolerance);
}

TEST(CoverageView, ValuesThatAreNotFiniteGetNoMarkOrBandAndLeaveTheScaleAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300},
                               {Camera::TV1, nan, 0},
                               {Camera::TV1, 2000, inf},
                               {Camera::TV1, 3000, -300}}));
    EXPECT_TRUE(f.view.MarkRect(1).isEmpty());
    EXPECT_TRUE(f.view.BandRects(1).isEmpty());
    EXPECT_FALSE(f.view.MarkRect(2).isEmpty());
    EXPECT_TRUE(f.view.BandRects(2).isEmpty());
    EXPECT_TRUE(f.view.BandRects(0).isEmpty()) << "its band ends at a switch that is not finite";
    for (int i : {0, 2, 3}) {
        const QRectF mark = f.view.MarkRect(i);
        EXPECT_TRUE(std::isfinite(mark.center().x())) << i;
        EXPECT_TRUE(f.view.RowRect(Camera::TV1).contains(mark)) << i;
    }

    // A file without any finite value has no scale and no marks.
    ViewFixture empty(MakeCamFile({{Camera::TV1, nan, nan}}));
    EXPECT_TRUE(std::isnan(empty.X(0)));
    EXPECT_TRUE(empty.view.MarkRect(0).isEmpty());
    EXPECT_EQ(empty.view.CameraAt(empty.view.rect().center()), -1);
}

TEST(CoverageView, GeometryFollowsChangesToTheFile)
{
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300}, {Camera::TV1, 2000, -300}}));
    f.file->GetCamera(1)->SetTrackPosition(2500, 5, 8, -300);
    EXPECT_NEAR(f.view.MarkRect(1).center().x(), f.X(2500), Tolerance);
    EXPECT_NEAR(f.view.BandRects(0)[0].right(), f.X(2200), Tolerance);

    f.file->InsertCamera(Camera::TV2, 2);
    f.file->GetCamera(2)->SetTrackPosition(1800, 5, 8, 0);
    EXPECT_TRUE(f.view.RowRect(Camera::TV2).contains(f.view.MarkRect(2)));
    EXPECT_TRUE(f.view.MarkRect(3).isEmpty()) << "the pit-lane camera moved to index 3";

    f.file->DeleteCamera(0);
    EXPECT_NEAR(f.view.MarkRect(0).center().x(), f.X(2500), Tolerance);

    f.view.SetCamFile(nullptr);
    EXPECT_TRUE(f.view.MarkRect(0).isEmpty());
    EXPECT_EQ(f.view.CameraAt(QPointF(320, 30)), -1);
}

TEST(CoverageView, ClickingAMarkOrBandReportsItsCamera)
{
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300},
                               {Camera::TV1, 2000, -300},
                               {Camera::TV2, 1500, -200},
                               {Camera::TV1, 2000, -100}}));
    QSignalSpy clicked(&f.view, &CoverageView::cameraClicked);

    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.view.MarkRect(0).center().toPoint());
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.view.MarkRect(2).center().toPoint());
    // Cameras 1 and 3 share a longitude: the one drawn on top (the later) is hit.
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.view.MarkRect(1).center().toPoint());
    // A band away from any mark: TV1's first band runs from 700 to 1700.
    const QRectF band = f.view.BandRects(0)[0];
    const QPoint inBand(int(f.X(1400)), int(band.bottom() - 2));
    ASSERT_TRUE(f.view.MarkRect(0).toAlignedRect().right() < inBand.x());
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, inBand);
    // The label column, and a right click on a mark, report nothing.
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, QPoint(5, int(f.view.RowRect(Camera::TV1).center().y())));
    QTest::mouseClick(&f.view, Qt::RightButton, {}, f.view.MarkRect(0).center().toPoint());

    ASSERT_EQ(clicked.count(), 4);
    EXPECT_EQ(clicked[0][0].toInt(), 0);
    EXPECT_EQ(clicked[1][0].toInt(), 2);
    EXPECT_EQ(clicked[2][0].toInt(), 3);
    EXPECT_EQ(clicked[3][0].toInt(), 0);
}

TEST(CoverageView, TheSelectedCameraIsDrawnHighlighted)
{
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300}, {Camera::TV1, 2000, -300}}));
    const QImage plain = f.view.Render();
    f.view.SetSelectedCamera(1);
    EXPECT_EQ(f.view.GetSelectedCamera(), 1);
    const QImage selected = f.view.Render();
    EXPECT_NE(plain, selected);
    // Only the selected camera's mark and band change.
    const QRect changed = f.view.MarkRect(1)
                              .united(f.view.BandRects(1)[0])
                              .united(f.view.BandRects(1)[1])
                              .toAlignedRect()
                              .adjusted(-2, -2, 2, 2);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (!changed.contains(x, y)) {
                ASSERT_EQ(plain.pixel(x, y), selected.pixel(x, y)) << x << "," << y;
            }
        }
    }
    f.view.SetSelectedCamera(-1);
    EXPECT_EQ(f.view.Render(), plain);
}

// Every selected camera is outlined: its mark in the highlight colour, the others' in the
// text colour; the current one is drawn as the others.
TEST(CoverageView, EverySelectedCameraIsDrawnHighlighted)
{
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300},
                               {Camera::TV1, 2000, -300},
                               {Camera::TV1, 3000, -300},
                               {Camera::TV2, 1500, -300},
                               {Camera::TV2, 2500, -300}}));
    const QRgb highlight = f.view.palette().color(QPalette::Highlight).rgb();
    const struct
    {
        std::vector<int> selected;
        int current;
        int expectedCurrent;
    } cases[] = {
        {{}, -1, -1},    {{1}, 1, 1},
        {{0, 2}, 2, 2},  {{2, 0, 1}, 7, 0}, // a current outside the selection: the first
        {{3, 4}, -1, 3},
    };
    for (const auto& c : cases) {
        f.view.SetSelectedCameras(c.selected, c.current);
        EXPECT_EQ(f.view.GetSelectedCamera(), c.expectedCurrent);
        const QImage image = f.view.Render();
        for (int i = 0; i < 5; ++i) {
            const bool selected = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
            const QPoint centre = f.view.MarkRect(i).center().toPoint();
            EXPECT_EQ(image.pixel(centre) == highlight, selected) << "camera " << i;
        }
    }
    // One camera alone is drawn as the single selection draws it.
    f.view.SetSelectedCameras({1}, 1);
    const QImage several = f.view.Render();
    f.view.SetSelectedCamera(1);
    EXPECT_EQ(f.view.Render(), several);
}

// The picture on screen after changes told camera by camera: as a whole drawing of the
// file as it then stands (colours and selection included), and only the part that a
// change touched painted again while the scale stays.
TEST(CoverageView, ThePictureFollowsEachChangeAsAWholeDrawingWould)
{
    // TV1 at 1000, 2000, ..., 8000, TV2 at 1500, ..., 6500, then the pit lane.
    std::shared_ptr<Kelto::Vize::GPLCamFile> file = MakeCamFile({});
    for (int i = 0; i < 8; ++i) {
        file->InsertCamera(Camera::TV1, uint32_t(i));
        file->GetCamera(uint32_t(i))->SetTrackPosition(1000.0 * (i + 1), 5, 8, -300);
    }
    for (int i = 0; i < 6; ++i) {
        file->InsertCamera(Camera::TV2, uint32_t(8 + i));
        file->GetCamera(uint32_t(8 + i))->SetTrackPosition(1000.0 * (i + 1) + 500, 5, 8, -200);
    }
    CoverageView view;
    view.resize(640, 120);
    view.SetCamFile(file);
    view.SetSelectedCamera(3);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    auto area = [](const QRegion& region) {
        int total = 0;
        for (const QRect& rect : region)
            total += rect.width() * rect.height();
        return total;
    };

    // SelectSeveral: the cameras index, index + 2 and index + 4, the current index + 2.
    enum Kind { Insert, Remove, Change, Select, SelectSeveral };
    const struct
    {
        const char* step;
        Kind kind;
        int index;
        Camera::Type type; // Insert
        double longitude;  // Insert, Change
        double offset;     // Insert, Change: the switch longitude's offset
        bool wholeScale;   // the scale changes: everything is painted again
    } steps[] = {
        {"a TV1 camera in the middle", Insert, 4, Camera::TV1, 4500, -300, false},
        {"a TV1 camera before the selected one", Insert, 1, Camera::TV1, 1500, -300, false},
        {"the first TV1 camera: the last one's second piece follows", Insert, 0, Camera::TV1, 900, -100,
         false},
        {"after the last TV1 camera", Insert, 11, Camera::TV1, 7950, -100, false},
        {"a TV1 camera in the middle taken out", Remove, 4, Camera::TV1, 0, 0, false},
        {"the first TV1 camera taken out", Remove, 0, Camera::TV1, 0, 0, false},
        {"the last TV1 camera taken out", Remove, 9, Camera::TV1, 0, 0, false},
        {"a switch beyond the next one's: a reversed band", Change, 2, Camera::TV1, 3100, 900, false},
        {"a value that is not finite", Change, 5, Camera::TV1, std::numeric_limits<double>::quiet_NaN(), -300,
         false},
        {"selection on a TV2 camera", Select, 10, Camera::TV1, 0, 0, false},
        {"three TV1 cameras selected", SelectSeveral, 1, Camera::TV1, 0, 0, false},
        {"a camera inserted among the selected ones", Insert, 2, Camera::TV1, 2900, -300, false},
        {"a selected camera taken out", Remove, 1, Camera::TV1, 0, 0, false},
        {"one camera selected again", Select, 10, Camera::TV1, 0, 0, false},
        {"a TV2 camera first in its group", Insert, 9, Camera::TV2, 1200, -100, false},
        {"the first TV2 camera's switch: the last TV2 camera's second piece follows", Change, 9, Camera::TV2,
         1200, -50, false},
        {"a value beyond the scale", Change, 0, Camera::TV1, 12000, -300, true},
        {"back inside it", Change, 0, Camera::TV1, 1000, -300, true},
        {"the camera holding the scale's end taken out", Remove, 0, Camera::TV1, 0, 0, true},
        {"after the last TV2 camera, before the pit lane's", Insert, 15, Camera::TV2, 6800, -100, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        QCoreApplication::processEvents();
        PaintRecorder recorder;
        view.installEventFilter(&recorder);
        switch (step.kind) {
        case Insert:
            file->InsertCamera(step.type, uint32_t(step.index));
            file->GetCamera(uint32_t(step.index))->SetTrackPosition(step.longitude, 5, 8, step.offset);
            view.CameraInserted(step.index);
            break;
        case Remove:
            file->DeleteCamera(uint32_t(step.index));
            view.CameraRemoved(step.index);
            break;
        case Change:
            file->GetCamera(uint32_t(step.index))->SetTrackPosition(step.longitude, 5, 8, step.offset);
            view.CameraChanged(step.index);
            break;
        case Select:
            view.SetSelectedCamera(step.index);
            break;
        case SelectSeveral:
            view.SetSelectedCameras({step.index + 4, step.index, step.index + 2}, step.index + 2);
            EXPECT_EQ(view.GetSelectedCameras(),
                      (std::vector<int>{step.index, step.index + 2, step.index + 4}));
            EXPECT_EQ(view.GetSelectedCamera(), step.index + 2);
            break;
        }
        QCoreApplication::processEvents();
        view.removeEventFilter(&recorder);

        EXPECT_FALSE(recorder.painted.isEmpty());
        const int whole = view.width() * view.height();
        if (step.wholeScale)
            EXPECT_EQ(area(recorder.painted), whole);
        else
            EXPECT_LT(area(recorder.painted), whole / 2) << "painted again by parts";
        EXPECT_EQ(TestSupport::ShownAgainstWholeDrawing(view), "");
    }
}

TEST(CoverageView, ACrowdedPictureFollowsEachChangeAsAWholeDrawingWould)
{
    // Bands drawn as one where they stand on the same pixels: after each change the
    // pixels drawn again by parts are those of the whole drawing.
    std::shared_ptr<Kelto::Vize::GPLCamFile> file = CrowdedFile(6000);
    CoverageView view;
    view.resize(640, 120);
    view.SetCamFile(file);
    view.SetSelectedCamera(1000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(TestSupport::ShownAgainstWholeDrawing(view), "");

    const struct
    {
        const char* step;
        int insert; // a TV1 camera inserted here, else -1
        int remove; // the camera taken out, else -1
        int change; // the camera given longitude and offset, else -1
        int select; // the camera selected, else -1
        double longitude;
        double offset;
    } steps[] = {
        {"a camera inserted far ahead of the one before it: a long reversed band", 1001, -1, -1, -1, 2400,
         -1},
        {"selected", -1, -1, -1, 1001, 0, 0},
        {"taken out again", -1, 1001, -1, -1, 0, 0},
        {"a switch moved back over a dozen others", -1, -1, 2000, -1, 4000, -30},
        {"and forward again", -1, -1, 2000, -1, 4000, -1},
        {"a camera among them inserted", 3001, -1, -1, -1, 6001, -1},
        {"selected there", -1, -1, -1, 3001, 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (step.insert >= 0) {
            file->InsertCamera(Camera::TV1, uint32_t(step.insert));
            file->GetCamera(uint32_t(step.insert))->SetTrackPosition(step.longitude, 5, 8, step.offset);
            view.CameraInserted(step.insert);
        } else if (step.remove >= 0) {
            file->DeleteCamera(uint32_t(step.remove));
            view.CameraRemoved(step.remove);
        } else if (step.change >= 0) {
            file->GetCamera(uint32_t(step.change))->SetTrackPosition(step.longitude, 5, 8, step.offset);
            view.CameraChanged(step.change);
        } else {
            view.SetSelectedCamera(step.select);
        }
        PaintRecorder recorder;
        view.installEventFilter(&recorder);
        QCoreApplication::processEvents();
        view.removeEventFilter(&recorder);
        EXPECT_LT(recorder.Area(), view.width() * view.height() / 2) << "painted again by parts";
        EXPECT_EQ(TestSupport::ShownAgainstWholeDrawing(view), "");
    }
}

TEST(CoverageView, ExportWritesThePictureAsPng)
{
    TestSupport::TempDir dir;
    ViewFixture f(MakeCamFile({{Camera::TV1, 1000, -300}, {Camera::TV2, 2000, -300}}));
    const std::string path = dir / "coverage.png";
    TestSupport::WriteText(path, "an older file");

    f.view.ExportPng(path);
    QImage written;
    ASSERT_TRUE(written.load(QString::fromStdString(path), "PNG"));
    EXPECT_EQ(written.size(), f.view.size());
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32),
              f.view.Render().convertToFormat(QImage::Format_ARGB32));

    // A path below a regular file cannot be written: the library's error names it.
    const std::string blocked = dir / "coverage.png/inside.png";
    try {
        f.view.ExportPng(blocked);
        FAIL() << "no exception";
    } catch (const Kelto::Util::Exception& error) {
        EXPECT_NE(error.GetText().find(blocked), std::string::npos) << error.GetText();
    }
    EXPECT_TRUE(written.load(QString::fromStdString(path), "PNG")) << "the earlier export is untouched";
}
