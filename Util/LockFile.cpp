#include "Util/LockFile.h"

#include "Util/PathRules.h"
#include "Util/Platform.h"

#include <charconv>
#include <ctime>
#include <sstream>

namespace Kelto::Util {

namespace {

std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// "2024-05-01T14:03:00Z" in seconds since 1970; false for any other text.
bool SecondsOf(const std::string& text, int64_t& seconds)
{
    // Each number at its place, each separator in between.
    const auto number = [&](size_t at, size_t length, int& value) {
        const char* begin = text.data() + at;
        const auto [end, problem] = std::from_chars(begin, begin + length, value);
        return problem == std::errc() && end == begin + length;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z' || !number(0, 4, year) || !number(5, 2, month)
        || !number(8, 2, day) || !number(11, 2, hour) || !number(14, 2, minute) || !number(17, 2, second)
        || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    // Days since 1970-01-01 of the proleptic Gregorian calendar (H. Hinnant's days_from_civil).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = int64_t(era) * 146097 + dayOfEra - 719468;
    seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// A process's start and a lock's time may disagree by this much (a clock set a little
// back) without the lock being judged older than its process.
constexpr int64_t ClockSlack = 120;

// Names and texts go on one line each.
std::string OneLine(std::string text)
{
    // A line break inside a program or host name would shift the lines after it, and ReadOwner()
    // would take them for the wrong fields.
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

LockFile::LockFile(const std::string& documentPath)
    : m_path(PathFor(documentPath))
{
}

LockFile::~LockFile()
{
    Unlock();
}

std::string LockFile::PathFor(const std::string& documentPath)
{
    std::string full;
    size_t last = 0;
    if (!Platform::FullPath(documentPath, full, last) || last == Platform::NoComponent)
        return documentPath + ".lock";
    // For "/data/set.bin" the last component begins at 6, which gives "/data/" + "." + "set.bin" +
    // ".lock".
    return full.substr(0, last) + "." + full.substr(last) + ".lock";
}

LockFile::Status LockFile::TryLock(const std::string& program, LockOwner& holder, std::string& error)
{
    if (m_locked)
        return Status::Locked;
    // Twice at most: a stale lock is removed once and the lock made again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int code = 0;
        const Platform::Handle handle = Platform::Open(m_path, true, false, Platform::OpenMode::CreateNew,
                                                       code);
        if (handle != Platform::InvalidHandle) {
            const std::string text = std::to_string(Platform::ProcessId()) + "\n" + OneLine(program) + "\n"
                                   + OneLine(Platform::HostName()) + "\n" + Now() + "\n";
            const bool written = Platform::WriteAll(handle, text.data(), text.size());
            Platform::Close(handle);
            if (!written) {
                // A partly written lock left behind would make later attempts report an unknown
                // holder.
                Platform::Remove(m_path);
                error = "Couldn't write " + m_path;
                return Status::Failed;
            }
            m_locked = true;
            return Status::Locked;
        }
        if (code != Platform::ErrorExists) {
            error = Platform::ErrorText(code);
            return Status::Failed;
        }
        const Platform::FileInfo info = Platform::Inspect(m_path);
        if (info.exists && !info.isRegular) {
            // A folder or a device where the lock belongs: no lock can be made there.
            error = Platform::ErrorText(info.isDirectory ? Platform::ErrorIsDirectory
                                                         : Platform::NotRegularFile);
            return Status::Failed;
        }
        // Clears what the caller or the first attempt left, as ReadOwner() can fail before it
        // fills every field.
        holder = LockOwner();
        if (!ReadOwner(m_path, holder)) {
            // Being written this moment, or left empty by a crash: someone holds it.
            holder.program = "an unknown program";
            return Status::Held;
        }
        if (!IsStale(holder))
            return Status::Held;
        // The result is not needed: the exclusive create of the next attempt shows whether the
        // path is free.
        Platform::Remove(m_path);
    }
    // Reached when the second attempt met a stale lock too, for instance because the first could
    // not be removed; holder then names that stale owner.
    return Status::Held;
}

void LockFile::Unlock()
{
    if (!m_locked)
        return;
    // Cleared before the file is looked at, so a later call, including the destructor's, does
    // nothing.
    m_locked = false;
    // Only a lock that is still ours goes.
    LockOwner owner;
    if (ReadOwner(m_path, owner) && owner.pid == Platform::ProcessId() && owner.host == Platform::HostName())
        Platform::Remove(m_path);
}

bool LockFile::ReadOwner(const std::string& lockPath, LockOwner& owner)
{
    int code = 0;
    const Platform::Handle handle = Platform::Open(lockPath, false, false, Platform::OpenMode::OpenExisting,
                                                   code);
    if (handle == Platform::InvalidHandle)
        return false;
    uint64_t size = 0;
    std::string text;
    // An empty file, or one of 4096 bytes or more, leaves text empty, so the first getline below
    // fails and the result is false.
    if (Platform::GetSize(handle, size) && size > 0 && size < 4096) {
        text.resize(size_t(size));
        if (!Platform::ReadAll(handle, text.data(), text.size()))
            text.clear();
    }
    Platform::Close(handle);
    std::istringstream in(text);
    std::string pid;
    if (!std::getline(in, pid) || !std::getline(in, owner.program) || !std::getline(in, owner.host))
        return false;
    // The time is optional: a lock with only the first three lines is still valid, and since stays
    // empty.
    std::getline(in, owner.since);
    const char* end = pid.data() + pid.size();
    const auto [stop, problem] = std::from_chars(pid.data(), end, owner.pid);
    // The whole first line must be a positive number; "12x" stops at the x and is rejected.
    return problem == std::errc() && stop == end && owner.pid > 0;
}

bool LockFile::IsStale(const LockOwner& owner)
{
    if (owner.host != Platform::HostName())
        return false;
    if (!Platform::ProcessExists(owner.pid))
        return true;
    // A process that started after the lock was taken did not take it: the holder was an
    // earlier process with the same identifier.
    int64_t started = 0, since = 0;
    return Platform::ProcessStartTime(owner.pid, started) && SecondsOf(owner.since, since)
        && started > since + ClockSlack;
}

std::string LockFile::Describe(const LockOwner& owner)
{
    // Without a process number there is only the program to show, such as the "an unknown program"
    // that TryLock() fills in.
    if (owner.pid <= 0)
        return owner.program;
    std::string text = owner.program + " (process " + std::to_string(owner.pid);
    if (!owner.host.empty())
        text += " on " + owner.host;
    if (!owner.since.empty())
        text += ", since " + owner.since;
    return text + ")";
}

} // namespace Kelto::Util
