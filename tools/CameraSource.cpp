#include "tools/CameraSource.h"

#include "Vize/FileFactoryRegistry.h"
#include "Vize/PathName.h"
#include "Vize/VizeDirectory.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

namespace Kelto::Cli {

namespace Platform = Util::Platform;

CameraSource OpenCameraFile(const std::string& path)
{
    const Vize::PathName pathName(path);
    std::string name; // empty: the folder's own name
    bool isDirectory = false;
    if (Platform::GetAttributes(pathName.FullName(), isDirectory)) {
        if (!isDirectory)
            name = pathName.BaseName() + ".cam";
    } else {
        // A camera file that is not there loose may still be a member of the archive;
        // anything else that does not exist is an error of the path itself.
        bool parentIsDirectory = false;
        const bool parentExists = !pathName.IsRoot()
                               && Platform::GetAttributes(pathName.Directory(), parentIsDirectory)
                               && parentIsDirectory;
        if (!parentExists || pathName.Extension().empty())
            throw Util::XFileOpen(pathName.FullName(), Platform::ErrorText(Platform::ErrorNotFound));
        name = pathName.BaseName() + ".cam";
    }

    const Vize::VizeDirectory folder(pathName.FullName());
    CameraSource source;
    source.factory = Vize::FileFactoryRegistry::Instance().GetFactory(folder, false);
    const auto makeCam = source.factory->GetFacet<Vize::MakeCam>();
    source.file = makeCam->Open(name, std::string(), false);
    source.where = makeCam->Locate(source.file);
    source.fileName = name.empty() ? folder.Name() + ".cam" : name;
    return source;
}

} // namespace Kelto::Cli
