// dat list, dat extract, dat pack: the track archive (ICR2 .dat) from the command line.

#include "tools/CliApp.h"
#include "tools/Failure.h"
#include "tools/Interrupts.h"
#include "tools/MemberExtractor.h"
#include "tools/Progress.h"
#include "tools/TextOutput.h"

#include "Vize/ICR2DatFile.h"
#include "Vize/MemberNames.h"
#include "Vize/VizeDirectory.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/Platform.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <set>

namespace Kelto::Cli {

namespace Platform = Util::Platform;
using Vize::ICR2DatFile;
using Vize::SubFileEntry;

namespace {

std::string Quoted(const std::string& name)
{
    return "\"" + Printable(name) + "\"";
}

// ---- dat list ------------------------------------------------------------------------

struct ListOptions
{
    std::string archive;
    bool json = false;
};

int List(const ListOptions& options)
{
    ICR2DatFile archive(options.archive, false);
    const int count = archive.GetSubFileCount();
    if (options.json) {
        nlohmann::ordered_json members = nlohmann::ordered_json::array();
        for (int i = 0; i < count; ++i) {
            const SubFileEntry& entry = archive.GetEntry(i);
            members.push_back(
                {{"name", JsonText(entry.name)}, {"size", entry.size}, {"offset", entry.offset}});
        }
        PrintJson(std::cout, {{"archive", JsonText(archive.GetPath().FullName())}, {"members", members}});
        return ExitSuccess;
    }
    Table table({"Name", "Size", "Offset"});
    table.SetRightAligned(1);
    table.SetRightAligned(2);
    for (int i = 0; i < count; ++i) {
        const SubFileEntry& entry = archive.GetEntry(i);
        table.AddRow({Printable(entry.name), std::to_string(entry.size), std::to_string(entry.offset)});
    }
    table.Print(std::cout);
    return ExitSuccess;
}

// ---- dat extract ---------------------------------------------------------------------

struct ExtractOptions
{
    std::string archive;
    std::vector<std::string> members;
    std::string folder;
    bool force = false;
};

// The members to extract, in directory order: all of them, or those named (letter
// case ignored). Every name is checked before anything is written.
std::vector<int> ChooseMembers(const ICR2DatFile& archive, const std::vector<std::string>& wanted)
{
    const std::string& archiveName = archive.GetPath().FullName();
    const int count = archive.GetSubFileCount();
    std::vector<bool> chosen(size_t(count), wanted.empty());
    for (const std::string& name : wanted) {
        bool found = false;
        for (int i = 0; i < count; ++i) {
            if (Util::CompareNoCase(archive.GetEntry(i).name, name) == 0) {
                chosen[size_t(i)] = true;
                found = true;
            }
        }
        if (!found)
            throw Failure(Printable(archiveName) + " has no member named " + Quoted(name));
    }

    // The same rules keep such names out of the archives that dat pack writes.
    std::vector<int> members;
    Vize::MemberNameSet seen;
    for (int i = 0; i < count; ++i) {
        if (!chosen[size_t(i)])
            continue;
        const std::string& name = archive.GetEntry(i).name;
        const std::string refusal = Vize::MemberNameRefusal(name);
        if (!refusal.empty())
            throw Failure("Refused to extract member " + Quoted(name) + " of " + Printable(archiveName)
                          + ": the name " + refusal);
        const std::string earlier = seen.Take(name);
        if (!earlier.empty())
            throw Failure("Refused to extract member " + Quoted(name) + " of " + Printable(archiveName)
                          + ": the name repeats the earlier member " + Quoted(earlier)
                          + " (letter case aside)");
        members.push_back(i);
    }
    return members;
}

// The archive file held open for copying its members' bytes.
class OpenArchiveFile
{
public:
    explicit OpenArchiveFile(const std::string& path)
    {
        int error = 0;
        m_handle = Platform::Open(path, false, false, Platform::OpenMode::OpenExisting, error);
        if (m_handle == Platform::InvalidHandle)
            throw Util::XFileOpen(path, Platform::ErrorText(error));
        if (!Platform::GetSize(m_handle, m_size)) {
            Platform::Close(m_handle);
            throw Util::XFileRead(path);
        }
    }
    ~OpenArchiveFile() { Platform::Close(m_handle); }
    OpenArchiveFile(const OpenArchiveFile&) = delete;
    OpenArchiveFile& operator=(const OpenArchiveFile&) = delete;

