#pragma once

#include "Vize/DatFile.h"
#include "Vize/FileFactoryRegistry.h"

namespace Kelto::Vize {

// Recognises GPL tracks by the magic numbers at the start of their files and builds
// their factories. All values little-endian; tags as MakeTag builds them:
//
//   3do file or archive member   the tag 3DO4                (34 4F 44 33 on disk)
//   trk file                     the tag TRAK, then 3000     (4B 41 52 54 ...)
//   rpy file                     the tag RPLY, then at most 2 (59 4C 50 52 ...)
//   lyt archive member           6, then 809
//
// The built-in instance is the default recognizer: every folder without another
// game's track data gets a GPL factory from it.
class GPLFileFactoryRecognizer : public FileFactoryRecognizer
{
public:
    // Registers the new recognizer with the registry.
    explicit GPLFileFactoryRecognizer(bool isDefault);

    // The archive named after the folder (<folder>/<name>.dat, letter case ignored
    // when the exact name is not there) is opened if it exists. Errors opening it
    // propagate.
    CountedPtr<FileFactory> MakeFactoryForFolder(const VizeDirectory& folder, bool writable) override;
    // The factory of the folder holding the archive, with that archive.
    CountedPtr<FileFactory> MakeFactoryForArchive(const std::string& path, bool writable) override;
    // A positive 16-bit count followed by the bytes 5 and 0: an ICR2 archive header.
    bool LooksLikeArchive(const std::string& path) override;
    // The first member with the extension 3do or lyt decides.
    bool RecognizesArchive(const std::string& path) override;
    // The archive named after the folder, then the first readable *.3do, *.trk or
    // *.rpy file, in that order of patterns, decides.
    bool RecognizesFolder(const VizeDirectory& folder) override;
    bool IsDefault() const override { return m_isDefault; }
    void SetDefault(bool isDefault) override { m_isDefault = isDefault; }

    // A new factory with the GPL facets, in this order: GetDirectory, GetDat
    // (GetDatLocal with archive), CreateDat (ICR2CreateDat), PurgeFactory, the camera
    // facets, then MakeTrackGeometry (GPLMakeTrackGeometry with archive).
    static CountedPtr<FileFactory> BuildFactory(const VizeDirectory& folder,
                                                const CountedPtr<DatFile>& archive);
    // MakeCam (GPLMakeCam with the default extension "cam") and CreateCam (GPLCreateCam).
    static void AddCameraFacets(FileFactory& factory, const VizeDirectory& folder,
                                const CountedPtr<DatFile>& archive);

    // The built-in default recognizer, registered with the registry on its first use.
    static GPLFileFactoryRecognizer& Default();

    // The same answers, telling which file decided them (for tools that explain a
    // track): decidingMember receives the name of the archive member that decided,
    // decidingFile the full path of the archive or of the 3do, trk or rpy file that
    // decided; each is emptied when nothing decided. Either pointer may be null.
    bool RecognizesArchive(const std::string& path, std::string* decidingMember);
    bool RecognizesFolder(const VizeDirectory& folder, std::string* decidingFile);

private:
    bool m_isDefault;
};

} // namespace Kelto::Vize
