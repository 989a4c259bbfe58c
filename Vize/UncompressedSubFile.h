#pragma once

#include "Util/BinaryStream.h"
#include "Util/CountedPtr.h"

#include <cstdint>
#include <string>

namespace Kelto::Vize {

// A stored (uncompressed) member of an archive: a stream confined to the member's
// byte range of the archive file. Every error names the member, not the archive.
//
// All streams of one archive share the archive file and its one position; each keeps
// its own position and seeks the archive file before every transfer, so they may be
// used alternately. A stream keeps the archive file open after the archive object is
// gone. A member cannot grow: writes only overwrite its bytes.
class UncompressedSubFile : public Util::BinaryStream
{
public:
    UncompressedSubFile(Util::CountedPtr<Util::BinaryStream> archive, std::string name, uint64_t base,
                        uint64_t size);
    ~UncompressedSubFile() override;

    // Beyond the member's end: XFileRead naming the member, nothing read, position kept.
    void Read(uint32_t size, void* buffer) override;
    // Beyond the member's end: XFileWrite naming the member, nothing written.
    void Write(uint32_t size, const void* buffer) override;
    uint64_t Tell() override;
    // Up to the member's size; beyond it XFileSeek naming the member.
    void Seek(uint64_t position) override;
    uint64_t GetSize() override;
    bool IsEOF() override;
    // The member's name as stored.
    std::string GetName() const override;
    // The bytes of the member from the position on that the archive file really holds:
    // never more than the archive file has after the member's offset, whatever size
    // the directory claims.
    uint64_t BytesAvailable() override;

private:
    Util::CountedPtr<Util::BinaryStream> m_archive;
    std::string m_name;
    uint64_t m_size;
    uint64_t m_base;
    uint64_t m_position = 0;
};

} // namespace Kelto::Vize
