// cam show, cam export, cam import, cam check: a track's cameras from the command line.

#include "tools/CameraSource.h"
#include "tools/CliApp.h"
#include "tools/Failure.h"
#include "tools/Interrupts.h"
#include "tools/TextOutput.h"

#include "Vize/CameraChecks.h"
#include "Vize/CameraText.h"
#include "Vize/GPLCamFile.h"
#include "Vize/GPLTrackCamera.h"
#include "Vize/PathName.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/LockFile.h"
#include "Util/Platform.h"
#include "Util/SafeFile.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>

namespace Kelto::Cli {

using Util::CountedPtr;
using Vize::Camera;
using Vize::CameraGroupName;
using Vize::CamFile;

namespace {

// Camera text larger than this is not a camera file's export.
constexpr uint64_t MaxCameraText = 64u << 20;

// The raw mode word of a track camera; 1 for the pit-lane camera, which is always fixed.
int32_t ModeWord(const Camera& camera)
{
    // The pointer form of dynamic_cast gives null for another kind of camera, so such a camera
    // falls through to the answer below instead of raising an exception.
    if (const auto* track = dynamic_cast<const Vize::GPLTrackCamera*>(&camera))
        return track->GetModeWord();
    return camera.IsFixed() ? 1 : 0;
}

// Each camera with its index inside its group, in file order.
template <class Visit>
void ForEachCamera(const CamFile& file, Visit visit)
{
    // One counter per group, with the camera type itself as the subscript. This relies on the
    // values from TV1 to Pitlane lying between 0 and 2; another group would need a larger array.
    uint32_t counts[3] = {0, 0, 0};
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        // The counted pointer holds the camera for the length of the visit. visit receives a plain
        // reference, so whatever it wants to keep has to be copied out, as the callers here do
        // with a JSON value or a row.
        const CountedPtr<const Camera> camera = file.GetCamera(i);
        const auto type = camera->GetType();
        // The post-increment hands out the count before raising it: cameras in the order TV1, TV2,
        // TV1 get the indexes 0, 0, 1. A type outside the three groups gets 0 and leaves the
        // counters alone, which also keeps the subscript inside the array.
        const uint32_t index = type >= Camera::TV1 && type <= Camera::Pitlane ? counts[type]++ : 0;
        visit(*camera, index);
    }
}

// Where the cameras were read from, in one line.
std::string SourceText(const CameraSource& source)
{
    // For an archive, where.path names the archive itself, so the camera file's own name has to be
    // added; otherwise where.path already says everything.
    if (source.where.fromArchive)
        return Printable(source.fileName) + " in the archive " + Printable(source.where.path);
    return Printable(source.where.path);
}

// ---- cam show ------------------------------------------------------------------------

struct ShowOptions
{
    std::string path;
    bool json = false;
};

nlohmann::ordered_json CameraAsJson(const Camera& camera, uint32_t index)
{
    // The ordered variant writes the keys in the order they are assigned here, so moving a line
    // below changes the output.
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["group"] = CameraGroupName(camera.GetType());
    value["index"] = index;
    // A camera with neither kind of position gets no position keys at all, rather than keys with
    // null. Readers of the JSON must test which set is present.
    if (camera.HasTrackPosition()) {
        value["longitude"] = JsonNumber(camera.GetLongitude());
        value["latitude"] = JsonNumber(camera.GetLatitude());
        value["altitude"] = JsonNumber(camera.GetAltitude());
        // The camera holds its switch point as an offset from its own longitude, while the output
        // gives the absolute value: longitude 1200 with offset -150 is written as 1050.
        value["switchLongitude"] = JsonNumber(camera.GetLongitude() + camera.GetSwitchLongitudeOffset());
    } else if (camera.HasXYZ()) {
        value["x"] = JsonNumber(camera.GetX());
        value["y"] = JsonNumber(camera.GetY());
        value["z"] = JsonNumber(camera.GetZ());
    }
    // Whatever is not fixed is called free here, while the zooms further down are added on IsFree
    // alone.
    value["mode"] = camera.IsFixed() ? "fixed" : "free";
    value["modeWord"] = ModeWord(camera);
    if (camera.IsFixed()) {
        value["yaw"] = JsonNumber(Util::RadToDeg(camera.GetYaw()));
        value["pitch"] = JsonNumber(Util::RadToDeg(camera.GetPitch()));
        value["roll"] = JsonNumber(Util::RadToDeg(camera.GetRoll()));
        // Of the three fields of vision the first is an angle in radians and is converted, so
        // about 1.0472 becomes 60. The other two are passed on unconverted, just as in
        // CameraAsRow.
        value["fieldOfVision1"] = JsonNumber(Util::RadToDeg(camera.GetFieldOfVision1()));
        value["fieldOfVision2"] = JsonNumber(camera.GetFieldOfVision2());
        value["fieldOfVision3"] = JsonNumber(camera.GetFieldOfVision3());
    } else if (camera.IsFree()) {
        value["startZoom"] = JsonNumber(camera.GetStartZoom());
        value["midZoom"] = JsonNumber(camera.GetMidZoom());
        value["endZoom"] = JsonNumber(camera.GetEndZoom());
    }
    return value;
}

// The row must have exactly the 15 cells of the header in Show: 1 name, 4 for the position, 1
// mode, 3 zooms and 6 for angles and fields of vision. Each branch therefore fills its cells with
// dashes when the camera lacks the values; leaving some out would shift the rest under the wrong
// headings.
std::vector<std::string> CameraAsRow(const Camera& camera, uint32_t index)
{
    const std::string none = "-";
    std::vector<std::string> row = {Vize::CameraName(camera.GetType(), index)};
    if (camera.HasTrackPosition()) {
        const float switchLongitude = camera.GetLongitude() + camera.GetSwitchLongitudeOffset();
        row.insert(row.end(), {FormatNumber(camera.GetLongitude()), FormatNumber(camera.GetLatitude()),
                               FormatNumber(camera.GetAltitude()), FormatNumber(switchLongitude)});
    } else if (camera.HasXYZ()) {
        // X, Y and Z share the first three position columns with longitude, latitude and altitude.
        // There is no switch longitude to go with them, hence the dash in the fourth.
        row.insert(row.end(), {FormatNumber(camera.GetX()), FormatNumber(camera.GetY()),
                               FormatNumber(camera.GetZ()), none});
    } else {
        row.insert(row.end(), {none, none, none, none});
    }
    const int32_t word = ModeWord(camera);
    // A fixed camera whose mode word is not the usual 1 shows it, for example "fixed (3)", so the
    // unusual value is not hidden behind the word.
    if (camera.IsFixed())
        row.push_back(word == 1 ? "fixed" : "fixed (" + std::to_string(word) + ")");
    else
        row.push_back("free");
    // The zooms and the angles are decided by two separate tests, not by one if and else, because
    // both groups of columns must be filled for every camera, one of them usually with dashes.
    if (camera.IsFree()) {
        row.insert(row.end(), {FormatNumber(camera.GetStartZoom()), FormatNumber(camera.GetMidZoom()),
                               FormatNumber(camera.GetEndZoom())});
    } else {
        row.insert(row.end(), {none, none, none});
    }
    if (camera.IsFixed()) {
        row.insert(row.end(),
                   {FormatNumber(Util::RadToDeg(camera.GetYaw())),
                    FormatNumber(Util::RadToDeg(camera.GetPitch())),
                    FormatNumber(Util::RadToDeg(camera.GetRoll())),
                    FormatNumber(Util::RadToDeg(camera.GetFieldOfVision1())),
                    FormatNumber(camera.GetFieldOfVision2()), FormatNumber(camera.GetFieldOfVision3())});
    } else {
        row.insert(row.end(), {none, none, none, none, none, none});
    }
    return row;
}

int Show(const ShowOptions& options)
{
    const CameraSource source = OpenCameraFile(options.path);
    if (options.json) {
        // Created as an array explicitly: a default JSON value is null, and a file without cameras
        // should give [] instead.
        nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
        ForEachCamera(*source.file, [&](const Camera& camera, uint32_t index) {
            cameras.push_back(CameraAsJson(camera, index));
        });
        PrintJson(std::cout, {{"cameraFile", JsonText(source.fileName)},
                              {"location", JsonText(source.where.path)},
                              {"inArchive", source.where.fromArchive},
                              {"cameras", cameras}});
        return ExitSuccess;
    }

    Table table({"Camera", "Longitude/X", "Latitude/Y", "Altitude/Z", "Switch", "Mode", "StartZoom",
                 "MidZoom", "EndZoom", "Yaw", "Pitch", "Roll", "FoV", "FoV2", "FoV3"});
    // Covers columns 1 to 14 and leaves the camera name in column 0 alone. Column 5, Mode, holds
    // words and is the one in this range that is not right-aligned. Both numbers have to follow
    // when a column is added or moved.
    for (size_t column = 1; column < 15; ++column)
        table.SetRightAligned(column, column != 5);
    ForEachCamera(*source.file,
                  [&](const Camera& camera, uint32_t index) { table.AddRow(CameraAsRow(camera, index)); });
    // Printing starts after all rows have been made, so an exception while reading the cameras
    // leaves standard output empty.
    std::cout << SourceText(source) << "\n\n";
    table.Print(std::cout);
    return ExitSuccess;
}

// ---- cam export ----------------------------------------------------------------------

struct ExportOptions
{
    std::string path;
    std::string format;
    // Stays empty when the option is not given, which Export treats like "-": standard output.
    std::string output;
};

// A camera file or text written through a hidden file that takes the target's place
// once it is complete; a signal that ends the program meanwhile removes it.
class ReplacedFile
{
public:
    explicit ReplacedFile(const std::string& path)
    {
        // Holds interrupts back until the constructor ends. A signal arriving between the creation
        // of the hidden file and its registration for cleanup would otherwise leave the file
        // behind.
        const InterruptsHeld held;
        m_file = std::make_shared<Util::SafeFile>(path);
        Util::Platform::SetInterruptCleanup(m_file->GetTemporaryPath());
    }
    // Runs after a failed write as well as after Commit, so no path stays registered for a file
    // that this object no longer manages. The body runs before m_file is released.
    ~ReplacedFile() { Util::Platform::SetInterruptCleanup(std::string()); }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Everything must be written through this stream before Commit is called.
    const CountedPtr<Util::SafeFile>& Stream() const { return m_file; }
    void Commit()
    {
        // The registration is dropped after the commit, not before: until the hidden file has
        // taken the target's place, a signal must still be able to remove it. If the commit
        // throws, the destructor drops the registration.
        m_file->Commit();
        Util::Platform::SetInterruptCleanup(std::string());
    }

private:
    CountedPtr<Util::SafeFile> m_file;
};

// Whether path names something that exists and is neither a regular file nor a
// folder (a pipe, a terminal, /dev/stdout): such a thing is read or written as a
// stream, never replaced.
bool IsStream(const std::string& path)
{
    // A path that does not exist gives false, so a new output goes through ReplacedFile like an
    // existing regular file. A folder gives false too and is left to the ordinary file code.
    const Util::Platform::FileInfo info = Util::Platform::InspectTarget(path);
    return info.exists && !info.isRegular && !info.isDirectory;
}

// Something that is not a regular file (a pipe, a terminal, a device), open to be read
// or written as it stands; closed when the object goes.
class OpenedStream
{
public:
    // path is what gets opened; name serves for the error message alone. write chooses the
    // direction.
    OpenedStream(const std::string& path, const std::string& name, bool write)
    {
        int error = 0;
        m_handle = Util::Platform::OpenStream(path, write, error);
        // When the constructor throws, the destructor does not run, so Close is not called with
        // the invalid handle.
        if (m_handle == Util::Platform::InvalidHandle)
            throw Util::XFileOpen(name, Util::Platform::ErrorText(error));
    }
    ~OpenedStream() { Util::Platform::Close(m_handle); }
    // A copy would close the same handle a second time.
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;

