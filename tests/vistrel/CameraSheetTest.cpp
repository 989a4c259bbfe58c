// File > Export Camera Sheet... and File > Print...: the camera sheet as a PDF file,
// read back with pdftotext and pdftoppm (poppler-utils).

#include "vistrel/ShareFixture.h"

#include "support/TrkWriter.h"

#include "Vistrel/CameraSheet.h"
#include "Vistrel/TrackMapView.h"

#include "Vize/TrackFacets.h"

#include <QFile>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>

#include <cstdlib>
#include <filesystem>

using namespace EditorTest;

namespace {

// The text of a PDF file, pages separated by form feeds, laid out as on the page.
QString PdfText(const std::string& path)
{
    // The dash as output name makes pdftotext write to its standard output, so no text file has to
    // be cleaned up afterwards.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Q(path), QStringLiteral("-")});
    // The wait is limited to a minute. A program that cannot be started also ends here, because
    // waitForFinished then returns false.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // ADD_FAILURE records the failure and goes on, which a function with a return value needs,
        // as the ASSERT macros return nothing. Standard error tells why a run failed, errorString
        // why none took place.
        ADD_FAILURE() << "pdftotext (poppler-utils) failed on " << path << ": "
                      << process.readAllStandardError().toStdString() << process.errorString().toStdString();
        return QString();
    }
    // The fonts set "fi" and "fl" as ligatures; a reader sees the letters.
    return QString::fromUtf8(process.readAllStandardOutput())
        .replace(QChar(0xFB01), QLatin1String("fi"))
        .replace(QChar(0xFB02), QLatin1String("fl"));
}

// The words of each line that holds text.
QList<QStringList> WordLines(const QString& page)
{
    // Runs of spaces count as one separator, so the column widths of the laid-out text do not
    // matter. A form feed is no separator and would stick to the first word of the next page, so
    // text of several pages is split into pages before it comes here.
    QList<QStringList> lines;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!words.isEmpty())
            lines.append(words);
    }
    return lines;
}

// The first page of a PDF file as an image, a pixel for each point.
QImage FirstPage(const std::string& path, const std::string& prefix)
{
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                   QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                   QStringLiteral("-png"), Q(path), Q(prefix)});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm (poppler-utils) failed on " << path << ": "
                      << process.readAllStandardError().toStdString() << process.errorString().toStdString();
        return QImage();
    }
    return QImage(Q(prefix + ".png")).convertToFormat(QImage::Format_RGB32);
}

// Where the map's track surface lies in an image: the bounding box of every block of
// 3 x 3 pixels in the surface's grey (text's antialiased edges make no such block).
QRect SurfaceBounds(const QImage& image)
{
    auto surface = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - 190) <= 6 && std::abs(c.green() - 190) <= 6
            && std::abs(c.blue() - 190) <= 6;
    };
    QRect bounds;
    for (int y = 0; y + 2 < image.height(); ++y) {
        for (int x = 0; x + 2 < image.width(); ++x) {
            bool block = true;
            for (int k = 0; k < 9 && block; ++k)
                block = surface(x + k % 3, y + k / 3);
            if (block)
                bounds |= QRect(x, y, 3, 3);
        }
    }
    return bounds;
}

// The whole line has to match, word for word and in order; one word more or less on the line makes
// it false.
bool HasLine(const QString& page, const QStringList& words)
{
    return WordLines(page).contains(words);
}

// Thirteen columns, several with headings of two words. A track camera's row has 14 words, because
// its first cell is two ("TV1", "1"); the pit lane's row has 13.
const QStringList HeadingWords = {"Camera", "Longitude", "Switch", "Longitude", "Latitude", "Altitude",
                                  "Mode",   "Start",     "Zoom",   "Mid",       "Zoom",     "End",
                                  "Zoom",   "Yaw",       "(°)",    "Pitch",     "(°)",      "Roll",
                                  "(°)",    "FoV",       "(°)"};

// Runs the export and print commands against the share object's prepared answers, and reads the
// results back as text.
class CameraSheetExport : public ShareFixture
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        // GTEST_SKIP returns from SetUp at once, and the test body is then not run.
        GTEST_SKIP() << "the sheet is read back with pdftotext, a program of the Linux build machine; "
                        "the Linux run checks the same drawing code";
#endif
        ShareFixture::SetUp();
    }

    // Exports the sheet through the File menu into the test's folder.
    std::string Export(const std::string& name = "sheet.pdf")
    {
        // The path is queued as the answer of the file dialog before the action runs. The check on
        // messages is an EXPECT, since an ASSERT cannot be used in a function that returns a
        // value.
        const std::string path = dir / name;
        share.sheetPaths = {Q(path)};
        Trigger("actionExportSheet");
        EXPECT_TRUE(share.messages.isEmpty()) << share.messages.join("|").toStdString();
        return path;
    }
};

} // namespace

