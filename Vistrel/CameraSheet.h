#pragma once

#include "Vize/CamFile.h"
#include "Vize/TrackGeometry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace Vistrel {

// A track's cameras on paper, for sharing and printing: a heading with the track's
// name and its camera file, the coverage strips of the TV1 and TV2 groups as the
// coverage view draws them, the track map when the track's plan is known (and then a picture of each camera's
// view beside its row), and a table of every camera (TV1,
// then TV2, then the pit-lane camera) with its position, its switch longitude, its mode and either its zooms
// or its yaw, pitch, roll and field of view in degrees. The table runs over as many landscape pages as it
// needs, each with the table's heading row again, and every page has a footer "Page n of m". Numbers have six
// significant digits and a decimal point whatever the locale.
class CameraSheet
{
public:
    // trackName: the heading; filePath: the camera file's path as the user knows it
    // (empty for cameras never saved).
    CameraSheet(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file, const QString& trackName,
                const QString& filePath);

    // The track's plan with its cameras on the first page, between the coverage strips
    // and the table, drawn by the track map, and beside each camera's row a small
    // picture of what it sees, drawn by the camera view; null (the default) leaves them
    // out.
    void SetTrack(const Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>& track) { m_track = track; }

    // The table's heading row and its rows, one per camera.
    static QStringList Headings();
    QList<QStringList> Rows() const;

    // Paints every page on device through painter, which must be active on it; the
    // device should be set to landscape. Returns the number of pages.
    int Paint(QPainter& painter, QPagedPaintDevice& device) const;
    // The number of pages the table needs on a device of this paintable size in points.
    int PageCount(double pageWidth, double pageHeight) const;

    // Writes the sheet as a PDF file (A4, landscape). The file is replaced only once
    // the whole document was written; failures throw the library's file exceptions
    // naming the path, and leave no file behind.
    void ExportPdf(const std::string& path) const;

private:
    struct Geometry;
    Geometry Layout(double pageWidth, double pageHeight) const;
    // The file's index of each row's camera, in the rows' order.
    std::vector<uint32_t> RowCameras() const;

    Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile> m_file;
    QString m_trackName;
    QString m_filePath;
    Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry> m_track;
};

} // namespace Vistrel