    Util::Platform::Handle Handle() const { return m_handle; }

private:
    Util::Platform::Handle m_handle = Util::Platform::InvalidHandle;
};

// Writes the bytes to something that is not a regular file, as they are.
void WriteDirectly(const std::string& path, const std::string& bytes)
{
    const std::string name = Vize::PathName(path).FullName();
    const OpenedStream out(path, name, true);
    // There is no hidden file on this route: bytes sent before a failure have already reached the
    // other side and cannot be taken back.
    if (!Util::Platform::WriteAll(out.Handle(), bytes.data(), bytes.size()))
        throw Util::XFileWrite(name);
}

void WriteText(const std::string& path, const std::string& text)
{
    if (IsStream(path)) {
        WriteDirectly(path, text);
        return;
    }
    // Until Commit the target keeps its old contents, so an exception from Write leaves them in
    // place.
    ReplacedFile file(path);
    file.Stream()->Write(uint32_t(text.size()), text.data());
    file.Commit();
}

int Export(const ExportOptions& options)
{
    const CameraSource source = OpenCameraFile(options.path);
    // The command line admits just json and csv, so everything but csv means JSON. The whole text
    // is made before the output is opened, and a failed conversion therefore leaves an existing
    // output file untouched.
    const std::string text = options.format == "csv" ? Vize::CamFileToCsv(*source.file)
                                                     : Vize::CamFileToJson(*source.file);
    if (options.output.empty() || options.output == "-")
        std::cout << text;
    else
        WriteText(options.output, text);
    return ExitSuccess;
}

// A camera file's bytes gathered in memory, for a target that is written directly.
class MemoryStream : public Util::BinaryStream
{
public:
    explicit MemoryStream(std::string name)
        : m_name(std::move(name))
    {
    }
    void Read(uint32_t size, void* buffer) override
    {
        // The subtraction cannot wrap around, because m_position never exceeds the number of
        // bytes; Read, Write and Seek all keep to that. With 10 bytes and position 8, a read of 3
        // is refused since 2 remain, and nothing is copied.
        if (size > m_bytes.size() - m_position)
            throw Util::XFileRead(m_name);
        std::memcpy(buffer, m_bytes.data() + m_position, size);
        m_position += size;
    }
    void Write(uint32_t size, const void* buffer) override
    {
        // Grows the buffer just as far as needed: 10 bytes, position 8 and a write of 4 make 12
        // bytes. A write that ends within the existing bytes overwrites them and keeps the size.
        if (m_bytes.size() < m_position + size)
            m_bytes.resize(m_position + size);
        std::memcpy(m_bytes.data() + m_position, buffer, size);
        m_position += size;
    }
    uint64_t Tell() override { return m_position; }
    void Seek(uint64_t position) override
    {
        // The end itself is a valid position, where the next Write appends; beyond it there would
        // be a gap. The test comes before the conversion to size_t, so the conversion loses
        // nothing.
        if (position > m_bytes.size())
            throw Util::XFileSeek(m_name);
        m_position = size_t(position);
    }
    uint64_t GetSize() override { return m_bytes.size(); }
    // True as soon as the position reaches the end, without a failed read first; an empty stream
    // is at its end from the start.
    bool IsEOF() override { return m_position == m_bytes.size(); }
    std::string GetName() const override { return m_name; }

    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_name;
    std::string m_bytes;
    size_t m_position = 0;
};

// ---- cam import ----------------------------------------------------------------------

struct ImportOptions
{
    std::string input;
    std::string output;
    // Empty means that ChooseFormat decides.
    std::string format;
    // Skips two separate checks in Import: the one for the kind of the existing file and the one
    // for the lock.
    bool force = false;
};

// Reads camera text from a stream (standard input, a pipe) up to the size that a
// file may have, checked as it is read: a stream that never ends is refused as soon
// as it holds more.
std::string ReadStream(std::istream& in, const std::string& sourceName)
{
    std::string text;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last block is usually short, and read then sets the fail bit although bytes arrived,
        // so gcount decides how much to take. An input of 70000 bytes comes as 65536 and then
        // 4464, after which the loop ends.
        text.append(buffer, size_t(in.gcount()));
        // Tested after the append, so the text can pass the limit by at most one buffer before it
        // is refused. Exactly 64 MiB is still accepted.
        if (text.size() > MaxCameraText)
            throw Failure(Printable(sourceName) + " is too large to hold camera text");
    }
    // The end of input sets the eof and fail bits, which is normal here. The bad bit means a real
    // read error, and without this test the part read so far would pass for the whole text.
    if (in.bad())
        throw Util::XFileRead(sourceName);
    return text;
}