TEST_F(CameraSheetExport, HoldsTheTrackTheCoverageAndEveryCamerasValues)
{
    // The angles are in radians here and in degrees on the sheet: yaw 1.5707964 becomes 90, pitch
    // 0.1 becomes 5.72958 and the field of vision 1.3612566 becomes 77.9943.
    TrackRecord fixed = Track(1500, 50);
    fixed.mode = 1;
    fixed.yaw = 1.5707964f;
    fixed.pitch = 0.1f;
    fixed.fieldOfVision1 = 1.3612566f;
    PitRecord pit;
    pit.x = 10;
    pit.y = 20;
    pit.z = 30;
    const std::string cameras = OpenTrack({Track(1000), Track(1234.5678f)}, {fixed}, pit);
    // The sheet shows what the form holds, committed first.
    Click(Tree()->CameraItem(0));
    Type(Field("editY"), "6.5");

    const std::string path = Export();
    // The proposed name is the track's name with "-cameras.pdf", in the folder of the track.
    EXPECT_EQ(share.proposedSheets, QStringList{Q(dir / "monza/monza-cameras.pdf")});
    const QString text = PdfText(path);
    // Nothing is copied unless the variable is set. QFile::copy does not overwrite, so a picture
    // already there stays.
    if (const char* keep = std::getenv("VISTREL_KEEP_SHEET")) // the README's picture
        QFile::copy(Q(path), QString::fromLocal8Bit(keep));
    // pdftotext ends each page with a form feed, so the empty piece after the last one has to be
    // dropped for the count to be right.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 1) << text.toStdString();

    EXPECT_TRUE(HasLine(text, {"monza"})) << text.toStdString();
    EXPECT_TRUE(HasLine(text, {"Camera", "file:", Q(cameras)})) << text.toStdString();
    EXPECT_TRUE(HasLine(text, {"2", "TV1", "cameras,", "1", "TV2", "camera,", "1", "pit-lane", "camera"}));
    EXPECT_TRUE(text.contains("TV1 (2)")) << "the coverage strips";
    EXPECT_TRUE(text.contains("TV2 (1)")) << "the coverage strips";
    EXPECT_TRUE(HasLine(text, HeadingWords)) << text.toStdString();
    // The second number is the switch longitude as an absolute value, 1000 - 300 = 700. A tracking
    // camera has dashes in the four angle columns.
    EXPECT_TRUE(HasLine(
        text, {"TV1", "1", "1000", "700", "6.5", "8", "Tracking", "0.1", "0.3", "0.07", "-", "-", "-", "-"}))
        << text.toStdString();
    // Six significant digits: 1234.5678 is shown as 1234.57, and 1234.5678 - 300 as 934.568.
    EXPECT_TRUE(HasLine(text, {"TV1", "2", "1234.57", "934.568", "5", "8", "Tracking", "0.1", "0.3", "0.07",
                               "-", "-", "-", "-"}));
    // The fixed camera has dashes for the zooms instead, and its switch longitude lies ahead of
    // it: 1500 + 50 = 1550.
    EXPECT_TRUE(HasLine(text, {"TV2", "1", "1500", "1550", "5", "8", "Fixed", "-", "-", "-", "90", "5.72958",
                               "0", "77.9943"}));
    // The pit-lane camera has no number and no switch longitude, so a dash stands between its 10
    // and 20.
    EXPECT_TRUE(
        HasLine(text, {"Pitlane", "10", "-", "20", "30", "Fixed", "-", "-", "-", "0", "0", "0", "0"}));
    EXPECT_TRUE(HasLine(text, {"monza", "-", "Page", "1", "of", "1"}));
    EXPECT_FALSE(text.contains("1234,57")) << "a decimal point whatever the locale";
    // Only read: the document is as it was, apart from the committed typing.
    EXPECT_EQ(Stack()->count(), 1);
}