    Platform::Handle Handle() const { return m_handle; }
    uint64_t Size() const { return m_size; }

private:
    Platform::Handle m_handle = Platform::InvalidHandle;
    uint64_t m_size = 0;
};

// Members may share their bytes, so a small archive can stand for far more than it
// holds: what extraction will write is measured against the free space of the file
// system it goes to (the folder's, or that of the nearest folder above it that
// exists) before anything is made.
void CheckFreeSpace(const std::string& folder, uint64_t needed)
{
    std::error_code error;
    std::filesystem::path existing = std::filesystem::absolute(folder.empty() ? "." : folder, error);
    while (!Platform::InspectTarget(existing.string()).exists && existing.has_relative_path())
        existing = existing.parent_path();
    uint64_t free = 0;
    if (!Platform::FreeSpace(existing.string(), free) || needed <= free)
        return;
    throw Failure("Not enough free space to extract into " + Printable(folder) + ": the members need "
                  + std::to_string(needed) + " bytes, the file system has " + std::to_string(free)
                  + " bytes free; nothing was extracted");
}

int Extract(const ExtractOptions& options)
{
    // The library reads the directory; the members' bytes are copied straight from the
    // archive file, file to file, within the ranges the directory gives.
    ICR2DatFile archive(options.archive, false);
    const std::vector<int> members = ChooseMembers(archive, options.members);
    const OpenArchiveFile file(archive.GetPath().FullName());

    // A member whose bytes lie beyond the archive's end fails here, before any file
    // is written, with the error its reading would give.
    uint64_t total = 0;
    for (const int i : members) {
        const SubFileEntry& entry = archive.GetEntry(i);
        if (uint64_t(entry.offset) + entry.size > file.Size())
            throw Util::XFileRead(entry.name);
        total += entry.size;
    }

    CheckFreeSpace(options.folder, total);
    MemberExtractor extractor(options.folder, options.force);
    for (const int i : members)
        extractor.CheckTarget(archive.GetEntry(i).name);

    Progress progress("Extracting", total);
    uint64_t done = 0;
    for (const int i : members) {
        const SubFileEntry& entry = archive.GetEntry(i);
        const std::string shown = Printable(entry.name);
        extractor.Extract(file.Handle(), entry.offset, entry.size, entry.name, entry.name,
                          [&](uint64_t copied) { progress.Update(done + copied, shown); });
        progress.Update(done + entry.size, shown);
        done += entry.size;
    }
    progress.Finish();
    Platform::SyncDirectory(extractor.PathOf(std::string()));
    return ExitSuccess;
}

// ---- dat pack ------------------------------------------------------------------------

struct PackOptions
{
    std::string folder;
    bool force = false;
};

// The archive being built: a hidden file beside the track's archive, removed unless
// it was put in place, and removed too when a signal ends the program meanwhile.
class TemporaryArchive
{
public:
    TemporaryArchive(const Vize::VizeDirectory& folder, const std::string& archiveName)
        : m_folder(folder.Path())
    {
        static std::mt19937_64 generator{std::random_device{}()};
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0;; ++attempt) {
            // A short name, whatever the length of the archive's: the folder's name may
            // take all but the four bytes of ".dat". The six-letter extension keeps the
            // file out of its own archive ("Name not 8.3").
            m_name = ".vistrel.";
            for (int i = 0; i < 6; ++i)
                m_name += letters[generator() % (sizeof letters - 1)];
            try {
                const InterruptsHeld held;
                m_archive = std::make_unique<ICR2DatFile>(Vize::NewArchive, Path());
                Platform::SetInterruptCleanup(Path());
                return;
            } catch (const Util::XFileOpen& error) {
                // The reason is told for the archive the hidden file was to become.
                if (attempt == 99 || !Platform::Inspect(Path()).exists)
                    throw Util::XFileOpen(m_folder + archiveName, error.GetReason());
            }
        }
    }
    ~TemporaryArchive()
    {
        m_archive.reset();
        if (!m_placed)
            Platform::Remove(Path());
        Platform::SetInterruptCleanup(std::string());
    }
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;