// sourceName is a result: the name for messages, which Import also hands to the parsers. The
// stream routes set it before reading so that their own errors can use it.
std::string ReadText(const std::string& path, std::string& sourceName)
{
    if (path == "-") {
        sourceName = "standard input";
        return ReadStream(std::cin, sourceName);
    }
    if (IsStream(path)) {
        // A pipe given by name, as a shell's process substitution gives one.
        sourceName = Vize::PathName(path).FullName();
        const OpenedStream in(path, sourceName, false);
        std::string text;
        char buffer[65536];
        for (;;) {
            // A pipe may deliver less than a full buffer at a time, so a short count is not the
            // end; just 0 is. A negative count is an error and must be caught before the
            // conversion to size_t, where it would become a huge length.
            const int64_t done = Util::Platform::ReadSome(in.Handle(), buffer, sizeof buffer);
            if (done < 0)
                throw Util::XFileRead(sourceName);
            if (done == 0)
                return text;
            text.append(buffer, size_t(done));
            if (text.size() > MaxCameraText)
                throw Failure(Printable(sourceName) + " is too large to hold camera text");
        }
    }
    const auto file = Util::BinaryFile::OpenRead(path);
    sourceName = file->GetName();
    const uint64_t size = file->GetSize();
    // A regular file tells its size beforehand, so one that is too large is refused before memory
    // is set aside for it. The limit also makes the conversion to 32 bits in the Read below
    // lossless.
    if (size > MaxCameraText)
        throw Failure(Printable(sourceName) + " is too large to hold camera text");
    std::string text(size, '\0');
    file->Read(uint32_t(size), text.data());
    return text;
}

