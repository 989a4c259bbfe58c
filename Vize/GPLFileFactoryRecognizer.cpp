#include "Vize/GPLFileFactoryRecognizer.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/Platform.h"
#include "Vize/CamFacets.h"
#include "Vize/DatFacets.h"
#include "Vize/FindFile.h"
#include "Vize/ICR2DatFile.h"
#include "Vize/TrackFacets.h"

namespace Kelto::Vize {

namespace {

constexpr uint32_t Tag3DO4 = Util::MakeTag('3', 'D', 'O', '4');
constexpr uint32_t TagTRAK = Util::MakeTag('T', 'R', 'A', 'K');
constexpr uint32_t TagRPLY = Util::MakeTag('R', 'P', 'L', 'Y');
constexpr uint32_t TrackVersion = 3000;
constexpr uint32_t MaxReplayVersion = 2;
constexpr uint32_t LayoutVersion = 6;
constexpr uint32_t LayoutKind = 809;

uint32_t ReadU32(Util::BinaryStream& stream)
{
    uint8_t bytes[4];
    stream.Read(4, bytes);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16)
         | (uint32_t(bytes[3]) << 24);
}

bool SameNoCase(const std::string& a, const char* b)
{
    return Util::CompareNoCase(a, b) == 0;
}

// The archive named after the folder, inside it, or the empty string. The root has
// no name to form one from.
std::string FolderArchive(const VizeDirectory& folder)
{
    if (folder.IsRoot())
        return std::string();
    return FindFile(folder.Path(), folder.Name() + ".dat");
}

// The files of folder whose extension is one of extensions (ignoring case), all
// matches of the first extension before those of the second, each in listing order.
// Folders are left out; a folder that cannot be read gives nothing.
std::vector<std::string> FindFiles(const std::string& folderPath,
                                   std::initializer_list<const char*> extensions)
{
    const auto entries = Util::Platform::ListDirectory(folderPath);
    std::vector<std::string> found;
    for (const char* extension : extensions) {
        const std::string suffix = std::string(".") + extension;
        for (const auto& entry : entries) {
            if (entry.isDirectory || entry.name.size() < suffix.size())
                continue;
            if (SameNoCase(entry.name.substr(entry.name.size() - suffix.size()), suffix.c_str()))
                found.push_back(folderPath + entry.name);
        }
    }
    return found;
}

} // namespace

// Called by the registry when it is created.
void RegisterBuiltInRecognizers(FileFactoryRegistry& registry)
{
    static bool made = false;
    if (!made) {
        // The first registry: the default recognizer registers itself as it is made.
        made = true;
        GPLFileFactoryRecognizer::Default();
    } else {
        registry.AddRecognizer(&GPLFileFactoryRecognizer::Default());
    }
}

GPLFileFactoryRecognizer& GPLFileFactoryRecognizer::Default()
{
    // The registry makes the default recognizer while it is created; make sure that
    // has happened first, so the recognizer is never constructed inside itself.
    FileFactoryRegistry::Instance();
    static GPLFileFactoryRecognizer recognizer(true);
    return recognizer;
}

GPLFileFactoryRecognizer::GPLFileFactoryRecognizer(bool isDefault)
    : m_isDefault(isDefault)
{
    FileFactoryRegistry::Instance().AddRecognizer(this);
}

CountedPtr<FileFactory> GPLFileFactoryRecognizer::MakeFactoryForFolder(const VizeDirectory& folder,
                                                                       bool writable)
{
    CountedPtr<DatFile> archive;
    const std::string path = FolderArchive(folder);
    if (!path.empty())
        archive = std::make_shared<ICR2DatFile>(path, writable);
    return BuildFactory(folder, archive);
}

CountedPtr<FileFactory> GPLFileFactoryRecognizer::MakeFactoryForArchive(const std::string& path,
                                                                        bool writable)
{
    const VizeDirectory folder(path);
    CountedPtr<DatFile> archive = std::make_shared<ICR2DatFile>(path, writable);
    return BuildFactory(folder, archive);
}

bool GPLFileFactoryRecognizer::LooksLikeArchive(const std::string& path)
{
    if (!Util::FileExists(path))
        return false;
    try {
        auto file = Util::BinaryFile::OpenRead(path);
        uint8_t header[4];
        file->Read(4, header);
        const auto count = static_cast<int16_t>(uint16_t(header[0] | (header[1] << 8)));
        const auto signature = static_cast<uint16_t>(header[2] | (header[3] << 8));
        return count > 0 && signature == 5;
    } catch (const Util::RuntimeError&) {
        return false;
    }
}

