#pragma once

// Data for the benchmarks, made on the spot: camera files, archives and track folders
// in temporary folders that are removed again.

#include <cstdint>
#include <string>
#include <vector>

namespace Kelto::Bench {

// A new folder under the system's temporary folder, removed with everything in it
// when the object goes.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Ends in '/'.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A GPL camera file of cameras cameras in all: (cameras - 1) track cameras, split
// between TV1 and TV2 about evenly, then the pit-lane camera. Without a lap length the
// track cameras stand 10 m apart, one after the other; with one, each group's cameras
// are spread evenly round the lap (metres), every camera on it.
std::vector<uint8_t> MakeCamFile(unsigned cameras, double lapLength = 0);

// An ICR2 archive of members members named m00000.trk, m00001.trk, ... each of
// memberSize bytes, laid out as the builder lays it out.
std::vector<uint8_t> MakeArchive(unsigned members, uint32_t memberSize);
// The stored name of member i in MakeArchive.
std::string MemberName(unsigned i);

// A GPL track file: a circular lap of sections sections (at least 1) with traces
// traces (1 to 16), each section's altitude records a gentle climb, no wall strips.
std::vector<uint8_t> MakeTrackFile(unsigned sections, unsigned traces);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Fills folder with about totalBytes in files files, each with a name and extension
// that the archive builder takes (trk, 3do, mip, ...), sizes spread from a few KB to
// several MB, contents pseudo-random. Returns the file names in creation order.
std::vector<std::string> MakeTrackFolder(const std::string& folder, uint64_t totalBytes, unsigned files);

} // namespace Kelto::Bench
