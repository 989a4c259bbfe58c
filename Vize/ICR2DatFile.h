#pragma once

#include "Vize/DatFile.h"

#include <memory>
#include <vector>

namespace Kelto::Vize {

// One file of a folder as the archive builder judged it.
struct SubFileChoice
{
    std::string name;       // the file's name in the folder
    std::string reason;     // why it stays out of the archive; empty when it goes in
    std::string linkTarget; // where it leads when it is a symbolic link (absolute), else empty
};

// An archive in the ICR2 layout. All integers little-endian, no padding:
//
//   offset 0            count of subfiles, signed 16-bit (1 to 32767 when read)
//   offset 2            directory: count records of 27 bytes, in subfile order
//   offset 2 + 27 count subfile data, stored uncompressed
//
// A directory record:
//
//   0   1   signature, always 5
//   1   1   compression method, 0 = stored (the only one)
//   2   4   size, unsigned 32-bit
//   6   4   the size again
//   10  13  name, 8.3 form, NUL-terminated and NUL-padded
//   23  4   offset of the first byte from the start of the file, unsigned 32-bit
class ICR2DatFile : public DatFile
{
public:
    static constexpr int HeaderSize = 2;
    static constexpr int RecordSize = 27;
    static constexpr int NameFieldSize = 13;
    static constexpr int MaxSubFileCount = 32767;
    static constexpr int MaxNameLength = NameFieldSize - 1;

    // Opens an existing archive and reads its directory: read only (others may read)
    // or, with writable, for reading and writing (exclusive). Throws XFileOpen,
    // XFileRead when the file ends inside the count or the directory, and XFileFormat
    // naming the archive for a directory that breaks the layout.
    ICR2DatFile(const std::string& path, bool writable);
    // Creates a new, empty archive file (which must not exist yet) with no entries.
    // Nothing is written until WriteArchive.
    ICR2DatFile(NewArchiveTag, const std::string& path);
    ~ICR2DatFile() override;

    ICR2DatFile(const ICR2DatFile&) = delete;
    ICR2DatFile& operator=(const ICR2DatFile&) = delete;

    const PathName& GetPath() const override;
    int GetSubFileCount() const override;
    std::string GetSubFileName(int index) const override;
    std::string GetSubFileExtension(int index) const override;
    // ICR2 subfiles have no folder: always empty.
    std::string GetSubFileFolder(int index) const override;
    uint32_t GetSubFileStoredSize(int index) const override;
    uint32_t GetSubFileSize(int index) const override;
    CountedPtr<BinaryStream> OpenSubFile(int index) override;
    CountedPtr<BinaryStream> OpenSubFile(const std::string& name) override;
    void CollectSubFiles(bool report) override;
    // Refuses, before writing anything, an archive that the layout cannot hold (more
    // than 32767 entries, a name over 12 characters, an offset or size of 4 GiB or
    // more) with XFileFormat naming the archive. A source file that cannot be opened
    // is also found before anything is written.
    void WriteArchive() override;

    void CollectSubFiles(std::ostream& report) override;
    const SubFileEntry& GetEntry(int index) const override;

    // The choice of CollectSubFiles, which it makes the same way, given file by file
    // in listing order instead of as a report; a folder is in neither list. Beside the
    // rules of the names' 8.3 form and extensions, a file stays out when it is not a
    // regular file ("Not a regular file", looked at before anything opens it: a pipe
    // would block the reading), when its name could not be extracted again
    // (MemberNameRefusal), or when it repeats the name of an included file in another
    // letter case. A symbolic link is followed; the choice tells where it leads.
    std::vector<SubFileChoice> ChooseSubFiles();

private:
    void Collect(std::ostream* report);
    void ReadDirectory();
    void CheckIndex(int index) const;
    // The entries, made from the directory's bytes on first use.
    const std::vector<SubFileEntry>& Entries() const;
    std::vector<SubFileEntry>& Entries();
    // One entry, from the directory's bytes while the entries are not made yet.
    SubFileEntry EntryAt(int index) const;

    PathName m_path;
    CountedPtr<BinaryStream> m_stream;
    int m_count = 0;
    // An archive that was read keeps its checked directory records as the file holds
    // them (RecordSize bytes each) until an entry is asked for: opening a large archive
    // costs little more than reading its directory, and a lookup by name compares the
    // stored name fields in place.
    std::unique_ptr<uint8_t[]> m_records;
    mutable std::vector<SubFileEntry> m_entries;
    mutable bool m_entriesMade = true;
};

} // namespace Kelto::Vize