TEST_F(CameraSheetExport, ALongTableRunsOverPagesEachWithTheHeadingRow)
{
    // Longitudes 100, 200 and so on up to 15000, which gives rows that can be told apart on the
    // first and the last page.
    std::vector<TrackRecord> many;
    for (int i = 0; i < 150; ++i)
        many.push_back(Track(100.0f * float(i + 1)));
    OpenTrack(many, {Track(50)});

    const QString text = PdfText(Export());
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Only a lower bound is set for the pages; the footers are then checked against the number
    // really found.
    ASSERT_GE(pages.size(), 4) << text.toStdString();
    int rows = 0;
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(HasLine(pages[p], HeadingWords)) << "page " << p + 1;
        EXPECT_TRUE(HasLine(
            pages[p], {"monza", "-", "Page", QString::number(p + 1), "of", QString::number(pages.size())}))
            << "page " << p + 1;
        // A row needs more than two words, so a strip label such as "TV1 (150)" alone on its line
        // is not counted as a camera.
        for (const QStringList& line : WordLines(pages[p]))
            rows += line.size() > 2 && (line[0] == "TV1" || line[0] == "TV2" || line[0] == "Pitlane") ? 1 : 0;
    }
    // Every camera once, in order, the last ones on the last page.
    EXPECT_EQ(rows, 152);
    // 150 TV1 cameras, one TV2 camera and the pit lane make the 152 rows. The switch longitudes
    // are again 300 less: 100 gives -200, 15000 gives 14700 and 50 gives -250.
    EXPECT_TRUE(HasLine(pages.first(), {"TV1", "1", "100", "-200", "5", "8", "Tracking", "0.1", "0.3", "0.07",
                                        "-", "-", "-", "-"}));
    EXPECT_TRUE(HasLine(pages.last(), {"TV1", "150", "15000", "14700", "5", "8", "Tracking", "0.1", "0.3",
                                       "0.07", "-", "-", "-", "-"}));
    EXPECT_TRUE(HasLine(pages.last(), {"TV2", "1", "50", "-250", "5", "8", "Tracking", "0.1", "0.3", "0.07",
                                       "-", "-", "-", "-"}));
    // The sheet built directly from the camera file has to hold as many rows as were counted in
    // the printed text.
    const Vistrel::CameraSheet sheet(Doc()->GetCamFile(), "monza", QString());
    EXPECT_EQ(sheet.Rows().size(), 152);
}

// A sheet that cannot be written leaves what was there; one that can replaces it whole.
TEST_F(CameraSheetExport, AFailedExportLeavesNothingHalfWritten)
{
    OpenTrack({Track(1000)});
    // A folder already has the name of the sheet, so no file can take its place.
    const std::string folder = dir / "taken.pdf";
    std::filesystem::create_directory(folder);
    share.sheetPaths = {Q(folder)};
    Trigger("actionExportSheet");
    ASSERT_EQ(share.messages.size(), 1);
    EXPECT_TRUE(share.messages[0].contains(Q(folder))) << share.messages[0].toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // Here the parent of the sheet is a plain file, so the path cannot be created; its single byte
    // has to survive.
    const std::string inside = dir / "file/sheet.pdf";
    TestSupport::WriteFile(dir / "file", {'x'});
    share.sheetPaths = {Q(inside)};
    Trigger("actionExportSheet");
    EXPECT_EQ(share.messages.size(), 2);
    EXPECT_EQ(TestSupport::ReadFile(dir / "file"), Bytes{'x'});
    // The three entries are the track's folder, "taken.pdf" and "file"; a leftover of either
    // failed export would be a fourth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3)
        << "no temporary file left";

    // Export expects an empty message list, so the two refusals above have to be cleared first.
    share.messages.clear();
    TestSupport::WriteFile(dir / "old.pdf", {'o', 'l', 'd'});
    const QString text = PdfText(Export("old.pdf"));
    EXPECT_TRUE(HasLine(text, HeadingWords));

    // Cancel in the file dialog writes nothing.
    Trigger("actionExportSheet");
    // Two failed exports, "old.pdf" and the cancelled one: the dialog was shown each time, the
    // last time without a path queued.
    EXPECT_EQ(share.proposedSheets.size(), 4);
    EXPECT_TRUE(share.messages.isEmpty());
}

