/*
 * Lays the cameras of a file out as a printed sheet: a heading with the coverage strips, a map
 * when there is a track, then a table that runs on over as many pages as it needs. Rows makes the
 * table's texts and RowCameras the matching file indexes, Layout divides the rows among the pages,
 * and Paint draws them in that division. ExportPdf runs Paint on a PDF held in memory and writes
 * the file last. Whether m_track is set changes the row height, the table's width and the page
 * count, so Layout and Paint must see the same track.
 */
#include "Vistrel/CameraSheet.h"

#include "Vistrel/CameraBands.h"
#include "Vistrel/CameraViewWidget.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/Numbers.h"
#include "Vistrel/TrackMapView.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

using Kelto::Vize::Camera;
using Kelto::Vize::CameraName;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;

namespace Vistrel {

namespace {

// Sizes in points.
constexpr double TitleSize = 16;
constexpr double TextSize = 9;
constexpr double TableTextSize = 8;
constexpr double FooterSize = 7;
constexpr double LineHeight = 13;
// The height of the table's heading row, of the note under the table and of a cell's text; also
// that of a whole row when there are no pictures.
constexpr double RowHeight = 12.5;
// Layout reserves this height and Paint clips the strips to it, so a change moves everything
// below.
constexpr double CoverageHeight = 112;
constexpr double MapHeight = 250;
constexpr double CellPadding = 3;
// With the track's geometry each row has a picture of its camera's view at its right.
constexpr double ViewRowHeight = 36;
constexpr double ViewWidth = 64; // 16:9
constexpr double ViewGap = 4;
// The pictures' pixels: four to a point, enough for print.
constexpr int ViewPixelsPerPoint = 4;

QString Number(double value)
{
    return QString::fromStdString(FormatNumber(value));
}

QString Degrees(float radians)
{
    return Number(Kelto::Util::RadToDeg(radians));
}

QFont SheetFont(double pixelSize, bool bold = false)
{
    // Sized in pixels, since Paint scales the painter so that one pixel of the font is one point
    // on paper; a size in points would be scaled by the resolution a second time.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

QString Count(int count, const char* what)
{
    // Only 1 goes without the s: "1 TV1 camera", but "0 TV1 cameras".
    return QStringLiteral("%1 %2%3")
        .arg(count)
        .arg(QLatin1String(what))
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

// A camera's row; indexInGroup is its position in its group, from 0.
QStringList RowOf(const Camera& camera, uint32_t indexInGroup)
{
    const QString none = QStringLiteral("-");
    // Each branch below adds the same number of cells, dashes where a value does not apply, so
    // that a row has 13 cells in the order of Headings whatever the camera is.
    QStringList row;
    row << QString::fromStdString(CameraName(camera.GetType(), indexInGroup));
    if (camera.HasTrackPosition()) {
        // The switch longitude as the form shows it: the sum rounded to float.
        const float switchLongitude = float(double(camera.GetLongitude())
                                            + camera.GetSwitchLongitudeOffset());
        row << Number(camera.GetLongitude()) << Number(switchLongitude) << Number(camera.GetLatitude())
            << Number(camera.GetAltitude());
    } else if (camera.HasXYZ()) {
        // X, Y and Z borrow the columns of longitude, latitude and altitude; the note Paint puts
        // under the table tells the reader so.
        row << Number(camera.GetX()) << none << Number(camera.GetY()) << Number(camera.GetZ());
    } else {
        row << none << none << none << none;
    }
    row << (camera.IsFixed() ? QStringLiteral("Fixed") : QStringLiteral("Tracking"));
    if (camera.IsFree())
        row << Number(camera.GetStartZoom()) << Number(camera.GetMidZoom()) << Number(camera.GetEndZoom());
    else
        row << none << none << none;
    if (camera.IsFixed())
        row << Degrees(camera.GetYaw()) << Degrees(camera.GetPitch()) << Degrees(camera.GetRoll())
            << Degrees(camera.GetFieldOfVision1());
    else
        row << none << none << none << none;
    return row;
}

} // namespace

// One page layout in points, computed by Layout alone. PageCount and Paint both take it from
// there, so the count given beforehand is the number of pages drawn for the same page size.
struct CameraSheet::Geometry
{
    double width = 0;
    double height = 0;
    double coverageTop = 0;
    double mapTop = 0;
    double firstTableTop = 0; // the table's top on the first page
    double tableBottom = 0;   // above the footer, on every page
    // Both row counts are at least 1, which keeps the division in Layout defined and lets each
    // page take a row however small the paper is.
    int firstPageRows = 0;
    int laterPageRows = 0;
    int pages = 1;
};

CameraSheet::CameraSheet(const CountedPtr<const CamFile>& file, const QString& trackName,
                         const QString& filePath)
    : m_file(file)
    , m_trackName(trackName)
    , m_filePath(filePath)
{
}

QStringList CameraSheet::Headings()
{
    // The order is tied to RowOf, and Paint aligns columns 0 and 5 (Camera and Mode) as text by
    // their position here.
    return {QStringLiteral("Camera"),     QStringLiteral("Longitude"), QStringLiteral("Switch Longitude"),
            QStringLiteral("Latitude"),   QStringLiteral("Altitude"),  QStringLiteral("Mode"),
            QStringLiteral("Start Zoom"), QStringLiteral("Mid Zoom"),  QStringLiteral("End Zoom"),
            QStringLiteral("Yaw (°)"),    QStringLiteral("Pitch (°)"), QStringLiteral("Roll (°)"),
            QStringLiteral("FoV (°)")};
}

// Entry n is the file index of the camera in row n of Rows, so both must walk the same groups in
// the same order. Types TV2, TV1, Pitlane, TV1 in the file give 1, 3, 0, 2.
std::vector<uint32_t> CameraSheet::RowCameras() const
{
    std::vector<uint32_t> indexes;
    if (!m_file)
        return indexes;
    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        for (uint32_t i = 0; i < m_file->GetCameraCount(); ++i) {
            if (m_file->GetCamera(i)->GetType() == group)
                indexes.push_back(i);
        }
    }
    return indexes;
}

QList<QStringList> CameraSheet::Rows() const
{
    QList<QStringList> rows;
    if (!m_file)
        return rows;
    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        // Restarts for each group, so that names count within the group and not through the file.
        uint32_t indexInGroup = 0;
        for (uint32_t i = 0; i < m_file->GetCameraCount(); ++i) {
            const CountedPtr<const Camera> camera = m_file->GetCamera(i);
            if (camera->GetType() == group)
                rows.append(RowOf(*camera, indexInGroup++));
        }
    }
    return rows;
}

CameraSheet::Geometry CameraSheet::Layout(double pageWidth, double pageHeight) const
{
    Geometry geometry;
    geometry.width = pageWidth;
    geometry.height = pageHeight;
    // The heading: title, file, counts.
    geometry.coverageTop = TitleSize + 8 + 2 * LineHeight + 8;
    // The heading ends at 58, which puts the map at 180 and the table at 444, or at 184 when there
    // is no track and the map's place is left out.
    geometry.mapTop = geometry.coverageTop + CoverageHeight + 10;
    geometry.firstTableTop = m_track ? geometry.mapTop + MapHeight + 14
                                     : geometry.coverageTop + CoverageHeight + 14;
    geometry.tableBottom = pageHeight - FooterSize - 10;
    const int rows = int(Rows().size());
    // Room for the heading row of the table and the note under it.
    const double rowHeight = m_track ? ViewRowHeight : RowHeight;
    // A page 527 high has its table bottom at 510; without a track that leaves 301 points, room
    // for 24 rows, and 485 points or 38 rows on a later page.
    geometry.firstPageRows = std::max(
        1, int((geometry.tableBottom - geometry.firstTableTop - 2 * RowHeight) / rowHeight));
    geometry.laterPageRows = std::max(1, int((geometry.tableBottom - 2 * RowHeight) / rowHeight));
    // The division rounds up: 70 rows with 24 on the first page leave 46, and (46 + 37) / 38 is 2
    // more pages, 3 in all.
    if (rows > geometry.firstPageRows)
        geometry.pages = 1
                       + (rows - geometry.firstPageRows + geometry.laterPageRows - 1)
                             / geometry.laterPageRows;
    return geometry;
}

// The size has to be in points, as Paint derives it from the device, or the count will not match
// the pages painted.
int CameraSheet::PageCount(double pageWidth, double pageHeight) const
{
    return Layout(pageWidth, pageHeight).pages;
}

// The painter must already be active on the device, whose first page is taken as started. Returns
// the number of pages painted, and throws when a further page cannot be started.
int CameraSheet::Paint(QPainter& painter, QPagedPaintDevice& device) const
{
    // Everything is laid out in points.
    const double scale = device.logicalDpiX() / 72.0;
    const double pageWidth = device.width() / scale;
    const double pageHeight = device.height() / scale;
    const Geometry geometry = Layout(pageWidth, pageHeight);
    const QStringList headings = Headings();
    const QList<QStringList> rows = Rows();
    const std::vector<uint32_t> rowCameras = RowCameras();
    const double rowHeight = m_track ? ViewRowHeight : RowHeight;
    // The table's columns leave room for the pictures.
    const double tableWidth = m_track ? pageWidth - ViewWidth - ViewGap : pageWidth;
    // One view renders the pictures of all rows, so the track and the file are handed over once.
    // It stays null without a track, which is what the drawing below tests.
    std::unique_ptr<CameraViewWidget> views;
    if (m_track) {
        views = std::make_unique<CameraViewWidget>();
        views->SetTrack(m_track);
        views->SetCamFile(m_file);
    }

    // Column widths: each as wide as its widest text, the rest of the page shared out.
    QVector<double> widths;
    {
        const QFontMetricsF bold(SheetFont(TableTextSize, true));
        const QFontMetricsF plain(SheetFont(TableTextSize));
        for (int c = 0; c < headings.size(); ++c) {
            double width = bold.horizontalAdvance(headings.at(c));
            for (const QStringList& row : rows)
                width = std::max(width, c < row.size() ? plain.horizontalAdvance(row.at(c)) : 0.0);
            // cellRect takes the padding off again on both sides; the other 2 points are slack.
            widths.append(width + 2 * CellPadding + 2);
        }
        double total = 0;
        for (double width : widths)
            total += width;
        // Either way the widths add up to tableWidth. With 780 points for 13 columns that need
        // 650, each grows by 10; if they need 1000 for 800, a column of 50 shrinks to 40.
        const double spare = (tableWidth - total) / static_cast<double>(widths.size());
        for (double& width : widths)
            width = spare >= 0 ? width + spare : width * tableWidth / total;
    }
    QVector<double> columnLeft;
    double left = 0;
    for (double width : widths) {
        columnLeft.append(left);
        left += width;
    }
    auto cellRect = [&](int column, double top) {
        const double left = columnLeft[column];
        // The last column has no right neighbour and ends at tableWidth, which keeps it clear of
        // the pictures.
        const double right = column + 1 < headings.size() ? columnLeft[column + 1] : tableWidth;
        return QRectF(left + CellPadding, top, right - left - 2 * CellPadding, RowHeight);
    };
    auto cellAlignment = [](int column) -> int {
        const Qt::Alignment alignment = (column == 0 || column == 5 ? Qt::AlignLeft : Qt::AlignRight)
                                      | Qt::AlignVCenter;
        return static_cast<int>(alignment.toInt());
    };

    // Counted by the names in the first column. Rows holds only the three groups, so whatever is
    // neither TV1 nor TV2 is a pit-lane camera.
    int tv1 = 0;
    int tv2 = 0;
    for (const QStringList& row : rows) {
        tv1 += row.first().startsWith(QLatin1String("TV1")) ? 1 : 0;
        tv2 += row.first().startsWith(QLatin1String("TV2")) ? 1 : 0;
    }

    // Declared outside the page loop because each page goes on where the one before stopped.
    int next = 0; // the next row of the table
    for (int page = 0; page < geometry.pages; ++page) {
        if (page > 0 && !device.newPage())
            throw std::runtime_error("Page " + std::to_string(page + 1)
                                     + " of the camera sheet could not be started.");
        // Paired with the restore at the end of the page; without it the scale would be multiplied
        // again on every page.
        painter.save();
        painter.scale(scale, scale);
        double top = 0;
        if (page == 0) {
            painter.setPen(Qt::black);
            painter.setFont(SheetFont(TitleSize, true));
            painter.drawText(QRectF(0, 0, pageWidth, TitleSize + 6), Qt::AlignLeft | Qt::AlignVCenter,
                             m_trackName);
            painter.setFont(SheetFont(TextSize));
            // These steps repeat the sums behind coverageTop in Layout, so a line added here needs
            // its height there too.
            double y = TitleSize + 8;
            const QString file = m_filePath.isEmpty() ? QStringLiteral("(not saved)") : m_filePath;
            painter.drawText(QRectF(0, y, pageWidth, LineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Camera file: %1").arg(file));
            y += LineHeight;
            painter.drawText(QRectF(0, y, pageWidth, LineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("%1, %2, %3")
                                 .arg(Count(tv1, "TV1 camera"), Count(tv2, "TV2 camera"),
                                      Count(int(rows.size()) - tv1 - tv2, "pit-lane camera")));

            // The coverage strips, drawn by the coverage view in black on white.
            CoverageView coverage;
            // Set explicitly because a widget otherwise starts with the application's palette,
            // which may be a dark one.
            QPalette light;
            light.setColor(QPalette::Base, Qt::white);
            light.setColor(QPalette::Text, Qt::black);
            light.setColor(QPalette::Highlight, QColor(30, 90, 200));
            coverage.setPalette(light);
            coverage.SetCamFile(m_file);
            // The restore after the strips takes back the shift and the clip, which would
            // otherwise cut off the map and the table.
            painter.save();
            painter.translate(0, geometry.coverageTop);
            painter.setClipRect(QRectF(0, 0, pageWidth, CoverageHeight));
            painter.setFont(SheetFont(TableTextSize));
            coverage.PaintOn(painter, QSizeF(pageWidth, CoverageHeight));
            painter.restore();
            if (m_track) {
                // The track map, drawn by the map's own painting.
                TrackMapView map;
                map.setPalette(light);
                map.SetTrack(m_track);
                map.SetCamFile(m_file);
                painter.save();
                painter.translate(0, geometry.mapTop);
                painter.setClipRect(QRectF(0, 0, pageWidth, MapHeight));
                painter.setFont(SheetFont(TableTextSize));
                map.PaintOn(painter, QSizeF(pageWidth, MapHeight));
                painter.restore();
            }
            top = geometry.firstTableTop;
        }

        // The heading row, on every page.
        painter.setFont(SheetFont(TableTextSize, true));
        painter.setPen(Qt::black);
        painter.fillRect(QRectF(0, top, pageWidth, RowHeight), QColor(225, 225, 225));
        for (int c = 0; c < headings.size(); ++c)
            painter.drawText(cellRect(c, top), cellAlignment(c), headings.at(c));
        if (views)
            painter.drawText(QRectF(tableWidth + ViewGap, top, ViewWidth, RowHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("View"));
        top += RowHeight;
        painter.drawLine(QPointF(0, top), QPointF(pageWidth, top));

        painter.setFont(SheetFont(TableTextSize));
        const int count = page == 0 ? geometry.firstPageRows : geometry.laterPageRows;
        // r stops at the page's room and next at the table's end; both advance together, so no row
        // is skipped or repeated at a page break.
        for (int r = 0; r < count && next < rows.size(); ++r, ++next) {
            // Shading goes by the row's number in the table, not on the page, so the stripes keep
            // alternating across pages.
            if (next % 2)
                painter.fillRect(QRectF(0, top, pageWidth, rowHeight), QColor(244, 244, 244));
            const QStringList& row = rows.at(next);
            // Centres the text line in a row with a picture, (36 - 12.5) / 2 = 11.75 points down;
            // without pictures this is 0.
            const double textTop = top + (rowHeight - RowHeight) / 2;
            for (int c = 0; c < row.size() && c < headings.size(); ++c)
                painter.drawText(cellRect(c, textTop), cellAlignment(c), row.at(c));
            if (views && size_t(next) < rowCameras.size()) {
                // What the camera sees, as the camera view draws it; a tracking camera
                // with the car in the middle of its stretch.
                const uint32_t index = rowCameras[size_t(next)];
                // The pit-lane camera has no stretch, so for it the car is put at half the lap.
                const double car = LongitudeInStretch(*m_file, index, 0.5, m_track->LapLength());
                const QRectF place(tableWidth + ViewGap, top + 2, ViewWidth, rowHeight - 4);
                // The 2 points left free above and below make the picture 64 by 32 points,
                // rendered at 256 by 128 pixels.
                const QSize pixels(int(place.width()) * ViewPixelsPerPoint,
                                   int(place.height()) * ViewPixelsPerPoint);
                painter.drawImage(place,
                                  views->RenderCamera(*m_file->GetCamera(index), int(index), car, pixels));
            }
            top += rowHeight;
        }
        // True on the last page only, or on the single page of an empty table. Layout keeps a
        // RowHeight free for this note on every page.
        if (next == rows.size()) {
            painter.setFont(SheetFont(FooterSize));
            painter.drawText(QRectF(0, top + 3, pageWidth, RowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("The pit-lane camera stands at X, Y, Z, shown under Longitude, "
                                            "Latitude and Altitude. Switch Longitude is absolute."));
        }

        // The footer takes the lowest 11 points, while tableBottom ends the rows 17 points above
        // the page's edge.
        painter.setFont(SheetFont(FooterSize));
        painter.drawText(
            QRectF(0, geometry.height - FooterSize - 4, pageWidth, FooterSize + 4),
            Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("%1 - Page %2 of %3").arg(m_trackName).arg(page + 1).arg(geometry.pages));
        painter.restore();
    }
    return geometry.pages;
}

void CameraSheet::ExportPdf(const std::string& path) const
{
    // Declared outside the block so that the painter, writer and buffer are finished and gone
    // before the bytes are used.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The page is set up before painting begins, as Paint reads the device's size once. A4
        // landscape less 12 mm on each side leaves 273 by 186 mm, about 774 by 527 points.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Cameras of %1").arg(m_trackName));
        writer.setCreator(QStringLiteral("Vistrel"));
        // Declared after the writer, so that it is destroyed first and ends its painting on a live
        // device if Paint throws.
        QPainter painter;
        if (!painter.begin(&writer))
            throw Kelto::Util::XFileWrite(path);
        Paint(painter, writer);
        // end() completes the PDF, so its failure means the bytes are no whole document and must
        // not be written.
        if (!painter.end())
            throw Kelto::Util::XFileWrite(path);
    }
    // Reached only when all pages were painted; an error before this leaves whatever is at path
    // untouched.
    WriteExportedFile(path, bytes);
}

} // namespace Vistrel
