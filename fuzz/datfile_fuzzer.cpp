// The ICR2 archive reader on arbitrary bytes, with every subfile read by index and
// by name.
//
// The input is the archive file. Opening ends either in an archive or in one of the
// library's file exceptions, never an assertion, a crash or an allocation that the
// count drives. Of an open archive: the count is the directory's, the directory fits
// in the file, the two size operations agree, every subfile reads back exactly the
// bytes its range covers (or fails with the read error naming it when the range runs
// past the end of the file), its bounds hold for seeks and reads, and each name
// opens the first subfile of that name ignoring case. Opening again with strict names
// gives the same archive, or the 8.3 error when a name is longer than 12 characters.
//
// An archive of up to 64 subfiles is also written again (opened for change, in a
// folder that holds a source file for every name): a directory that the layout cannot
// hold (a name over 12 characters, or one that is not a plain file name) is refused
// before a byte is written, and otherwise the archive reads back with the same names
// in the same order, each holding its source file's bytes.

#include "fuzz/FuzzSupport.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/PathRules.h"
#include "Vize/GPLCamFile.h"
#include "Vize/ICR2DatFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

using namespace Kelto;
using FuzzSupport::Bytes;

namespace {

constexpr uint32_t Chunk = 4096;
// Subfiles read through their whole size; beyond this, ranges are only sampled.
constexpr uint64_t ReadLimit = uint64_t(1) << 20;

std::string FlipCase(std::string text)
{
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalpha(u))
            c = char(std::islower(u) ? std::toupper(u) : std::tolower(u));
    }
    return text;
}

// Reads the subfile from start to end in chunks and compares with the input's bytes.
void CheckContents(Util::BinaryStream& subfile, const Vize::SubFileEntry& entry, const Bytes& input)
{
    const uint64_t end = uint64_t(entry.offset) + entry.size;
    const bool inside = end <= input.size();
    const uint64_t toRead = std::min<uint64_t>(entry.size, ReadLimit);
    Bytes buffer(Chunk);
    uint64_t done = 0;
    while (done < toRead) {
        const uint32_t n = uint32_t(std::min<uint64_t>(Chunk, toRead - done));
        try {
            subfile.Read(n, buffer.data());
        } catch (const Util::XFileRead& error) {
            // Only a range that runs past the end of the file fails, at the end, naming
            // the subfile, with its position kept.
            FUZZ_CHECK(!inside);
            FUZZ_CHECK(entry.offset + done + n > input.size());
            FUZZ_CHECK(error.GetName() == entry.name);
            FUZZ_CHECK(subfile.Tell() == done);
            return;
        }
        FUZZ_CHECK(std::equal(buffer.begin(), buffer.begin() + n, input.begin() + (entry.offset + done)));
        done += n;
        FUZZ_CHECK(subfile.Tell() == done);
    }
    if (toRead == entry.size)
        FUZZ_CHECK(subfile.IsEOF());
}

// Seeking and reading at and past the subfile's end.
void CheckBounds(Util::BinaryStream& subfile, const Vize::SubFileEntry& entry)
{
    subfile.Seek(entry.size); // the end itself is allowed
    FUZZ_CHECK(subfile.Tell() == entry.size && subfile.IsEOF());
    uint8_t byte = 0;
    try {
        subfile.Read(1, &byte);
        FUZZ_FAIL("a read past the end succeeded");
    } catch (const Util::XFileRead& error) {
        FUZZ_CHECK(error.GetName() == entry.name);
    }
    FUZZ_CHECK(subfile.Tell() == entry.size);
    try {
        subfile.Seek(uint64_t(entry.size) + 1);
        FUZZ_FAIL("a seek past the end succeeded");
    } catch (const Util::XFileSeek& error) {
        FUZZ_CHECK(error.GetName() == entry.name);
    }
    FUZZ_CHECK(subfile.Tell() == entry.size);
    try {
        subfile.Read(0xFFFFFFFFu, &byte); // the bound must not wrap
        FUZZ_FAIL("a read of 4 GiB succeeded");
    } catch (const Util::XFileRead&) {
    }
}

void CheckArchive(Vize::ICR2DatFile& archive, const Bytes& input)
{
    const int count = archive.GetSubFileCount();
    FUZZ_CHECK(count >= 1 && count <= Vize::ICR2DatFile::MaxSubFileCount);
    FUZZ_CHECK(input.size() >= 2 + size_t(27) * size_t(count));
    FUZZ_CHECK(int(int16_t(uint16_t(input[0] | (input[1] << 8)))) == count);

    for (int i = 0; i < count; ++i) {
        const Vize::SubFileEntry entry = archive.GetEntry(i);
        FUZZ_CHECK(entry.name.size() <= 13 && entry.name.find('\0') == std::string::npos);
        FUZZ_CHECK(archive.GetSubFileSize(i) == entry.size);
        FUZZ_CHECK(archive.GetSubFileStoredSize(i) == entry.size);
        FUZZ_CHECK(archive.GetSubFileFolder(i).empty());
        const std::string base = archive.GetSubFileName(i);
        const std::string ext = archive.GetSubFileExtension(i);
        const bool hasDot = entry.name.find('.') != std::string::npos;
        FUZZ_CHECK(entry.name == base + (hasDot ? "." + ext : ""));

        const auto subfile = archive.OpenSubFile(i);
        FUZZ_CHECK(subfile != nullptr);
        FUZZ_CHECK(subfile->GetName() == entry.name);
        FUZZ_CHECK(subfile->GetSize() == entry.size && subfile->Tell() == 0);
        CheckContents(*subfile, entry, input);
        CheckBounds(*subfile, entry);

        // The bytes the member really has: its range as far as the file holds it,
        // whatever size the directory claims.
        const uint64_t end = std::min<uint64_t>(uint64_t(entry.offset) + entry.size, input.size());
        const auto fresh = archive.OpenSubFile(i);
        FUZZ_CHECK(fresh->BytesAvailable() == (end > entry.offset ? end - entry.offset : 0));
        // Read as a camera file, a member ends in cameras or in the read or format
        // error; the counts it holds reserve only for bytes that exist (a size that
        // claims more than the file holds must not drive an allocation past the limit).
        try {
            Vize::GPLCamFile cameras(fresh);
        } catch (const Util::XFileRead&) {
        } catch (const Util::XFileFormat&) {
        }

        // By name, in either case: the first subfile whose name matches.
        int first = 0;
        while (Util::CompareNoCase(archive.GetEntry(first).name, entry.name) != 0)
            ++first;
        for (const std::string& wanted : {entry.name, FlipCase(entry.name)}) {
            const auto byName = archive.OpenSubFile(wanted);
            FUZZ_CHECK(byName != nullptr);
            FUZZ_CHECK(byName->GetName() == archive.GetEntry(first).name);
            FUZZ_CHECK(byName->GetSize() == archive.GetEntry(first).size);
        }
    }
    // A name that no subfile has (longer than any stored name) opens nothing.
    FUZZ_CHECK(archive.OpenSubFile(std::string(14, 'x')) == nullptr);
}

