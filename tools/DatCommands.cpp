// dat list, dat extract, dat pack: the track archive (ICR2 .dat) from the command line.

#include "tools/CliApp.h"
#include "tools/Failure.h"
#include "tools/MemberExtractor.h"
#include "tools/Progress.h"
#include "tools/TextOutput.h"

#include "Vize/ICR2DatFile.h"
#include "Vize/VizeDirectory.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/Platform.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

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
            members.push_back({{"name", JsonText(entry.name)}, {"size", entry.size}, {"offset", entry.offset}});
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

    std::vector<int> members;
    std::map<std::string, std::string> seen;   // lower-cased name -> first name as stored
    for (int i = 0; i < count; ++i) {
        if (!chosen[size_t(i)])
            continue;
        const std::string& name = archive.GetEntry(i).name;
        const std::string refusal = NameRefusal(name);
        if (!refusal.empty())
            throw Failure("Refused to extract member " + Quoted(name) + " of " + Printable(archiveName)
                          + ": " + refusal);
        const auto [earlier, isNew] = seen.emplace(Util::ToLower(name), name);
        if (!isNew)
            throw Failure("Refused to extract member " + Quoted(name) + " of " + Printable(archiveName)
                          + ": the name repeats the earlier member " + Quoted(earlier->second)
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
    return ExitSuccess;
}

// ---- dat pack ------------------------------------------------------------------------

struct PackOptions
{
    std::string folder;
    bool force = false;
};

// The archive being built: a hidden file beside the track's archive, removed unless
// it was put in place.
class TemporaryArchive
{
public:
    explicit TemporaryArchive(const Vize::VizeDirectory& folder, const std::string& archiveName)
        : m_folder(folder.Path())
    {
        static std::mt19937_64 generator{std::random_device{}()};
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0;; ++attempt) {
            // The six-letter extension keeps the file out of its own archive ("Name not 8.3").
            m_name = "." + archiveName + ".";
            for (int i = 0; i < 6; ++i)
                m_name += letters[generator() % (sizeof letters - 1)];
            try {
                m_archive = std::make_unique<ICR2DatFile>(Vize::NewArchive, Path());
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
    }

    std::string Path() const { return m_folder + m_name; }
    const std::string& Name() const { return m_name; }
    ICR2DatFile& Archive() { return *m_archive; }
    // Closes the archive file.
    void Close() { m_archive.reset(); }
    void Placed() { m_placed = true; }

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

// The builder's report without the line of the archive being built.
std::string ReportWithout(const std::string& report, const std::string& name)
{
    std::istringstream lines(report);
    std::string result;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, name.size() + 1, name + "\t") == 0)
            continue;
        result += line + "\n";
    }
    return result;
}

int Pack(const PackOptions& options)
{
    bool isDirectory = false;
    if (!Platform::GetAttributes(options.folder, isDirectory))
        throw Util::XFileOpen(options.folder, Platform::ErrorText(Platform::ErrorNotFound));
    if (!isDirectory)
        throw Util::XFileOpen(options.folder, Platform::ErrorText(ENOTDIR));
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

    TemporaryArchive building(folder, archiveName);
    std::ostringstream report;
    building.Archive().CollectSubFiles(report);
    std::cout << ReportWithout(report.str(), building.Name());
    std::cout.flush();

    const int count = building.Archive().GetSubFileCount();
    if (count == 0)
        throw Failure("No file of " + Printable(folder.Path())
                      + " belongs in a track archive; nothing was packed");

    uint64_t total = ICR2DatFile::HeaderSize + uint64_t(ICR2DatFile::RecordSize) * uint64_t(count);
    for (int i = 0; i < count; ++i)
        total += Platform::InspectTarget(folder.Path() + building.Archive().GetEntry(i).name).size;
    try {
        Progress progress("Packing", total);
        progress.WatchFile(building.Path());
        building.Archive().WriteArchive();
    } catch (const Util::XFileWrite& error) {
        // The hidden file stands for the archive it was to become.
        if (error.GetName() == building.Path())
            throw Util::XFileWrite(folder.Path() + archiveName);
        throw;
    }
    building.Close();

    // Read the new archive back before it takes the old one's place, and make its bytes
    // durable first, so that the name never stands for a half-written archive.
    const ICR2DatFile written(building.Path(), false);
    if (written.GetSubFileCount() != count)
        throw Util::XFileFormat(building.Path(), "ICR2 dat file subfile count error");
    int error = 0;
    const Platform::Handle handle =
        Platform::Open(building.Path(), false, false, Platform::OpenMode::OpenExisting, error);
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

    const std::string target = folder.Path() + archiveName;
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
        "extract",
        "Write members of an archive as files into a folder.\n"
        "Every name is checked first: a name that is empty, . or .., holds a slash, a backslash,\n"
        "a colon or a control character, or repeats an earlier name ignoring letter case, is\n"
        "refused and nothing is extracted. Files are created only inside DIR, never through a\n"
        "symbolic link, and an existing file is kept unless --force is given.");
    extractCommand->add_option("ARCHIVE", extract->archive, "The archive (.dat)")->required();
    extractCommand->add_option("MEMBER", extract->members,
                               "Members to extract, letter case ignored (default: all)");
    extractCommand->add_option("-C,--directory", extract->folder,
                               "The folder to write into; created when missing")
        ->required();
    extractCommand->add_flag("-f,--force", extract->force, "Replace files that exist in DIR");
    extractCommand->callback([&action, extract] { action = [extract] { return Extract(*extract); }; });

    auto pack = std::make_shared<PackOptions>();
    CLI::App* packCommand = dat->add_subcommand(
        "pack",
        "Pack a track folder's files into its archive, FOLDER/<folder name>.dat, and report\n"
        "which files were included and which were left out. An existing archive is refused\n"
        "unless --force is given; it is then replaced only once the new one is complete.");
    packCommand->add_option("FOLDER", pack->folder, "The track folder")->required();
    packCommand->add_flag("-f,--force", pack->force, "Replace the folder's existing archive");
    packCommand->callback([&action, pack] { action = [pack] { return Pack(*pack); }; });
}

} // namespace Kelto::Cli
