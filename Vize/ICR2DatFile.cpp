#include "Vize/ICR2DatFile.h"

#include "Vize/DirectoryListing.h"
#include "Vize/MemberNames.h"
#include "Vize/UncompressedSubFile.h"

#include "Util/Assert.h"
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/PathRules.h"
#include "Util/Platform.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Kelto::Vize {

using Util::BinaryFile;
using Util::CompareNoCase;
using Util::XFileFormat;
using Util::XFileRead;
namespace Platform = Util::Platform;

namespace {

constexpr uint8_t Signature = 5;
constexpr uint8_t Stored = 0;
constexpr uint64_t Max32 = 0xFFFFFFFFu;

// Field offsets inside a directory record.
constexpr size_t SignatureField = 0;
constexpr size_t MethodField = 1;
constexpr size_t SizeField = 2;
constexpr size_t SizeAgainField = 6;
constexpr size_t NameField = 10;
constexpr size_t OffsetField = 23;

uint32_t GetU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16)
         | (uint32_t(bytes[3]) << 24);
}

void PutU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// The extensions of the files a track archive holds, in the order they are tried.
const char* const ArchiveExtensions[] = {"3do", "cam", "lyt", "m16", "mip", "pbf",
                                         "pmp", "srb", "trk", "win", "wav"};
// The first two letters of the car setups' extensions (bb1, br2, ...).
const char* const SetupPrefixes[] = {"bb", "br", "co", "ea", "fe", "lo", "mu"};

bool IsSetupExtension(const std::string& ext)
{
    if (ext.size() != 3 || ext[2] < '1' || ext[2] > '3')
        return false;
    const std::string prefix = ext.substr(0, 2);
    return std::any_of(std::begin(SetupPrefixes), std::end(SetupPrefixes),
                       [&](const char* p) { return CompareNoCase(prefix, p) == 0; });
}

// Why a file of the folder stays out of the archive, judged by its name alone;
// nullptr when it belongs in the archive.
const char* ExclusionReason(const std::string& base, const std::string& ext)
{
    if (base.size() > 8 || ext.size() > 3)
        return "Name not 8.3";
    if (std::any_of(std::begin(ArchiveExtensions), std::end(ArchiveExtensions),
                    [&](const char* e) { return CompareNoCase(ext, e) == 0; }))
        return nullptr;
    if (CompareNoCase(base, "setup") == 0)
        return IsSetupExtension(ext) ? nullptr : "Unknown setup type";
    return "Unsuitable extension";
}

// Whether name can only name a file directly inside the archive's folder.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && Util::PathRules::IsPlainName(name);
}

// The count and the directory, in the layout's bytes. Placeholder records hold only
// the signature, the method and the name.
std::vector<uint8_t> EncodeDirectory(const std::vector<SubFileEntry>& entries, bool placeholders)
{
    std::vector<uint8_t> bytes(ICR2DatFile::HeaderSize + ICR2DatFile::RecordSize * entries.size(), 0);
    const uint16_t count = uint16_t(entries.size());
    bytes[0] = uint8_t(count);
    bytes[1] = uint8_t(count >> 8);
    uint8_t* record = bytes.data() + ICR2DatFile::HeaderSize;
    for (const SubFileEntry& entry : entries) {
        record[SignatureField] = Signature;
        record[MethodField] = Stored;
        std::memcpy(record + NameField, entry.name.data(), entry.name.size());
        if (!placeholders) {
            PutU32(record + SizeField, entry.size);
            PutU32(record + SizeAgainField, entry.size);
            PutU32(record + OffsetField, entry.offset);
        }
        record += ICR2DatFile::RecordSize;
    }
    return bytes;
}

// The source of an entry is the file of that name in the archive's folder: the exact
// name when it exists, else the first file of the folder whose name equals it ignoring
// ASCII case (a track copied from a system that ignores case may hold OVAL.TRK where
// the directory says oval.trk).
std::string SourcePath(const std::string& folder, const std::string& name,
                       std::optional<DirectoryListing>& listing)
{
    std::string exact = folder + name; // returned, so not const: it moves out
    if (Util::FileExists(exact))
        return exact;
    if (!listing)
        listing.emplace(PathName(folder));
    for (unsigned i = 0; i < listing->Count(); ++i) {
        if (!listing->IsDirectory(i) && CompareNoCase(listing->EntryPath(i).FileName(), name) == 0)
            return listing->EntryPath(i).FullName();
    }
    return exact;
}

} // namespace