    std::string Path() const { return m_folder + m_name; }
    const std::string& Name() const { return m_name; }
    ICR2DatFile& Archive() { return *m_archive; }
    // Closes the archive file.
    void Close() { m_archive.reset(); }
    void Placed()
    {
        m_placed = true;
        Platform::SetInterruptCleanup(std::string());
    }

private:
    std::string m_folder;
    std::string m_name;
    std::unique_ptr<ICR2DatFile> m_archive;
    bool m_placed = false;
};

// The name of the folder's existing archive on disk: the exact name first, else one
// that differs only in letter case; empty when there is none.
std::string ExistingArchive(const Vize::VizeDirectory& folder, const std::string& archiveName)
{
    if (Platform::Inspect(folder.Path() + archiveName).exists)
        return archiveName;
    for (const auto& entry : Platform::ListDirectory(folder.Path())) {
        if (!entry.isDirectory && Util::CompareNoCase(entry.name, archiveName) == 0)
            return entry.name;
    }
    return std::string();
}

// Whether path lies inside the folder (or a folder below it), judged both by the
// path's letters and by where the folder's own links lead.
bool IsInside(const std::string& path, const std::string& folder)
{
    if (path.compare(0, folder.size(), folder) == 0)
        return true;
    std::error_code error;
    const std::string real = std::filesystem::weakly_canonical(path, error).string();
    const std::string realFolder = std::filesystem::weakly_canonical(folder, error).string() + "/";
    return !error && real.compare(0, realFolder.size(), realFolder) == 0;
}

// The builder's choice as the user reads it: the included files, with where each
// symbolic link leads, then the excluded files with their reasons; the hidden archive
// being built is left out.
void PrintChoice(const std::vector<Vize::SubFileChoice>& choices, const std::string& folder,
                 const std::string& building)
{
    std::string text = "Included files\n\n";
    for (const auto& choice : choices) {
        if (!choice.reason.empty())
            continue;
        text += Printable(choice.name);
        if (Platform::Inspect(folder + choice.name).isLink) {
            if (choice.linkTarget.empty())
                text += "\tSymbolic link that cannot be followed";
            else
                text += "\tSymbolic link to " + Printable(choice.linkTarget)
                      + (IsInside(choice.linkTarget, folder) ? "" : ", outside the folder");
        }
        text += "\n";
    }
    text += "\nExcluded files\n\n";
    for (const auto& choice : choices) {
        if (!choice.reason.empty() && choice.name != building)
            text += Printable(choice.name) + "\t" + Printable(choice.reason) + "\n";
    }
    std::cout << text;
    std::cout.flush();
}

// Passes on the library's exception that is being handled, naming the archive where
// it named the hidden file that was to become it.
[[noreturn]] void RethrowForArchive(const std::string& building, const std::string& archive)
{
    try {
        throw;
    } catch (const Util::XFileFormat& error) {
        if (error.GetName() == building)
            throw Util::XFileFormat(archive, error.GetMessage());
        throw;
    } catch (const Util::XFileOpen& error) {
        if (error.GetName() == building)
            throw Util::XFileOpen(archive, error.GetReason());
        throw;
    } catch (const Util::XFileRead& error) {
        if (error.GetName() == building)
            throw Util::XFileRead(archive);
        throw;
    } catch (const Util::XFileWrite& error) {
        if (error.GetName() == building)
            throw Util::XFileWrite(archive);
        throw;
    } catch (const Util::XFileSeek& error) {
        if (error.GetName() == building)
            throw Util::XFileSeek(archive);
        throw;
    }
}

// Writes the collected archive into the hidden file, reads it back, and makes its
// bytes durable; errors name the hidden file.
void WriteHidden(TemporaryArchive& building, const Vize::VizeDirectory& folder, const std::string& existing,
                 int count)
{
    uint64_t total = ICR2DatFile::HeaderSize + uint64_t(ICR2DatFile::RecordSize) * uint64_t(count);
    for (int i = 0; i < count; ++i)
        total += Platform::InspectTarget(folder.Path() + building.Archive().GetEntry(i).name).size;
    {
        Progress progress("Packing", total);
        progress.WatchFile(building.Path());
        building.Archive().WriteArchive();
    }
    building.Close();

    // Read the new archive back before it takes the old one's place, and make its bytes
    // durable first, so that the name never stands for a half-written archive.
    {
        const ICR2DatFile written(building.Path(), false);
        if (written.GetSubFileCount() != count)
            throw Util::XFileFormat(building.Path(), "ICR2 dat file subfile count error");
    }
    // Opened for writing: Windows flushes (FlushFileBuffers) only through a handle that
    // may write, and lets it be opened so only once the reader above has let go.
    int error = 0;
    const Platform::Handle handle = Platform::Open(building.Path(), true, false,
                                                   Platform::OpenMode::OpenExisting, error);
    if (!existing.empty() && handle != Platform::InvalidHandle) {
        // The new archive takes the old one's permissions.
        const Platform::FileInfo old = Platform::Inspect(folder.Path() + existing);
        if (old.isRegular)
            Platform::SetMode(handle, old.mode);
    }
    if (handle == Platform::InvalidHandle || !Platform::Sync(handle)) {
        Platform::Close(handle);
        throw Util::XFileWrite(building.Path());
    }
    Platform::Close(handle);
}

int Pack(const PackOptions& options)
{
    bool isDirectory = false;
    if (!Platform::GetAttributes(options.folder, isDirectory))
        throw Util::XFileOpen(options.folder, Platform::ErrorText(Platform::ErrorNotFound));
    if (!isDirectory)
        throw Util::XFileOpen(options.folder, Platform::ErrorText(Platform::ErrorNotDirectory));
    const Vize::VizeDirectory folder(options.folder);
    if (folder.IsRoot())
        throw Failure("The root folder is not a track folder; nothing was packed");

    std::string archiveName = folder.Name() + ".dat";
    const std::string existing = ExistingArchive(folder, archiveName);
    if (!existing.empty()) {
        archiveName = existing;
        if (!options.force)
            throw Failure(Printable(folder.Path() + existing) + " exists; use --force to replace it");
    }
    const std::string target = folder.Path() + archiveName;

    TemporaryArchive building(folder, archiveName);
    PrintChoice(building.Archive().ChooseSubFiles(), folder.Path(), building.Name());

    const int count = building.Archive().GetSubFileCount();
    if (count == 0)
        throw Failure("No file of " + Printable(folder.Path())
                      + " belongs in a track archive; nothing was packed");
    try {
        WriteHidden(building, folder, existing, count);
    } catch (const Util::Exception&) {
        // The hidden file stands for the archive it was to become.
        RethrowForArchive(building.Path(), target);
    }

    int error = 0;
    const Platform::Handle directory = Platform::OpenDirectory(folder.Path(), error);
    if (directory == Platform::InvalidHandle)
        throw Util::XFileWrite(target);
    const bool renamed = Platform::RenameIn(directory, building.Name(), archiveName, options.force, error);
    if (renamed)
        building.Placed();
    Platform::Close(directory);
    if (!renamed) {
        if (error == Platform::ErrorExists)
            throw Failure(Printable(target) + " exists; use --force to replace it");
        throw Util::XFileWrite(target);
    }
    Platform::SyncDirectory(folder.Path());

    std::cout << "\nWrote " << Printable(target) << ": " << count << (count == 1 ? " file, " : " files, ")
              << Platform::Inspect(target).size << " bytes\n";
    return ExitSuccess;
}

} // namespace

