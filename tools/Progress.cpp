/*
 * Draws one progress line on standard error, going back to its start and writing over it each
 * time. Work either reports through Update itself or has WatchFile start a thread that passes a
 * file's size to Update. The drawing state has no lock of its own in Update or Finish, so while
 * the watcher runs, other threads must leave both alone until Stop has joined it.
 */
#include "tools/Progress.h"

#include "Util/Platform.h"

#include <cstdio>
#include <locale>
#include <sstream>

namespace Kelto::Cli {

namespace Platform = Util::Platform;

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

std::string Mebibytes(uint64_t bytes)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed);
    text.precision(1);
    text << static_cast<double>(bytes) / (1024.0 * 1024.0);
    return text.str();
}

} // namespace

Progress::Progress(std::string verb, uint64_t total)
    : m_verb(std::move(verb))
    , m_total(total)
    , m_shown(Platform::IsTerminal(Platform::StandardStream::Error))
{
}

Progress::~Progress()
{
    // Joining the watcher first keeps it from redrawing the line after Finish clears it.
    Stop();
    Finish();
}

void Progress::Update(uint64_t done, const std::string& item)
{
    if (!m_shown)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_drawn && now - m_last < RedrawInterval)
        return;
    m_last = now;
    Draw(done, item);
}

void Progress::Draw(uint64_t done, const std::string& item)
{
    // An empty total counts as complete, and a done beyond the total stays at 100.
    const uint64_t percent = m_total == 0 ? 100 : (done >= m_total ? 100 : done * 100 / m_total);
    std::string line = m_verb + "  " + std::to_string(percent) + "%  " + Mebibytes(done) + " of "
                     + Mebibytes(m_total) + " MiB";
    if (!item.empty())
        line += "  " + item;
    std::string text = "\r" + line;
    // Spaces cover what a longer line left: 30 characters after 34 get 4.
    if (line.size() < m_width)
        text += std::string(m_width - line.size(), ' ');
    m_width = line.size();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

void Progress::Finish()
{
    if (!m_drawn)
        return;
    const std::string text = "\r" + std::string(m_width, ' ') + "\r";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    m_drawn = false;
    m_width = 0;
}

void Progress::WatchFile(const std::string& path)
{
    if (!m_shown || m_watcher.joinable())
        return;
    Update(Platform::Inspect(path).size);
    m_watcher = std::thread([this, path] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            Update(Platform::Inspect(path).size);
            m_wake.wait_for(lock, RedrawInterval);
        }
    });
}

void Progress::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the watcher cannot miss the wake-up between testing m_stop and
        // waiting.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
}

} // namespace Kelto::Cli