ICR2DatFile::ICR2DatFile(const std::string& path, bool writable)
    : m_path(path)
{
    if (writable)
        m_stream = BinaryFile::OpenReadWrite(m_path.FullName());
    else
        m_stream = BinaryFile::OpenRead(m_path.FullName());
    ReadDirectory();
}

ICR2DatFile::ICR2DatFile(NewArchiveTag, const std::string& path)
    : m_path(path)
    , m_stream(BinaryFile::CreateNew(m_path.FullName()))
{
}

ICR2DatFile::~ICR2DatFile() = default;

// The directory is read with one Read and checked in memory. The records are checked
// one by one in directory order, so the first bad record reports its first broken
// rule; a file that ends inside the directory fails, after the complete records before
// the end were checked, with XFileRead naming the archive. Only what the file really
// holds is read and allocated, whatever the count says. The records stay as they are;
// the entries are made from them when one is first asked for.
void ICR2DatFile::ReadDirectory()
{
    const std::string& name = m_path.FullName();

    uint8_t header[HeaderSize];
    m_stream->Read(HeaderSize, header);
    const int count = int16_t(uint16_t(header[0] | (header[1] << 8)));
    if (count <= 0)
        throw XFileFormat(name, "ICR2 dat file subfile count error");

    const uint64_t wanted = uint64_t(count) * RecordSize;
    const uint64_t fileSize = m_stream->GetSize();
    const uint64_t available = fileSize > HeaderSize ? fileSize - HeaderSize : 0;
    const uint32_t length = uint32_t(std::min(wanted, available));
    std::unique_ptr<uint8_t[]> records(new uint8_t[length]);
    m_stream->Read(length, records.get());

    const bool strictNames = DatFileOptions::Instance().strictNames;
    const int complete = int(length / RecordSize);
    for (int i = 0; i < count; ++i) {
        if (i >= complete)
            throw XFileRead(m_stream->GetName());
        const uint8_t* record = records.get() + size_t(i) * RecordSize;
        if (record[SignatureField] != Signature)
            throw XFileFormat(name, "ICR2 dat file signature not 5");
        if (record[MethodField] != Stored)
            throw XFileFormat(name, "ICR2 dat file unknown compression method");
        if (std::memcmp(record + SizeField, record + SizeAgainField, 4) != 0)
            throw XFileFormat(name, "ICR2 dat file subfile size mismatch");
        if (strictNames && !std::memchr(record + NameField, '\0', NameFieldSize))
            throw XFileFormat(name, "ICR2 dat file subfile name not 8.3");
    }
    m_count = count;
    m_records = std::move(records);
    m_entries.clear();
    m_entriesMade = false;
}

