// The coverage view: marks and bands against the cameras' values, clicks, the PNG export.

#include "Vistrel/CoverageView.h"

#include "support/TestSupport.h"
#include "vistrel/TrackCameras.h"

#include "Util/Exception.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Kelto::Vize::Camera;
using TestSupport::MakeCamFile;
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
