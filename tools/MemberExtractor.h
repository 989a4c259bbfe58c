#pragma once

#include "Util/Platform.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Kelto::Cli {

// Writes archive members as files into one folder, and nowhere else. Every file is
// created inside the folder through a handle on it, under a new temporary name that
// is opened exclusively and never through a link, and takes its own name only when
// all its bytes are written. An existing entry of that name is kept unless
// overwriting was asked for; then it is replaced, a symbolic link included (the link
// itself, never the file it names).
class MemberExtractor
{
public:
    // Creates the folder (and its parents) when it is missing, then opens it.
    MemberExtractor(const std::string& folder, bool overwrite);
    ~MemberExtractor();

    MemberExtractor(const MemberExtractor&) = delete;
    MemberExtractor& operator=(const MemberExtractor&) = delete;

    // Throws Failure when the name cannot be written: it exists and overwriting was
    // not asked for, or it is a folder.
    void CheckTarget(const std::string& name) const;

    // Copies the size bytes at offset of the open archive file, the member memberName,
    // into the file name, in large pieces, file to file inside the system where it can
    // (as cat does). progress is told the number of bytes copied after every piece.
    // Throws XFileRead naming the member when the archive cannot be read, XFileWrite
    // naming the file when it cannot be written.
    void Extract(Util::Platform::Handle archive, uint64_t offset, uint64_t size,
                 const std::string& memberName, const std::string& name,
                 const std::function<void(uint64_t)>& progress);

    // The path of a name inside the folder, as errors name it.
    std::string PathOf(const std::string& name) const;

private:
    std::string m_folder;
    bool m_overwrite;
    Util::Platform::Handle m_handle = Util::Platform::InvalidHandle;
};

} // namespace Kelto::Cli