namespace {

// The stored name of a directory record: the name field up to its first NUL.
std::string RecordName(const uint8_t* record)
{
    const char* text = reinterpret_cast<const char*>(record + NameField);
    return std::string(text, std::find(text, text + ICR2DatFile::NameFieldSize, '\0'));
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether the record's stored name equals name ignoring the case of A to Z, as
// CompareNoCase does under the classic locale.
bool RecordNameIs(const uint8_t* record, const std::string& name)
{
    if (name.size() > size_t(ICR2DatFile::NameFieldSize))
        return false;
    const char* text = reinterpret_cast<const char*>(record + NameField);
    for (size_t i = 0; i < name.size(); ++i) {
        if (text[i] == '\0' || LowerAscii(text[i]) != LowerAscii(name[i]))
            return false;
    }
    return name.size() == size_t(ICR2DatFile::NameFieldSize) || text[name.size()] == '\0';
}

} // namespace

const std::vector<SubFileEntry>& ICR2DatFile::Entries() const
{
    if (!m_entriesMade) {
        m_entries.reserve(size_t(m_count));
        for (int i = 0; i < m_count; ++i) {
            const uint8_t* record = m_records.get() + size_t(i) * RecordSize;
            m_entries.push_back(
                {RecordName(record), GetU32(record + OffsetField), GetU32(record + SizeField)});
        }
        m_entriesMade = true;
    }
    return m_entries;
}

std::vector<SubFileEntry>& ICR2DatFile::Entries()
{
    static_cast<const ICR2DatFile&>(*this).Entries();
    m_records.reset();
    return m_entries;
}

SubFileEntry ICR2DatFile::EntryAt(int index) const
{
    if (m_entriesMade)
        return m_entries[size_t(index)];
    const uint8_t* record = m_records.get() + size_t(index) * RecordSize;
    return {RecordName(record), GetU32(record + OffsetField), GetU32(record + SizeField)};
}

void ICR2DatFile::CheckIndex(int index) const
{
    KELTO_CHECK(index >= 0 && index < GetSubFileCount());
}

const PathName& ICR2DatFile::GetPath() const
{
    return m_path;
}

int ICR2DatFile::GetSubFileCount() const
{
    return m_entriesMade ? int(m_entries.size()) : m_count;
}

// The name splits at its last dot, as a file name does; the stored bytes are taken
// literally, never resolved as a path.
std::string ICR2DatFile::GetSubFileName(int index) const
{
    CheckIndex(index);
    const std::string name = EntryAt(index).name;
    return name.substr(0, name.rfind('.'));
}

std::string ICR2DatFile::GetSubFileExtension(int index) const
{
    CheckIndex(index);
    const std::string name = EntryAt(index).name;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string ICR2DatFile::GetSubFileFolder(int) const
{
    return std::string();
}

uint32_t ICR2DatFile::GetSubFileStoredSize(int index) const
{
    CheckIndex(index);
    return EntryAt(index).size;
}

uint32_t ICR2DatFile::GetSubFileSize(int index) const
{
    CheckIndex(index);
    return EntryAt(index).size;
}

const SubFileEntry& ICR2DatFile::GetEntry(int index) const
{
    CheckIndex(index);
    return Entries()[size_t(index)];
}

CountedPtr<BinaryStream> ICR2DatFile::OpenSubFile(int index)
{
    CheckIndex(index);
    const SubFileEntry entry = EntryAt(index);
    return std::make_shared<UncompressedSubFile>(m_stream, entry.name, entry.offset, entry.size);
}

CountedPtr<BinaryStream> ICR2DatFile::OpenSubFile(const std::string& name)
{
    if (!m_entriesMade) {
        for (int i = 0; i < m_count; ++i) {
            if (RecordNameIs(m_records.get() + size_t(i) * RecordSize, name))
                return OpenSubFile(i);
        }
        return CountedPtr<BinaryStream>();
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (CompareNoCase(m_entries[i].name, name) == 0)
            return OpenSubFile(int(i));
    }
    return CountedPtr<BinaryStream>();
}

void ICR2DatFile::CollectSubFiles(bool report)
{
    Collect(report ? &std::cout : nullptr);
}

void ICR2DatFile::CollectSubFiles(std::ostream& report)
{
    Collect(&report);
}

std::vector<SubFileChoice> ICR2DatFile::ChooseSubFiles()
{
    m_records.reset();
    m_entries.clear();
    m_entriesMade = true;

    const DirectoryListing listing{PathName(m_path.Directory())};
    std::vector<SubFileChoice> choices;
    MemberNameSet included;
    for (unsigned i = 0; i < listing.Count(); ++i) {
        if (listing.IsDirectory(i))
            continue;
        const PathName& file = listing.EntryPath(i);
        SubFileChoice choice;
        choice.name = file.FileName();
        const std::string& path = file.FullName();
        if (Platform::Inspect(path).isLink && !Platform::ResolveLink(path, choice.linkTarget))
            choice.linkTarget.clear();
        // A file that is gone, or a link that leads nowhere, stays in: writing the
        // archive then says that it cannot be opened.
        const Platform::FileInfo target = Platform::InspectTarget(path);
        if (target.exists && !target.isRegular) {
            choice.reason = "Not a regular file";
        } else if (const char* reason = ExclusionReason(file.BaseName(), file.Extension())) {
            choice.reason = reason;
        } else if (const std::string refusal = MemberNameRefusal(choice.name); !refusal.empty()) {
            choice.reason = "The name " + refusal;
        } else if (const std::string earlier = included.Take(choice.name); !earlier.empty()) {
            choice.reason = "The name repeats " + earlier + " in another letter case";
        } else {
            m_entries.push_back({choice.name, 0, 0});
        }
        choices.push_back(std::move(choice));
    }
    return choices;
}

void ICR2DatFile::Collect(std::ostream* report)
{
    const std::vector<SubFileChoice> choices = ChooseSubFiles();
    if (!report)
        return;
    std::string text = "Included files\n\n";
    for (const SubFileChoice& choice : choices) {
        if (choice.reason.empty())
            text += choice.name + "\n";
    }
    text += "\nExcluded files\n\n";
    for (const SubFileChoice& choice : choices) {
        if (!choice.reason.empty())
            text += choice.name + "\t" + choice.reason + "\n";
    }
    *report << text;
    report->flush();
}

void ICR2DatFile::WriteArchive()
{
    const std::string& archiveName = m_path.FullName();
    Entries();
    const size_t count = m_entries.size();

    // Everything the layout cannot hold is refused before a byte is written.
    if (count > size_t(MaxSubFileCount))
        throw XFileFormat(archiveName, "ICR2 dat file too many subfiles");
    for (const SubFileEntry& entry : m_entries) {
        if (entry.name.size() > size_t(MaxNameLength))
            throw XFileFormat(archiveName, "ICR2 dat file subfile name too long: " + entry.name);
        if (!IsPlainFileName(entry.name))
            throw XFileFormat(archiveName, "ICR2 dat file subfile name not a file name: " + entry.name);
    }
    std::vector<std::string> sources(count);
    std::optional<DirectoryListing> listing; // read only when a name needs it
    uint64_t end = HeaderSize + uint64_t(RecordSize) * count;
    for (size_t i = 0; i < count; ++i) {
        sources[i] = SourcePath(m_path.Directory(), m_entries[i].name, listing);
        const uint64_t size = BinaryFile::OpenRead(sources[i])->GetSize();
        if (size > Max32)
            throw XFileFormat(archiveName, "ICR2 dat file subfile too large: " + m_entries[i].name);
        if (end > Max32)
            throw XFileFormat(archiveName, "ICR2 dat file too large for 32-bit offsets");
        end += size;
    }

    // The count and a directory of placeholders, then the files back to back, then the
    // real directory over the placeholders.
    m_stream->Seek(0);
    const std::vector<uint8_t> placeholders = EncodeDirectory(m_entries, true);
    m_stream->Write(uint32_t(placeholders.size()), placeholders.data());

    // The archive is a file: the members' bytes are copied from file to file. Any other
    // stream takes them through one buffer that grows to the largest file.
    const auto target = std::dynamic_pointer_cast<BinaryFile>(m_stream);
    std::unique_ptr<uint8_t[]> buffer;
    uint64_t capacity = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t offset = m_stream->Tell();
        const CountedPtr<BinaryFile> source = BinaryFile::OpenRead(sources[i]);
        const uint64_t size = source->GetSize();
        // A file that grew since it was measured.
        if (size > Max32)
            throw XFileFormat(archiveName, "ICR2 dat file subfile too large: " + m_entries[i].name);
        if (offset > Max32)
            throw XFileFormat(archiveName, "ICR2 dat file too large for 32-bit offsets");
        if (target) {
            // From file to file inside the kernel: no copy through this process.
            source->CopyTo(0, size, *target);
        } else {
            if (capacity < size) {
                buffer.reset();
                buffer.reset(new uint8_t[size]);
                capacity = size;
            }
            source->Read(uint32_t(size), buffer.get());
            m_stream->Write(uint32_t(size), buffer.get());
        }
        m_entries[i].offset = uint32_t(offset);
        m_entries[i].size = uint32_t(size);
    }
    buffer.reset();

    const std::vector<uint8_t> directory = EncodeDirectory(m_entries, false);
    m_stream->Seek(HeaderSize);
    m_stream->Write(uint32_t(directory.size() - HeaderSize), directory.data() + HeaderSize);
}

} // namespace Kelto::Vize
