#include "tools/MemberExtractor.h"

#include "tools/Failure.h"
#include "tools/TextOutput.h"

#include "Util/Exception.h"
#include "Util/PathRules.h"

#include <algorithm>
#include <cerrno>

namespace Kelto::Cli {

namespace Platform = Util::Platform;

namespace {

// Members are copied in pieces of this size, between which the progress line moves.
constexpr uint64_t PieceSize = 8u << 20;

} // namespace

namespace {

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name devices on Windows, whatever
// extension follows them ("nul.trk" is NUL there too) and whatever their case.
bool IsReservedDeviceName(const std::string& name)
{
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)
        && stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

// The same names are refused on every platform, so that an archive extracts alike
// wherever it is opened.
std::string NameRefusal(const std::string& name)
{
    if (name.empty())
        return "the name is empty";
    if (name == "." || name == "..")
        return "the name stands for a folder";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/')
            return "the name holds a slash";
        if (c == '\\')
            return "the name holds a backslash";
        if (c == ':')
            return "the name holds a colon";
        if (byte < 0x20 || byte == 0x7F)
            return "the name holds a control character";
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return "the name holds a character Windows forbids in file names";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "the name ends in a dot or a space, which Windows drops";
    if (IsReservedDeviceName(name))
        return "the name is a device on Windows";
    return std::string();
}

MemberExtractor::MemberExtractor(const std::string& folder, bool overwrite)
    : m_folder(folder)
    , m_overwrite(overwrite)
{
    // Trailing separators go, except the one a root keeps ("/", "D:\").
    for (std::string before; before != m_folder;) {
        before = m_folder;
        Util::PathRules::DropTrailingSeparator(m_folder);
    }
    int error = 0;
    bool isDirectory = false;
    if (!Platform::GetAttributes(m_folder, isDirectory) && !Platform::CreateDirectories(m_folder, error))
        throw Util::XFileOpen(m_folder, Platform::ErrorText(error));
    m_handle = Platform::OpenDirectory(m_folder, error);
    if (m_handle == Platform::InvalidHandle)
        throw Util::XFileOpen(m_folder, Platform::ErrorText(error));
}

MemberExtractor::~MemberExtractor()
{
    Platform::Close(m_handle);
}

std::string MemberExtractor::PathOf(const std::string& name) const
{
    if (!m_folder.empty() && Util::PathRules::IsSeparator(m_folder.back()))
        return m_folder + name;
    return m_folder + Util::PathRules::Separator + name;
}

void MemberExtractor::CheckTarget(const std::string& name) const
{
    const Platform::FileInfo info = Platform::InspectIn(m_handle, name);
    if (!info.exists)
        return;
    if (info.isDirectory)
        throw Failure(Printable(PathOf(name)) + " is a folder; it is not replaced");
    if (!m_overwrite)
        throw Failure(Printable(PathOf(name)) + " exists; use --force to overwrite it");
}

void MemberExtractor::Extract(Platform::Handle archive, uint64_t offset, uint64_t size,
                              const std::string& memberName, const std::string& name,
                              const std::function<void(uint64_t)>& progress)
{
    const std::string path = PathOf(name);
    std::string temporary;
    int error = 0;
    const Platform::Handle file = Platform::CreateTemporaryIn(m_handle, name, temporary, error);
    if (file == Platform::InvalidHandle)
        throw Util::XFileOpen(path, Platform::ErrorText(error));

    try {
        for (uint64_t copied = 0; copied < size;) {
            const uint64_t piece = std::min<uint64_t>(size - copied, PieceSize);
            switch (Platform::CopyRange(archive, offset + copied, file, piece)) {
            case Platform::CopyResult::Done:
                break;
            case Platform::CopyResult::ReadFailed:
                throw Util::XFileRead(memberName);
            case Platform::CopyResult::WriteFailed:
                throw Util::XFileWrite(path);
            }
            copied += piece;
            if (progress)
                progress(copied);
        }
    } catch (...) {
        Platform::Close(file);
        Platform::RemoveIn(m_handle, temporary);
        throw;
    }
    Platform::Close(file);

    if (!Platform::RenameIn(m_handle, temporary, name, m_overwrite, error)) {
        Platform::RemoveIn(m_handle, temporary);
        if (error == Platform::ErrorExists)
            throw Failure(Printable(path) + " exists; use --force to overwrite it");
        throw Util::XFileWrite(path);
    }
}

} // namespace Kelto::Cli
