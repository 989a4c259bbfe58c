#pragma once

#include "Vize/CamFacets.h"
#include "Vize/CamFile.h"
#include "Vize/FileFactory.h"

#include <string>

namespace Kelto::Cli {

// A track's camera file, found as the editor's Open finds it.
struct CameraSource
{
    Util::CountedPtr<Vize::FileFactory> factory; // the track's factory
    Util::CountedPtr<Vize::CamFile> file;
    Vize::MakeCam::CamFileSource where; // the loose file, or the archive
    std::string fileName;               // the camera file's name as asked for
};

// Reads the camera file that path stands for:
// - a track folder: its camera file, named after the folder;
// - any other file, a track archive among them, or a camera file that does not exist
//   loose (inside an existing folder): the camera file of the same base name in that
//   folder, "<base name>.cam".
// The camera file is looked for loose in the folder first, then in the track's
// archive. Throws the library's exceptions: XFileOpen when the path or the camera file
// does not exist, the reading errors of a damaged camera file or archive.
CameraSource OpenCameraFile(const std::string& path);

} // namespace Kelto::Cli
