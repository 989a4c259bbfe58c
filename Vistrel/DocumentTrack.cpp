/*
 * Finds a document's track, tells whether a track read earlier still belongs to the document's
 * folder, and names and writes exported files. Nothing is kept between calls: the caller holds the
 * string from TrackReadFor and passes it later to SavedIntoAnotherFolder. ReadDocumentTrack turns
 * library and standard exceptions into one-line text, while WriteExportedFile lets them through.
 */
#include "Vistrel/DocumentTrack.h"

#include "Vistrel/CVistrelDoc.h"

#include "Util/Exception.h"
#include "Util/SafeFile.h"
#include "Vize/TrackFacets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <exception>
#include <limits>

namespace Vistrel {

QString OneLine(const std::string& text)
{
    return QString::fromStdString(text)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .join(QStringLiteral(": "));
}

Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>
ReadDocumentTrack(const CVistrelDoc& doc, const QString& noFolder, QString& error)
{
    error.clear();
    const QString& path = doc.TrackPath();
    if (path.isEmpty()) {
        error = noFolder;
        return nullptr;
    }
    try {
        return Kelto::Vize::ReadTrackGeometry(QFile::encodeName(path).toStdString());
    } catch (const Kelto::Util::Exception& failure) {
        error = OneLine(failure.GetText());
    } catch (const std::exception& failure) {
        error = OneLine(failure.what());
    }
    return nullptr;
}

QString TrackReadFor(const CVistrelDoc& doc)
{
    const QString& path = doc.TrackPath();
    // A null path becomes empty but not null, since SavedIntoAnotherFolder takes null as nothing
    // read.
    return path.isNull() ? QStringLiteral("") : path;
}

bool SavedIntoAnotherFolder(const CVistrelDoc& doc, const QString& readFor)
{
    const QString& path = doc.GetPathName();
    return !readFor.isNull() && !path.isEmpty()
        && QFileInfo(path).absolutePath() != QFileInfo(readFor).absolutePath();
}

QString ProposedExportName(const CVistrelDoc& doc, const QString& ending)
{
    const QString& path = doc.GetPathName();
    if (path.isEmpty())
        return doc.GetTitle() + ending;
    const QFileInfo file(path);
    // Only the last suffix is cut: monza.v2.cam with "-map.png" gives monza.v2-map.png.
    return file.dir().filePath(file.completeBaseName() + ending);
}

void WriteExportedFile(const std::string& path, const QByteArray& bytes)
{
    // Checked before the cast below, which would otherwise cut a larger size to its low 32 bits.
    if (bytes.isEmpty() || uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max())
        throw Kelto::Util::XFileWrite(path);
    Kelto::Util::SafeFile file(path);
    file.Write(uint32_t(bytes.size()), bytes.constData());
    file.Commit();
}

} // namespace Vistrel