TEST_F(CameraSheetExport, PrintGoesThroughThePrintDialog)
{
    OpenTrack({Track(1000)}, {Track(2500)});
    QAction* print = Action("actionPrint");
    ASSERT_TRUE(print);
    // The printers are looked up as the File menu opens.
    auto* fileMenu = Frame()->findChild<QMenu*>("menuFile");
    ASSERT_TRUE(fileMenu);
    // The menu is not really opened here, so its signal is sent by hand to start the lookup.
    emit fileMenu->aboutToShow();
    // Machines with and without a printer both pass, each with the state of the action that
    // belongs to it.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        EXPECT_FALSE(print->isEnabled());
        EXPECT_EQ(print->toolTip(), "No printer is available; use Export Camera Sheet... for a PDF file.");
    } else {
        EXPECT_TRUE(print->isEnabled());
    }

    // The dialog answered: the chosen "printer" is a PDF file.
    const std::string path = dir / "printed.pdf";
    // The callback stands in for the user at the dialog. An ASSERT in it leaves only the callback,
    // not the test.
    share.onDialog = [&](QDialog& dialog) {
        auto* printDialog = qobject_cast<QPrintDialog*>(&dialog);
        ASSERT_TRUE(printDialog);
        EXPECT_EQ(printDialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        // With an output file name ending in .pdf, QPrinter writes a PDF file instead of using a
        // printer.
        printDialog->printer()->setOutputFileName(Q(path));
    };
    // Called directly, because triggering the action would do nothing where no printer exists and
    // it is disabled.
    Share()->OnPrint();
    EXPECT_EQ(share.dialogsShown, QStringList{"Print"});
    EXPECT_TRUE(share.messages.isEmpty()) << share.messages.join("|").toStdString();
    const QString text = PdfText(path);
    EXPECT_TRUE(HasLine(text, HeadingWords)) << text.toStdString();
    EXPECT_TRUE(HasLine(
        text, {"TV2", "1", "2500", "2200", "5", "8", "Tracking", "0.1", "0.3", "0.07", "-", "-", "-", "-"}))
        << text.toStdString();
}

// The first page shows the track map where the track file gives the plan: the surface
// fitted into the map's strip as the map fits it, each camera's marker in its colour
// where the map puts it. Without a track file the sheet has no map and is written as
// before.
TEST_F(CameraSheetExport, TheFirstPageShowsTheTrackMapWhenTheTrackFileIsThere)
{
    auto at = [](float longitude, float latitude, float switchOffset) {
        TrackRecord record = Track(longitude, switchOffset);
        record.latitude = latitude;
        return record;
    };
    const std::vector<TrackRecord> tv1 = {at(20, 0, -10), at(100, 5, -10), at(300, -3, -10)};
    const std::vector<TrackRecord> tv2 = {at(150, -9, -20)};
    const TrkWriter::Built stadium = TrkWriter::Build(TrkWriter::Stadium(200, 50));
    const std::string cameras = MakeTrack("monza",
                                          {{"monza.cam", CamBytes(tv1, tv2)}, {"monza.trk", stadium.bytes}})
                              + "/monza.cam";
    Start({Q(cameras)});
    const QImage page = FirstPage(Export(), dir / "page");
    ASSERT_FALSE(page.isNull());
    const QRect shown = SurfaceBounds(page);
    ASSERT_TRUE(shown.isValid()) << "no track surface on the first page";

    // The same map drawn by the map view, a widget of the sheet's map strip (the page's
    // width in points, 250 high), on the sheet's white.
    Vistrel::TrackMapView map;
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    map.setPalette(light);
    map.resize(int(std::lround((297 - 24) * 72 / 25.4)), 250);
    map.SetTrack(Kelto::Vize::ReadTrackGeometry(cameras));
    map.SetCamFile(Doc()->GetCamFile());
    const QRect drawn = SurfaceBounds(map.Render());
    ASSERT_TRUE(drawn.isValid());
    // The surface's edge is a line of a device pixel: a point on the screen, far less
    // on the page.
    EXPECT_NEAR(shown.width(), drawn.width(), 6);
    EXPECT_NEAR(shown.height(), drawn.height(), 6);
    const QPoint offset = shown.topLeft() - drawn.topLeft();
    EXPECT_GT(offset.y(), 60) << "below the heading and the coverage strips";
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        const QPoint probe = (map.MarkerCentre(index) + QPointF(-4, 0)).toPoint() + offset;
        const QColor colour = map.CameraColour(index);
        const QColor found = page.pixelColor(probe);
        EXPECT_TRUE(std::abs(found.red() - colour.red()) <= 12
                    && std::abs(found.green() - colour.green()) <= 12
                    && std::abs(found.blue() - colour.blue()) <= 12)
            << found.name().toStdString() << " where the marker of " << colour.name().toStdString() << " is";
    }
    Exit();

    // Without the track file: no map, the same sheet otherwise.
    const std::string alone = MakeTrack("imola", {{"imola.cam", CamBytes(tv1, tv2)}}) + "/imola.cam";
    Start({Q(alone)});
    const std::string path = Export("alone.pdf");
    EXPECT_TRUE(HasLine(PdfText(path), HeadingWords));
    const QImage plain = FirstPage(path, dir / "alone");
    ASSERT_FALSE(plain.isNull());
    EXPECT_FALSE(SurfaceBounds(plain).isValid()) << "a map without a track file";
}
