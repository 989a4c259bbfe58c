#pragma once

// The editor's fixed texts, in one place.

#include <QString>

namespace Resources {

inline const QString AppTitle = QStringLiteral("Vistrel");
inline const QString UntitledTitle = QStringLiteral("Untitled");
inline const QString FileFilters = QStringLiteral("Camera Files (*.cam);;All Files (*.*)");
inline const QString DefaultSuffix = QStringLiteral("cam");
inline const QString OpenTitle = QStringLiteral("Open");
inline const QString SaveAsTitle = QStringLiteral("Save As");
inline const QString ExportCoverageTitle = QStringLiteral("Export Coverage Image");
inline const QString CompareTitle = QStringLiteral("Compare With File");
inline const QString ExportSheetTitle = QStringLiteral("Export Camera Sheet");
inline const QString PdfFilters = QStringLiteral("PDF Files (*.pdf);;All Files (*.*)");
// The tooltip of every "m" beside a position.
inline const QString MetresTip = QStringLiteral(
    "Metres: the camera file's public description gives positions in metres; this is not verified.");
inline const QString ExportTrackMapTitle = QStringLiteral("Export Track Map");
inline const QString ExportCameraViewTitle = QStringLiteral("Export Camera View");
#if VISTREL_QT_SVG
inline const QString TrackMapFilters = QStringLiteral(
    "PNG Images (*.png);;SVG Images (*.svg);;All Files (*.*)");
#else
inline const QString TrackMapFilters = QStringLiteral("PNG Images (*.png);;All Files (*.*)");
#endif
// A build of the editor without Qt SVG (a Windows build may be made so).
inline const QString NoSvgExport = QStringLiteral(
    "This build of Vistrel cannot write SVG files (it was built without Qt SVG). Export the map as PNG.");
inline const QString ImageFilters = QStringLiteral("PNG Images (*.png);;All Files (*.*)");
// %1: the document's file name without its folder, or its title.
inline const QString SaveChangesPrompt = QStringLiteral("Save changes to %1?");
inline const QString EnterNumber = QStringLiteral("Please enter a number.");
// An error of the framework without a text of its own, and an error of any other kind.
inline const QString UnknownError = QStringLiteral("An unknown error occurred.");
inline const QString UnexpectedError = QStringLiteral("An unexpected error occurred.");
inline const QString AboutVersion = QStringLiteral("Vistrel Version 1.0");
inline const QString AboutCopyright = QStringLiteral("Cameras of GPL tracks, edited in place.");

} // namespace Resources
