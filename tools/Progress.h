#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Kelto::Cli {

// One updating line on standard error that tells how far a long piece of work has
// come ("Extracting  42%  120.5 of 286.0 MiB  OVAL.3DO"). It shows only when
// standard error is a terminal, never in a pipe or a file, and is redrawn at most
// ten times a second. The line is cleared when the work ends.
class Progress
{
public:
    Progress(std::string verb, uint64_t total);
    ~Progress();

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool IsShown() const { return m_shown; }

    // done bytes of the total are finished; item names what is being worked on.
    void Update(uint64_t done, const std::string& item = std::string());
    // Clears the line.
    void Finish();

    // Polls a file that another piece of code is writing, and shows its size as the
    // work done, until Stop or destruction. Does nothing when the line is not shown.
    void WatchFile(const std::string& path);
    void Stop();

private:
    void Draw(uint64_t done, const std::string& item);

    std::string m_verb;
    uint64_t m_total;
    bool m_shown;
    bool m_drawn = false;
    size_t m_width = 0;
    std::chrono::steady_clock::time_point m_last;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watcher;
};

} // namespace Kelto::Cli