// The format named, else the one the input's extension names, else JSON when the
// text begins with "{" and CSV otherwise.
std::string ChooseFormat(const ImportOptions& options, const std::string& text)
{
    if (!options.format.empty())
        return options.format;
    if (options.input != "-") {
        // Lower-cased and compared without the dot, so "Cams.JSON" counts as JSON. Another
        // extension, or none, as with /dev/fd/63, leaves the decision to the text.
        std::string extension = Util::ToLower(Vize::PathName(options.input).Extension());
        if (extension == "json" || extension == "csv")
            return extension;
    }
    // Blanks and line breaks before the first character are skipped. Empty or blank text gives
    // npos and is taken as CSV, whose parser then has to deal with it.
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '{' ? "json" : "csv";
}

// An existing file that is not a GPL camera file is not replaced by accident.
void CheckImportTarget(const std::string& path, bool force)
{
    if (force || !Util::FileExists(path))
        return;
    bool isCamFile = false;
    try {
        const auto file = Util::BinaryFile::OpenRead(path);
        // Starts as zeros so that a file shorter than four bytes, which is not read at all, fails
        // the comparison. An existing empty file thus counts as something other than a camera file
        // and needs --force.
        uint8_t id[4] = {0, 0, 0, 0};
        if (file->GetSize() >= 4)
            file->Read(4, id);
        // Compared byte by byte in file order, so the result does not depend on the machine's byte
        // order. Nothing after these four bytes is looked at.
        isCamFile = id[0] == 'M' && id[1] == 'A' && id[2] == 'C' && id[3] == 'T';
    } catch (const Util::RuntimeError&) {
        return; // the replacement itself reports what is wrong with the file
    }
    if (!isCamFile)
        throw Failure(Printable(Vize::PathName(path).FullName())
                      + " exists and is not a GPL camera file; use --force to replace it");
}

