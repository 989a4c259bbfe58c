/*
 * Builds a replacement for a file in a temporary next to it and swaps it in by rename. The
 * constructor resolves the target, holds an existing one open through m_lock and opens the
 * temporary as m_handle, which the stream methods then work on. Commit() ends the object's use:
 * m_handle becomes invalid, so later stream calls throw. Without a successful Commit(), the
 * destructor discards the temporary.
 */
#include "Util/SafeFile.h"

#include "Util/Exception.h"
#include "Util/PathRules.h"
#include "Util/Platform.h"

namespace Kelto::Util {

SafeFile::SafeFile(const std::string& path)
{
    size_t lastComponent = 0;
    if (!Platform::FullPath(path, m_name, lastComponent) || lastComponent == Platform::NoComponent)
        throw XFileOpen(path, "");

    m_target = m_name;
    Platform::FileInfo info = Platform::Inspect(m_target);
    if (info.isLink) {
        if (!Platform::ResolveLink(m_name, m_target))
            throw XFileOpen(m_name, Platform::ErrorText(Platform::ErrorLinkLoop));
        // The first Inspect described the link itself; the checks, mode and owner below must come
        // from the file it leads to.
        info = Platform::Inspect(m_target);
    }
    if (info.exists && !info.isRegular)
        throw XFileOpen(m_name, info.isDirectory ? Platform::ErrorText(Platform::ErrorIsDirectory)
                                                 : Platform::ErrorText(Platform::NotRegularFile));

    int error = 0;
    if (info.exists) {
        // Nobody else may hold the file while it is replaced.
        m_lock = Platform::Open(m_target, false, true, Platform::OpenMode::OpenExisting, error);
        if (m_lock == Platform::InvalidHandle)
            throw XFileOpen(m_name, Platform::ErrorText(error));
    }

    m_handle = Platform::CreateTemporary(m_target, m_temporary, error);
    if (m_handle == Platform::InvalidHandle) {
        // The destructor does not run when a constructor throws, so the lock is released by hand.
        Platform::Close(m_lock);
        throw XFileOpen(m_name, Platform::ErrorText(error));
    }
    Platform::SetMode(m_handle, info.exists ? info.mode : Platform::DefaultFileMode());
    if (info.exists)
        Platform::SetOwner(m_handle, info.owner, info.group);
}

SafeFile::~SafeFile()
{
    Discard();
}

void SafeFile::Discard()
{
    // A valid m_handle means the temporary is still ours to remove. After Commit() has closed it,
    // this block is skipped, which makes repeated calls harmless.
    if (m_handle != Platform::InvalidHandle) {
        Platform::Close(m_handle);
        Platform::Remove(m_temporary);
        m_handle = Platform::InvalidHandle;
    }
    Platform::Close(m_lock);
    m_lock = Platform::InvalidHandle;
}

void SafeFile::Fail()
{
    Discard();
    throw XFileWrite(m_name);
}

void SafeFile::Read(uint32_t size, void* buffer)
{
    // Reads come from the temporary, so they see what was written here and not the target's old
    // content.
    if (m_handle == Platform::InvalidHandle || !Platform::ReadAll(m_handle, buffer, size))
        throw XFileRead(m_name);
}

void SafeFile::Write(uint32_t size, const void* buffer)
{
    if (m_handle == Platform::InvalidHandle || !Platform::WriteAll(m_handle, buffer, size)) {
        // Nothing resets this flag, so one failed write bars every later Commit().
        m_failed = true;
        throw XFileWrite(m_name);
    }
}

uint64_t SafeFile::Tell()
{
    uint64_t position = 0;
    if (m_handle == Platform::InvalidHandle || !Platform::Tell(m_handle, position))
        throw XFileSeek(m_name);
    return position;
}

void SafeFile::Seek(uint64_t position)
{
    if (m_handle == Platform::InvalidHandle || !Platform::Seek(m_handle, position)) {
        m_failed = true;
        throw XFileSeek(m_name);
    }
}

uint64_t SafeFile::GetSize()
{
    uint64_t size = 0;
    if (m_handle == Platform::InvalidHandle || !Platform::GetSize(m_handle, size))
        throw XFileSeek(m_name);
    return size;
}

bool SafeFile::IsEOF()
{
    const uint64_t size = GetSize();
    // Only an exact match counts: with 10 bytes, position 10 gives true, but 12 gives false.
    return size == Tell();
}

std::string SafeFile::GetName() const
{
    return m_name;
}

void SafeFile::Commit()
{
    if (m_handle == Platform::InvalidHandle)
        throw XFileWrite(m_name);
    if (m_failed)
        Fail();
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (!Platform::Sync(m_handle))
        Fail();
    Platform::Close(m_handle);
    m_handle = Platform::InvalidHandle;

    int error = 0;
    if (!Platform::CanReplaceOpenFile) {
        // From here another program may open the old file; the rename then fails.
        Platform::Close(m_lock);
        m_lock = Platform::InvalidHandle;
    }
    if (!Platform::Rename(m_temporary, m_target, error)) {
        // m_handle is already invalid, so Discard() would no longer remove the temporary.
        Platform::Remove(m_temporary);
        Platform::Close(m_lock);
        m_lock = Platform::InvalidHandle;
        throw XFileWrite(m_name);
    }
    Platform::Close(m_lock);
    m_lock = Platform::InvalidHandle;

    // The new name is in place; make the folder's entry durable as well. The file is
    // replaced either way, so a failure here is not reported.
    const size_t name = m_target.find_last_of(PathRules::Separator) + 1;
    // With '/' as separator, "/a/b.cam" has its last one at 2, so name is 3, where the file name
    // starts.
    Platform::SyncDirectory(m_target.substr(0, PathRules::FolderLength(m_target, name)));
}

} // namespace Kelto::Util