bool GPLFileFactoryRecognizer::RecognizesArchive(const std::string& path)
{
    return RecognizesArchive(path, nullptr);
}

bool GPLFileFactoryRecognizer::RecognizesArchive(const std::string& path, std::string* decidingMember)
{
    if (decidingMember)
        decidingMember->clear();
    if (!LooksLikeArchive(path))
        return false;
    try {
        ICR2DatFile archive(path, false);
        for (int i = 0; i < archive.GetSubFileCount(); ++i) {
            try {
                const std::string extension = archive.GetSubFileExtension(i);
                if (SameNoCase(extension, "3do")) {
                    auto member = archive.OpenSubFile(i);
                    const bool recognized = ReadU32(*member) == Tag3DO4;
                    if (decidingMember)
                        *decidingMember = archive.GetEntry(i).name;
                    return recognized;
                }
                if (SameNoCase(extension, "lyt")) {
                    auto member = archive.OpenSubFile(i);
                    // Each ReadU32 reads the next word; the second only when the first matched.
                    // NOLINTBEGIN(misc-redundant-expression)
                    const bool recognized = ReadU32(*member) == LayoutVersion
                                         && ReadU32(*member) == LayoutKind;
                    // NOLINTEND(misc-redundant-expression)
                    if (decidingMember)
                        *decidingMember = archive.GetEntry(i).name;
                    return recognized;
                }
            } catch (const Util::RuntimeError&) {
                // This member cannot be read: look at the next one.
            }
        }
    } catch (const Util::RuntimeError&) {
        // The archive cannot be read: not a GPL archive.
    }
    return false;
}

bool GPLFileFactoryRecognizer::RecognizesFolder(const VizeDirectory& folder)
{
    return RecognizesFolder(folder, nullptr);
}

bool GPLFileFactoryRecognizer::RecognizesFolder(const VizeDirectory& folder, std::string* decidingFile)
{
    if (decidingFile)
        decidingFile->clear();
    if (!folder.IsRoot()) {
        const std::string archive = FolderArchive(folder);
        if (!archive.empty() && RecognizesArchive(archive)) {
            if (decidingFile)
                *decidingFile = archive;
            return true;
        }
    }
    try {
        for (const std::string& path : FindFiles(folder.Path(), {"3do", "trk", "rpy"})) {
            try {
                const std::string extension = PathName(path).Extension();
                bool recognized = false;
                if (SameNoCase(extension, "3do")) {
                    auto file = Util::BinaryFile::OpenRead(path);
                    recognized = ReadU32(*file) == Tag3DO4;
                } else if (SameNoCase(extension, "trk")) {
                    auto file = Util::BinaryFile::OpenRead(path);
                    // Each ReadU32 reads the next word; the second only when the first matched.
                    // NOLINTBEGIN(misc-redundant-expression)
                    recognized = ReadU32(*file) == TagTRAK && ReadU32(*file) == TrackVersion;
                    // NOLINTEND(misc-redundant-expression)
                } else if (SameNoCase(extension, "rpy")) {
                    auto file = Util::BinaryFile::OpenRead(path);
                    const uint32_t tag = ReadU32(*file);
                    const uint32_t version = ReadU32(*file);
                    recognized = tag == TagRPLY && version <= MaxReplayVersion;
                } else {
                    continue;
                }
                if (decidingFile)
                    *decidingFile = path;
                return recognized;
            } catch (const Util::RuntimeError&) {
                // This file cannot be read: look at the next one.
            }
        }
    } catch (const Util::RuntimeError&) {
    }
    return false;
}

CountedPtr<FileFactory> GPLFileFactoryRecognizer::BuildFactory(const VizeDirectory& folder,
                                                               const CountedPtr<DatFile>& archive)
{
    auto factory = std::make_shared<FileFactory>();
    factory->SetFacet<GetDirectory>(new GetDirectory(folder));
    factory->SetFacet<GetDat>(new GetDatLocal(archive));
    factory->SetFacet<CreateDat>(new ICR2CreateDat(folder));
    factory->SetFacet<PurgeFactory>(new PurgeFactory(factory.get()));
    AddCameraFacets(*factory, folder, archive);
    factory->SetFacet<MakeTrackGeometry>(new GPLMakeTrackGeometry(folder, archive));
    return factory;
}

void GPLFileFactoryRecognizer::AddCameraFacets(FileFactory& factory, const VizeDirectory& folder,
                                               const CountedPtr<DatFile>& archive)
{
    factory.SetFacet<MakeCam>(new GPLMakeCam(folder, archive, "cam"));
    factory.SetFacet<CreateCam>(new GPLCreateCam(&factory));
}

} // namespace Kelto::Vize