int Import(const ImportOptions& options)
{
    std::string sourceName;
    const std::string text = ReadText(options.input, sourceName);
    const std::string format = ChooseFormat(options, text);
    // The input is read and parsed completely before the target is looked at, so a mistake in the
    // text leaves the existing camera file alone.
    const CountedPtr<Vize::GPLCamFile> cameras = format == "csv" ? Vize::CamFileFromCsv(text, sourceName)
                                                                 : Vize::CamFileFromJson(text, sourceName);
    if (IsStream(options.output)) {
        // A pipe or a device (/dev/stdout) takes the camera file as it is.
        const auto bytes = std::make_shared<MemoryStream>(Vize::PathName(options.output).FullName());
        // The camera file writes to a BinaryStream, which must be able to seek and tell its size;
        // a pipe can do neither. Gathering the bytes first also means that a failure in Write
        // sends nothing to the pipe.
        cameras->Write(bytes);
        WriteDirectly(options.output, bytes->Bytes());
        return ExitSuccess;
    }
    CheckImportTarget(options.output, options.force);
    // The editor holds a lock beside the file it edits: the file is not written under
    // its hands. A lock of a process that is gone is taken over; one that cannot be
    // made (a read-only folder) leaves the write to fail with its own reason.
    std::unique_ptr<Util::LockFile> lock;
    // The lock is declared outside this block so that it lasts until the function returns, past
    // the commit. Being declared before the replaced file, it is also destroyed after it.
    if (!options.force) {
        lock = std::make_unique<Util::LockFile>(options.output);
        Util::LockOwner holder;
        std::string error;
        // Held is the one status that stops the import. holder is filled in for the message, which
        // names who has the file open.
        if (lock->TryLock("vistrel-cli", holder, error) == Util::LockFile::Status::Held)
            throw Failure(Printable(Vize::PathName(options.output).FullName()) + " is open in "
                          + Printable(Util::LockFile::Describe(holder)) + "; use --force to write it anyway");
    }
    ReplacedFile file(options.output);
    cameras->Write(file.Stream());
    file.Commit();
    return ExitSuccess;
}

