#pragma once

#include "Vize/PathName.h"

#include "Util/BinaryStream.h"
#include "Util/CountedPtr.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Kelto::Vize {

using Util::BinaryStream;
using Util::CountedPtr;

// One member of an archive as its directory describes it.
struct SubFileEntry
{
    std::string name;    // as stored
    uint32_t offset = 0; // of the first byte, from the start of the archive file
    uint32_t size = 0;
};

// Selects the constructor that creates a new, empty archive file.
struct NewArchiveTag
{
};
inline constexpr NewArchiveTag NewArchive{};

// Process-wide options of the archive readers.
class DatFileOptions
{
public:
    // Created on first use with every option off; lives until the process ends.
    static DatFileOptions& Instance();

    // Refuse archives holding a member name longer than the 8.3 form allows.
    bool strictNames = false;

private:
    DatFileOptions() = default;
};

// A track archive: a file that packs other files, its subfiles.
//
// The operations that take an index require 0 <= index < GetSubFileCount() and
// check it (XAssertion).
class DatFile
{
public:
    virtual ~DatFile();

    // The archive file.
    virtual const PathName& GetPath() const = 0;
    virtual int GetSubFileCount() const = 0;
    // The subfile's name without its extension (the text before the last dot).
    virtual std::string GetSubFileName(int index) const = 0;
    // The text after the last dot of the subfile's name; empty without a dot.
    virtual std::string GetSubFileExtension(int index) const = 0;
    // The subfile's folder inside the archive.
    virtual std::string GetSubFileFolder(int index) const = 0;
    virtual uint32_t GetSubFileStoredSize(int index) const = 0;
    virtual uint32_t GetSubFileSize(int index) const = 0;
    // A new stream over the subfile.
    virtual CountedPtr<BinaryStream> OpenSubFile(int index) = 0;
    // A new stream over the first subfile whose name equals name ignoring ASCII
    // case, or an empty handle when there is none.
    virtual CountedPtr<BinaryStream> OpenSubFile(const std::string& name) = 0;
    // Chooses the files of the archive's folder that belong in the archive and makes
    // them its entries (offsets and sizes 0). With report set, writes the choice to
    // the standard output stream.
    virtual void CollectSubFiles(bool report) = 0;
    // Writes the archive: the count, the directory and the entries' files, which are
    // taken from the archive's folder.
    virtual void WriteArchive() = 0;

    // The same choice as CollectSubFiles(true), with the report written to report.
    virtual void CollectSubFiles(std::ostream& report) = 0;
    // The directory entry of a subfile: its stored name, offset and size.
    virtual const SubFileEntry& GetEntry(int index) const = 0;
};

} // namespace Kelto::Vize
