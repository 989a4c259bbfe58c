// track info: how the library sees a track folder. track map is in TrackMapCommand.cpp.

#include "tools/CliApp.h"
#include "tools/TextOutput.h"

#include "Vize/CamFacets.h"
#include "Vize/FileFactoryRegistry.h"
#include "Vize/FindFile.h"
#include "Vize/GPLFileFactoryRecognizer.h"
#include "Vize/ICR2DatFile.h"
#include "Vize/PathName.h"
#include "Vize/VizeDirectory.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/Platform.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>

namespace Kelto::Cli {

namespace Platform = Util::Platform;

namespace {

// Filled while the command line is parsed and read when the stored action runs.
struct InfoOptions
{
    std::string folder;
    bool json = false;
};

// Filled by Inspect and read by Info and the two printers. Names and paths are kept as raw bytes,
// so each printer has to pass them through Printable or JsonText; the two error texts are already
// printable. At most one of the errors is set, because an archive error ends the inspection before
// the camera is looked for.
struct TrackInfo
{
    std::string folder;
    bool recognized = false;
    std::string decidingFile;   // full path; empty when no file decided
    std::string decidingMember; // the archive member that decided, if the archive did
    std::string archive;        // full path; empty when the track has none
    // Stays 0 when the archive cannot be read, so it means something only while archiveError is
    // empty.
    int memberCount = 0;
    std::string cameraName;
    bool cameraFound = false;
    bool cameraInArchive = false;
    std::string cameraPath;   // the loose file, or the archive holding it
    std::string cameraMember; // its name in the archive
    std::string archiveError; // the library's text when the archive cannot be read
    std::string cameraError;  // the library's text when the camera file cannot be read
};

// Gathers the facts in three steps: which file decides, which archive the folder has, and where
// the camera file lies. Util::RuntimeError from the last two steps is stored as text instead of
// passed on, so that the facts found before it can still be printed.
TrackInfo Inspect(const Vize::VizeDirectory& folder)
{
    TrackInfo info;
    info.folder = folder.Path();
    // The registry first: creating it registers the built-in recognizer.
    Vize::FileFactoryRegistry::Instance();
    auto& recognizer = Vize::GPLFileFactoryRecognizer::Default();
    info.recognized = recognizer.RecognizesFolder(folder, &info.decidingFile);
    // The folder check names only the deciding file. When that is an archive, it is asked again
    // for the member that decided; the result of this second call is ignored, and the verdict
    // stays the one for the folder.
    if (!info.decidingFile.empty() && recognizer.LooksLikeArchive(info.decidingFile))
        recognizer.RecognizesArchive(info.decidingFile, &info.decidingMember);

    // The camera file and the archive are both named after the folder: a folder "monza" gives
    // "monza.cam" and "monza.dat". A root has no name to build them from, so both stay empty and
    // the camera search is skipped below.
    info.cameraName = folder.IsRoot() ? std::string() : folder.Name() + ".cam";
    if (!folder.IsRoot())
        info.archive = Vize::FindFile(folder.Path(), folder.Name() + ".dat");
    if (!info.archive.empty()) {
        try {
            // The archive is opened only to count its members and is closed again at the end of
            // the statement.
            info.memberCount = Vize::ICR2DatFile(info.archive, false).GetSubFileCount();
        } catch (const Util::RuntimeError& error) {
            info.archiveError = PrintableError(error);
            return info; // the track's factory cannot be built either
        }
    }
    if (folder.IsRoot())
        return info;
    // The camera file is opened through the folder's own factory, so the answer is the file the
    // library would really use and not a guess from the file names.
    try {
        const auto factory = Vize::FileFactoryRegistry::Instance().GetFactory(folder, false);
        const auto makeCam = factory->GetFacet<Vize::MakeCam>();
        const auto file = makeCam->Open(std::string(), std::string(), false);
        const auto where = makeCam->Locate(file);
        // Set only once both Open and Locate have returned; an exception from either leaves the
        // camera as not found.
        info.cameraFound = true;
        info.cameraInArchive = where.fromArchive;
        info.cameraPath = where.path;
        // Locate gives the archive's path, so its entries are searched for the member's own
        // spelling. Case is ignored: "MONZA.CAM" matches "monza.cam". The first match is taken,
        // and without one the name stays empty and PrintText falls back to cameraName.
        if (where.fromArchive) {
            const Vize::ICR2DatFile archive(where.path, false);
            for (int i = 0; i < archive.GetSubFileCount(); ++i) {
                if (Util::CompareNoCase(archive.GetEntry(i).name, info.cameraName) == 0) {
                    info.cameraMember = archive.GetEntry(i).name;
                    break;
                }
            }
        }
    } catch (const Util::XFileOpen& error) {
        // A missing camera file is an ordinary answer and leaves cameraError empty, so the command
        // still succeeds. Any other reason counts as damage and leads to exit status 1.
        if (error.GetReason() != "File not found")
            info.cameraError = PrintableError(error);
    } catch (const Util::RuntimeError& error) {
        info.cameraError = PrintableError(error);
    }
    return info;
}

std::string FileName(const std::string& path)
{
    return Vize::PathName(path).FileName();
}

// Builds each line's text first and prints all four together. Every name taken from the disk
// passes through Printable on its way into a line.
void PrintText(const TrackInfo& info)
{
    std::string decision;
    // The order matters: without a deciding file there is no name to show, and a deciding member
    // is named together with the archive that holds it.
    if (info.decidingFile.empty())
        decision = info.recognized ? "yes" : "no: no archive, 3do, trk or rpy file decides";
    else if (!info.decidingMember.empty())
        decision = std::string(info.recognized ? "yes" : "no") + ", decided by the archive member "
                 + Printable(info.decidingMember) + " of " + Printable(FileName(info.decidingFile));
    else
        decision = std::string(info.recognized ? "yes" : "no") + ", decided by "
                 + Printable(FileName(info.decidingFile));

    std::string archive = "none";
    if (!info.archive.empty()) {
        archive = Printable(info.archive);
        if (info.archiveError.empty())
            archive += " (" + std::to_string(info.memberCount)
                     + (info.memberCount == 1 ? " member)" : " members)");
        else
            archive += " (cannot be read)";
    }

    std::string camera;
    // The tests run from the surest answer to the weakest. An unreadable archive is asked about
    // before "not found", because Inspect stopped there and never looked for the camera.
    if (info.cameraFound && info.cameraInArchive)
        camera = Printable(info.cameraMember.empty() ? info.cameraName : info.cameraMember)
               + " in the archive " + Printable(info.cameraPath);
    else if (info.cameraFound)
        camera = Printable(info.cameraPath) + " (loose)";
    else if (info.cameraName.empty())
        camera = "none (the root folder has no name for a camera file)";
    else if (!info.archiveError.empty())
        camera = "unknown: the archive cannot be read";
    else if (!info.cameraError.empty())
        camera = Printable(info.cameraName) + " cannot be read";
    else
        camera = Printable(info.cameraName)
               + (info.archive.empty() ? " not found (not loose, and there is no archive)"
                                       : " not found (neither loose nor in the archive)");

    std::cout << "Folder:       " << Printable(info.folder) << "\n"
              << "GPL track:    " << decision << "\n"
              << "Archive:      " << archive << "\n"
              << "Camera file:  " << camera << "\n";
}

void PrintJsonInfo(const TrackInfo& info)
{
    // An empty string stands for "none" in TrackInfo and becomes null, so a reader of the JSON
    // need not tell an empty path from a missing one.
    auto textOrNull = [](const std::string& text) -> nlohmann::ordered_json {
        return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(JsonText(text));
    };
    // Stays null without an archive. An archive that cannot be read still gives an object, with 0
    // members, and "error" says why.
    nlohmann::ordered_json archive = nullptr;
    if (!info.archive.empty())
        archive = {{"path", JsonText(info.archive)}, {"members", info.memberCount}};
    nlohmann::ordered_json camera = {{"name", textOrNull(info.cameraName)},
                                     {"found", info.cameraFound},
                                     {"inArchive", info.cameraInArchive},
                                     {"path", textOrNull(info.cameraPath)},
                                     {"member", textOrNull(info.cameraMember)}};
    PrintJson(std::cout, {{"folder", JsonText(info.folder)},
                          {"gplTrack", info.recognized},
                          {"decidedBy", textOrNull(info.decidingFile)},
                          {"decidingMember", textOrNull(info.decidingMember)},
                          {"archive", archive},
                          {"cameraFile", camera},
                          {"error", textOrNull(info.archiveError + info.cameraError)}});
}

// Prints the report even when something could not be read, and only then turns the stored error
// into the exit status.
int Info(const InfoOptions& options)
{
    bool isDirectory = false;
    const Vize::PathName path(options.folder);
    // Checked before the inspection, so that a mistyped path is reported as not found and not as a
    // folder that is no GPL track.
    if (!Platform::GetAttributes(path.FullName(), isDirectory))
        throw Util::XFileOpen(path.FullName(), Platform::ErrorText(Platform::ErrorNotFound));
    const TrackInfo info = Inspect(Vize::VizeDirectory(path.FullName()));
    if (options.json)
        PrintJsonInfo(info);
    else
        PrintText(info);
    const std::string error = info.archiveError + info.cameraError;
    if (error.empty())
        return ExitSuccess;
    // The damage is the library's to describe, after everything that could be said.
    FinishOutput();
    // Goes out unescaped because PrintableError has already treated the names in it.
    std::cerr << error;
    return ExitFailure;
}

} // namespace

void AddTrackCommands(CLI::App& app, Action& action)
{
    CLI::App* track = app.add_subcommand("track", "Tell how a track folder is seen, and map its track");
    track->require_subcommand(1);

    // Shared by the parser's callback and the stored action, since both run after this function
    // has returned.
    auto info = std::make_shared<InfoOptions>();
    CLI::App* infoCommand = track->add_subcommand(
        "info", "Tell whether the folder is recognised as a GPL track and which file decided (the\n"
                "archive named after the folder, else the first 3do, trk or rpy file), the archive it\n"
                "has, and where its camera file lies: loose in the folder or in the archive.\n"
                "Exit status 1 when the archive or the camera file cannot be read.");
    infoCommand->add_option("FOLDER", info->folder, "The track folder")->required();
    infoCommand->add_flag("--json", info->json, "Write JSON instead of text");
    // Parsing only stores the action; the folder is inspected when the action is called. The
    // callback holds a reference to the caller's action, which must therefore live until parsing
    // is over.
    infoCommand->callback([&action, info] { action = [info] { return Info(*info); }; });

    AddTrackMapCommand(*track, action);
}

} // namespace Kelto::Cli
