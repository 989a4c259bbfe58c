#pragma once

#include "Util/Platform.h"

#include <string>

namespace Kelto::Cli {

// SIGINT, SIGTERM and SIGHUP held back for the life of the object: a file that is
// created and named for removal (Platform::SetInterruptCleanup) meanwhile is never
// left behind by a signal between the two. A signal held back arrives afterwards.
class InterruptsHeld
{
public:
    InterruptsHeld() { Util::Platform::HoldInterrupts(true); }
    ~InterruptsHeld() { Util::Platform::HoldInterrupts(false); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// The hidden file being written, removed if a signal ends the program before the
// object goes; afterwards no file is named for removal.
class RemovedOnInterrupt
{
public:
    explicit RemovedOnInterrupt(const std::string& path) { Util::Platform::SetInterruptCleanup(path); }
    ~RemovedOnInterrupt() { Util::Platform::SetInterruptCleanup(std::string()); }
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;
};

} // namespace Kelto::Cli
