#pragma once

#include "Util/BinaryStream.h"
#include "Util/CountedPtr.h"
#include "Util/Platform.h"

#include <memory>

namespace Kelto::Util {

// A BinaryStream over an operating-system file, open from construction to destruction.
class BinaryFile : public BinaryStream
{
public:
    enum class Access { Read, ReadWrite };
    enum class Sharing { Read, None };
    enum class Disposition { OpenExisting, CreateNew, CreateAlways };

    // Read only, others may read; the file must exist.
    static CountedPtr<BinaryFile> OpenRead(const std::string& path);
    // Read and write, exclusive; the file must exist.
    static CountedPtr<BinaryFile> OpenReadWrite(const std::string& path);
    // Read and write, exclusive; the file must not exist yet.
    static CountedPtr<BinaryFile> CreateNew(const std::string& path);
    // Read and write, exclusive; an existing file is emptied.
    static CountedPtr<BinaryFile> CreateAlways(const std::string& path);

    BinaryFile(const std::string& path, Access access, Sharing sharing, Disposition disposition);
    ~BinaryFile() override;

    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    void Read(uint32_t size, void* buffer) override;
    void Write(uint32_t size, const void* buffer) override;
    uint64_t Tell() override;
    void Seek(uint64_t position) override;
    uint64_t GetSize() override;
    bool IsEOF() override;
    std::string GetName() const override;

    // Ends the file at the current position; throws XFileWrite on failure.
    virtual void Truncate();

    // Copies size bytes of this file, from offset on, to the current position of
    // target, which advances; this file's own position is neither used nor moved. The
    // bytes go from file to file inside the kernel where the system can. Throws
    // XFileRead naming this file when it ends early or cannot be read, XFileWrite
    // naming the target when it refuses the bytes.
    void CopyTo(uint64_t offset, uint64_t size, BinaryFile& target);
    void CopyTo(uint64_t offset, uint64_t size, Platform::Handle target, const std::string& targetName);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Kelto::Util