// ---- cam check -----------------------------------------------------------------------

struct CheckOptions
{
    std::string path;
    bool json = false;
};

int Check(const CheckOptions& options)
{
    const CameraSource source = OpenCameraFile(options.path);
    const std::vector<Vize::CameraIssue> issues = Vize::CheckCameras(*source.file);
    if (options.json) {
        // An explicit array, so that a file without issues gives [] and not null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& issue : issues)
            list.push_back({{"group", CameraGroupName(issue.group)},
                            {"index", issue.indexInGroup},
                            {"message", JsonText(issue.message)}});
        PrintJson(std::cout, {{"cameraFile", JsonText(source.fileName)},
                              {"location", JsonText(source.where.path)},
                              {"inArchive", source.where.fromArchive},
                              {"issues", list}});
    } else {
        // Without issues nothing is printed here; the exit status alone tells the result.
        for (const auto& issue : issues)
            std::cout << Printable(Vize::IssueCameraName(issue)) << ": " << Printable(issue.message) << "\n";
    }
    // The same for both output forms, so a script can go by the status without parsing the text or
    // the JSON.
    return issues.empty() ? ExitSuccess : ExitFailure;
}

} // namespace

// Parsing the command line does not run a command: the callback of the chosen one merely stores it
// in action, for the caller to run afterwards. The callbacks hold action by reference, so it must
// outlive the parsing.
void AddCamCommands(CLI::App& app, Action& action)
{
    CLI::App* cam = app.add_subcommand("cam", "Show, check, compare, export and import a track's cameras");
    // Exactly one subcommand is needed; cam alone is a usage error.
    cam->require_subcommand(1);
    const char* const pathHelp = "A camera file, or a track folder or archive (.dat) for its camera file";

    // The parser keeps references to the fields of this object and fills them after this function
    // has returned. The callback's copy of the shared pointer keeps the object alive until then; a
    // local variable would be gone.
    auto show = std::make_shared<ShowOptions>();
    CLI::App* showCommand = cam->add_subcommand(
        "show", "Show the cameras: the camera (its group and its number in the group, counted from 1:\n"
                "TV1 4 is the fourth TV1 camera), longitude, latitude, altitude, switch longitude\n"
                "(absolute), mode, and the zooms or yaw, pitch, roll and fields of vision. Angles (yaw,\n"
                "pitch, roll, the first field of vision) are in degrees; numbers have six significant\n"
                "digits. The pit-lane camera has X, Y and Z in the position columns. In JSON, index is\n"
                "the camera's position in its group counted from 0 (TV1 4 has index 3).");
    showCommand->add_option("PATH", show->path, pathHelp)->required();
    showCommand->add_flag("--json", show->json,
                          "Write JSON instead of a table (values that are not finite are null)");
    // Two lambdas: the outer one is called by the parser once the values are in place, the inner
    // one is the work itself. The inner one holds its own copy of the pointer, so the options also
    // last until the action runs.
    showCommand->callback([&action, show] { action = [show] { return Show(*show); }; });

    auto check = std::make_shared<CheckOptions>();
    CLI::App* checkCommand = cam->add_subcommand(
        "check", "List likely mistakes, one line each with the camera it concerns (its group and its\n"
                 "number in the group, counted from 1: TV1 4 is the fourth TV1 camera): a longitude or\n"
                 "switch longitude that is not greater than the previous camera's of its group, a value\n"
                 "that is not finite, an unusual mode word. In JSON, index is the position in the group\n"
                 "counted from 0. Changes nothing. Exit status 0 when nothing was found, exit status 1\n"
                 "when something was found (or the camera file could not be read).");
    checkCommand->add_option("PATH", check->path, pathHelp)->required();
    checkCommand->add_flag("--json", check->json, "Write JSON instead of lines");
    checkCommand->callback([&action, check] { action = [check] { return Check(*check); }; });

    auto exporting = std::make_shared<ExportOptions>();
    CLI::App* exportCommand = cam->add_subcommand(
        "export", "Write the camera file as JSON or CSV with every stored value exactly, angles in\n"
                  "radians; cam import turns it back into the identical camera file.");
    exportCommand->add_option("PATH", exporting->path, pathHelp)->required();
    // Required, and limited to two exact words, which is what lets Export test for csv alone.
    exportCommand->add_option("--format", exporting->format, "json or csv")
        ->required()
        ->check(CLI::IsMember({"json", "csv"}));
    exportCommand->add_option("-o,--output", exporting->output,
                              "Write to this file (default: standard output)");
    exportCommand->callback([&action, exporting] { action = [exporting] { return Export(*exporting); }; });

    auto importing = std::make_shared<ImportOptions>();
    CLI::App* importCommand = cam->add_subcommand(
        "import", "Make a camera file from the JSON or CSV that cam export writes. OUT.cam is replaced\n"
                  "only when the new file is complete; an existing file that is not a camera file is\n"
                  "kept unless --force is given. A pipe or a device (/dev/stdout) is written directly.\n"
                  "FILE may be a pipe (<(...)); standard input and pipes are read up to 64 MiB.");
    importCommand->add_option("FILE", importing->input, "The JSON or CSV text (- for standard input)")
        ->required();
    importCommand->add_option("OUT", importing->output, "The camera file to write")->required();
    // Not required, unlike the format of export: left out, it stays empty and ChooseFormat picks
    // one.
    importCommand
        ->add_option("--format", importing->format,
                     "json or csv (default: by FILE's extension, else by its first character)")
        ->check(CLI::IsMember({"json", "csv"}));
    importCommand->add_flag("-f,--force", importing->force,
                            "Replace OUT even when it is not a camera file or the editor holds its lock");
    importCommand->callback([&action, importing] { action = [importing] { return Import(*importing); }; });

    // Adds its command under the same cam parent and receives the same action to store it in.
    AddCamDiffCommand(*cam, action);
}

} // namespace Kelto::Cli
