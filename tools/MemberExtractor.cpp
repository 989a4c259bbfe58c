/*
 * Copies byte ranges of an open archive into files of one folder, giving each its final name only
 * once its bytes are synced. The constructor opens a handle on the folder, and creating, checking,
 * renaming and removing entries all go through that handle; the paths PathOf builds serve errors
 * and the interrupt cleanup. Callers run CheckTarget over all their names first, so that a refusal
 * comes before anything is written, then Extract for each.
 */
#include "tools/MemberExtractor.h"

#include "tools/Failure.h"
#include "tools/Interrupts.h"
#include "tools/TextOutput.h"

#include "Util/Exception.h"
#include "Util/PathRules.h"

#include <algorithm>

namespace Kelto::Cli {

namespace Platform = Util::Platform;

namespace {

// Members are copied in pieces of this size, between which the progress line moves.
constexpr uint64_t PieceSize = 8u << 20;

} // namespace

MemberExtractor::MemberExtractor(const std::string& folder, bool overwrite)
    : m_folder(folder)
    , m_overwrite(overwrite)
{
    // Trailing separators go, except the one a root keeps ("/", "D:\").
    for (std::string before; before != m_folder;) {
        // Ends when a pass changes nothing; an empty folder skips the loop, as before starts out
        // empty too.
        before = m_folder;
        Util::PathRules::DropTrailingSeparator(m_folder);
    }
    int error = 0;
    bool isDirectory = false;
    if (!Platform::GetAttributes(m_folder, isDirectory) && !Platform::CreateDirectories(m_folder, error))
        throw Util::XFileOpen(m_folder, Platform::ErrorText(error));
    m_handle = Platform::OpenDirectory(m_folder, error);
    if (m_handle == Platform::InvalidHandle)
        throw Util::XFileOpen(m_folder, Platform::ErrorText(error));
}

MemberExtractor::~MemberExtractor()
{
    Platform::Close(m_handle);
}

std::string MemberExtractor::PathOf(const std::string& name) const
{
    // A root already ends in its separator: "/" and "A.TXT" give "/A.TXT", not "//A.TXT".
    if (!m_folder.empty() && Util::PathRules::IsSeparator(m_folder.back()))
        return m_folder + name;
    return m_folder + Util::PathRules::Separator + name;
}

void MemberExtractor::CheckTarget(const std::string& name) const
{
    const Platform::FileInfo info = Platform::InspectIn(m_handle, name);
    if (!info.exists)
        return;
    // Tested ahead of m_overwrite, so a folder is refused even when overwriting was asked for.
    if (info.isDirectory)
        throw Failure(Printable(PathOf(name)) + " is a folder; it is not replaced");
    if (!m_overwrite)
        throw Failure(Printable(PathOf(name)) + " exists; use --force to overwrite it");
}

void MemberExtractor::Extract(Platform::Handle archive, uint64_t offset, uint64_t size,
                              const std::string& memberName, const std::string& name,
                              const std::function<void(uint64_t)>& progress)
{
    const std::string path = PathOf(name);
    std::string temporary;
    int error = 0;
    Platform::Handle file = Platform::InvalidHandle;
    {
        const InterruptsHeld held;
        file = Platform::CreateTemporaryIn(m_handle, name, temporary, error);
        if (file == Platform::InvalidHandle)
            throw Util::XFileOpen(path, Platform::ErrorText(error));
        Platform::SetInterruptCleanup(PathOf(temporary));
    }
    // Names the same path again for the sake of the destructor, which clears the cleanup on every
    // way out.
    const RemovedOnInterrupt cleanup(PathOf(temporary));

    try {
        for (uint64_t copied = 0; copied < size;) {
            // With 8 MiB pieces, 20 MiB goes as 8, 8 and 4. A size of zero skips the loop, yet the
            // empty file is still synced and renamed.
            const uint64_t piece = std::min<uint64_t>(size - copied, PieceSize);
            switch (Platform::CopyRange(archive, offset + copied, file, piece)) {
            case Platform::CopyResult::Done:
                break;
            case Platform::CopyResult::ReadFailed:
                throw Util::XFileRead(memberName);
            case Platform::CopyResult::WriteFailed:
                throw Util::XFileWrite(path);
            }
            copied += piece;
            if (progress)
                progress(copied);
        }
        // The bytes are on the disk before the name stands for them: a power cut never
        // leaves an empty or partial file under the member's name.
        if (!Platform::Sync(file))
            throw Util::XFileWrite(path);
    } catch (...) {
        // Also reached when progress throws. The file is closed first because Windows can refuse
        // to delete an open one.
        Platform::Close(file);
        Platform::RemoveIn(m_handle, temporary);
        throw;
    }
    Platform::Close(file);

    // m_overwrite is applied again here, since an entry of that name may have appeared after
    // CheckTarget.
    if (!Platform::RenameIn(m_handle, temporary, name, m_overwrite, error)) {
        Platform::RemoveIn(m_handle, temporary);
        if (error == Platform::ErrorExists)
            throw Failure(Printable(path) + " exists; use --force to overwrite it");
        throw Util::XFileWrite(path);
    }
}

} // namespace Kelto::Cli