// A source file's bytes, made from its name so that each differs. Where the system
// ignores the case of names (Windows), a.trk and A.TRK are one file, so the bytes
// come from the name in lower case.
Bytes SourceBytes(const std::string& givenName)
{
    const std::string name = Util::PathRules::NamesIgnoreCase ? Util::ToLower(givenName) : givenName;
    Bytes bytes;
    for (size_t i = 0; i < name.size() * 3; ++i)
        bytes.push_back(uint8_t(name[i % name.size()] + i));
    return bytes;
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void CheckRewrite(const Vize::ICR2DatFile& read, const uint8_t* data, size_t size)
{
    const int count = read.GetSubFileCount();
    if (count > 64)
        return;
    namespace fs = std::filesystem;
    const fs::path folder = FuzzSupport::ScratchFolder() / "rewrite";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A name no subfile can have (longer than 13 characters), so no source is the archive.
    const std::string path = (folder / "archive-under-test.dat").string();
    FuzzSupport::PutFile(path, data, size);

    bool refused = false;
    for (int i = 0; i < count; ++i) {
        const std::string& name = read.GetEntry(i).name;
        if (name.size() > 12 || !IsPlainName(name)) {
            refused = true;
        } else {
            const Bytes bytes = SourceBytes(name);
            FuzzSupport::PutFile((folder / name).string(), bytes.data(), bytes.size());
        }
    }

    try {
        Vize::ICR2DatFile archive(path, true);
        archive.WriteArchive();
        FUZZ_CHECK(!refused);
    } catch (const Util::XFileFormat& error) {
        // Refused before anything was written.
        FUZZ_CHECK(refused);
        FUZZ_CHECK(error.GetName() == path);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        FUZZ_CHECK(file != nullptr);
        Bytes now(size + 1);
        const size_t length = std::fread(now.data(), 1, now.size(), file);
        std::fclose(file);
        FUZZ_CHECK(length == size && std::equal(data, data + size, now.begin()));
        return;
    }

    Vize::ICR2DatFile written(path, false);
    FUZZ_CHECK(written.GetSubFileCount() == count);
    uint64_t offset = 2 + 27 * uint64_t(count);
    for (int i = 0; i < count; ++i) {
        const Vize::SubFileEntry& entry = written.GetEntry(i);
        FUZZ_CHECK(entry.name == read.GetEntry(i).name);
        FUZZ_CHECK(entry.offset == offset);
        const Bytes expected = SourceBytes(entry.name);
        FUZZ_CHECK(entry.size == expected.size());
        Bytes bytes(entry.size);
        written.OpenSubFile(i)->Read(entry.size, bytes.data());
        FUZZ_CHECK(bytes == expected);
        offset += entry.size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes input(data, data + size);
    const std::string path = (FuzzSupport::ScratchFolder() / "fuzz.dat").string();
    FuzzSupport::PutFile(path, data, size);

    Vize::DatFileOptions::Instance().strictNames = false;
    std::unique_ptr<Vize::ICR2DatFile> archive;
    try {
        archive = std::make_unique<Vize::ICR2DatFile>(path, false);
    } catch (const Util::RuntimeError&) {
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "opening the archive");
    }

    // The same bytes with strict names: the same outcome, unless a name is too long.
    bool longName = false;
    if (archive) {
        for (int i = 0; i < archive->GetSubFileCount(); ++i)
            longName = longName || archive->GetEntry(i).name.size() > 12;
    }
    Vize::DatFileOptions::Instance().strictNames = true;
    try {
        Vize::ICR2DatFile strict(path, false);
        FUZZ_CHECK(archive && !longName);
        FUZZ_CHECK(strict.GetSubFileCount() == archive->GetSubFileCount());
    } catch (const Util::XFileFormat& error) {
        // Without strict names the archive failed: the strict check may stop earlier.
        if (archive)
            FUZZ_CHECK(longName && error.GetMessage() == "ICR2 dat file subfile name not 8.3");
    } catch (const Util::RuntimeError&) {
        FUZZ_CHECK(!archive);
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "opening the archive with strict names");
    }
    Vize::DatFileOptions::Instance().strictNames = false;

    if (!archive)
        return 0;
    try {
        CheckArchive(*archive, input);
        CheckRewrite(*archive, data, size);
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "an archive that was opened");
    }
    return 0;
}
