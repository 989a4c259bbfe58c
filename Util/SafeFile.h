#pragma once

#include "Util/BinaryStream.h"
#include "Util/Platform.h"

namespace Kelto::Util {

// A stream that replaces a file only once everything was written. Writes go to a new
// temporary file beside the target; Commit() flushes it to disk and renames it over
// the target. Until then, and whenever something fails, the target is untouched and
// the temporary file is removed. A target that is a symbolic link stays a link: the
// file it names is replaced. A target that exists but is not a regular file is refused.
// Errors name the target, as the user gave it (made absolute).
class SafeFile : public BinaryStream
{
public:
    explicit SafeFile(const std::string& path);
    ~SafeFile() override;

    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    void Read(uint32_t size, void* buffer) override;
    void Write(uint32_t size, const void* buffer) override;
    uint64_t Tell() override;
    void Seek(uint64_t position) override;
    uint64_t GetSize() override;
    bool IsEOF() override;
    std::string GetName() const override;

    // Puts the written bytes in place of the target. Throws XFileWrite on failure, and
    // also after any earlier Write or Seek failed: a file that missed bytes is never
    // put in place, even when the caller went on after the error.
    void Commit();
    // Drops what was written; the target stays as it was.
    void Discard();

    // The file that really gets replaced (the end of a chain of links).
    const std::string& GetTargetPath() const { return m_target; }
    // The hidden temporary file that takes the writes until Commit.
    const std::string& GetTemporaryPath() const { return m_temporary; }

private:
    void Fail();

    std::string m_name;
    std::string m_target;
    std::string m_temporary;
    Platform::Handle m_handle = Platform::InvalidHandle;
    Platform::Handle m_lock = Platform::InvalidHandle;
    bool m_failed = false;
};

} // namespace Kelto::Util