void AddDatCommands(CLI::App& app, Action& action)
{
    CLI::App* dat = app.add_subcommand("dat", "List, extract and pack ICR2 track archives (.dat)");
    dat->require_subcommand(1);

    auto list = std::make_shared<ListOptions>();
    CLI::App* listCommand = dat->add_subcommand(
        "list", "List the members of an archive: name, size and offset in bytes");
    listCommand->add_option("ARCHIVE", list->archive, "The archive (.dat)")->required();
    listCommand->add_flag("--json", list->json, "Write JSON instead of a table");
    listCommand->callback([&action, list] { action = [list] { return List(*list); }; });

    auto extract = std::make_shared<ExtractOptions>();
    CLI::App* extractCommand = dat->add_subcommand(
        "extract", "Write members of an archive as files into a folder.\n"
                   "Every name is checked first: a name that is empty, . or .., holds a slash, a backslash,\n"
                   "a colon or a control character, or repeats an earlier name ignoring letter case, is\n"
                   "refused and nothing is extracted. Files are created only inside DIR, never through a\n"
                   "symbolic link, and an existing file is kept unless --force is given. What the members\n"
                   "add up to must fit in the free space of DIR's file system, or nothing is written.");
    extractCommand->add_option("ARCHIVE", extract->archive, "The archive (.dat)")->required();
    extractCommand->add_option("MEMBER", extract->members,
                               "Members to extract, letter case ignored (default: all)");
    extractCommand
        ->add_option("-C,--directory", extract->folder, "The folder to write into; created when missing")
        ->required();
    extractCommand->add_flag("-f,--force", extract->force, "Replace files that exist in DIR");
    extractCommand->callback([&action, extract] { action = [extract] { return Extract(*extract); }; });

    auto pack = std::make_shared<PackOptions>();
    CLI::App* packCommand = dat->add_subcommand(
        "pack", "Pack a track folder's files into its archive, FOLDER/<folder name>.dat, and report\n"
                "which files were included and which were left out, and where each included symbolic\n"
                "link leads. Only regular files go in, and no name that dat extract would refuse.\n"
                "An existing archive is refused unless --force is given; it is then replaced only\n"
                "once the new one is complete.");
    packCommand->add_option("FOLDER", pack->folder, "The track folder")->required();
    packCommand->add_flag("-f,--force", pack->force, "Replace the folder's existing archive");
    packCommand->callback([&action, pack] { action = [pack] { return Pack(*pack); }; });
}

} // namespace Kelto::Cli
