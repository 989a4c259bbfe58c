#pragma once

#include "Vize/TrackGeometry.h"

#include <QByteArray>
#include <QString>

#include <string>

class CVistrelDoc;

namespace Vistrel {

// The library's message on one line: its lines joined by ": ".
QString OneLine(const std::string& text);

// The track of the document's folder, read now from its track file (NAME.trk, loose or
// in the track's archive, found as the camera file is, beside CVistrelDoc::TrackPath()).
// Null when there is none, error then saying why on one line: noFolder for a document
// that belongs to no folder yet, else the library's message. The track map, the camera
// view, Play Lap and the camera sheet read it so.
Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>
ReadDocumentTrack(const CVistrelDoc& doc, const QString& noFolder, QString& error);

// What a track read now is read for: the document's TrackPath(), "" for a document in
// no folder, so that a view may keep a null path for a track it has not read yet.
QString TrackReadFor(const CVistrelDoc& doc);

// Whether the document, saved since its track was read for readFor, now lives in
// another folder, with another track; false while readFor is null (nothing read yet).
bool SavedIntoAnotherFolder(const CVistrelDoc& doc, const QString& readFor);

// The name proposed for a file exported from the document: beside the camera file, its
// name with the ending (monza.cam and "-map.png" give monza-map.png); for a document
// not saved yet, its title with it.
QString ProposedExportName(const CVistrelDoc& doc, const QString& ending);

// An exported file (a picture, a sheet) written whole to path: beside it first, then
// renamed over it once every byte is on disk, so that a failure leaves what was there.
// Throws the library's file exceptions; XFileWrite for no bytes or more than 4 GiB.
void WriteExportedFile(const std::string& path, const QByteArray& bytes);

} // namespace Vistrel
