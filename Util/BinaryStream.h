#pragma once

#include <cstdint>
#include <string>

namespace Kelto::Util {

// A byte stream with 64-bit positions and exact reads and writes. No buffering,
// no text mode, no byte-order handling: callers move raw little-endian records.
class BinaryStream
{
public:
    virtual ~BinaryStream();

    // Reads exactly size bytes or throws XFileRead with the stream's name.
    virtual void Read(uint32_t size, void* buffer) = 0;
    // Writes exactly size bytes or throws XFileWrite with the stream's name.
    virtual void Write(uint32_t size, const void* buffer) = 0;
    virtual uint64_t Tell() = 0;
    // Throws XFileSeek when the stream cannot go there.
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() = 0;
    virtual bool IsEOF() = 0;
    // The name that error messages carry: a file's full path, an archive member's name.
    virtual std::string GetName() const = 0;

    // How many bytes from the position on really exist to be read: GetSize() - Tell(),
    // or 0 beyond the end. A stream whose size is only claimed, such as an archive
    // member whose range runs past the archive's end, counts only the bytes that are
    // there. Whatever a count read from a stream reserves is bounded by this.
    virtual uint64_t BytesAvailable();
};

} // namespace Kelto::Util
