/*
 * Builds the benchmarks' input in memory or on disk: camera files, track files, archives and
 * folders of files. The in-memory makers size a zeroed byte vector first and then write words at
 * computed offsets, so whatever they skip stays zero. The byte helpers fix the order of the bytes,
 * and the random source starts from a constant seed, so equal arguments give equal bytes. Failures
 * to create or write on disk are thrown as runtime_error.
 */
#include "bench/BenchData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Kelto::Bench {

namespace fs = std::filesystem;

namespace {

// Stores the lowest byte first whatever the host's byte order: 3000 (0x0BB8) becomes B8 0B 00 00.
// There is no bounds check, so the vector must already reach at + 4.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& bytes, size_t at, float value)
{
    uint32_t word;
    // Copies the bit pattern instead of converting the value: 1.0f is stored as 00 00 80 3F, not
    // as the integer 1.
    std::memcpy(&word, &value, 4);
    PutU32(bytes, at, word);
}

// A small, fast generator: the same data on every run.
struct XorShift
{
    // Must not start at zero: shifts and xors of zero give zero for ever.
    uint64_t state;
    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

} // namespace

ScratchFolder::ScratchFolder(const std::string& tag)
{
    std::string pattern = (fs::temp_directory_path() / ("vistrel-bench-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's inside pattern itself, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder for " + tag);
    m_path = pattern + "/";
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ignored);
}

std::vector<uint8_t> MakeCamFile(unsigned cameras, double lapLength)
{
    const unsigned track = cameras > 0 ? cameras - 1 : 0;
    // TV1 gets the odd camera: 4 cameras in all give 3 track cameras, 2 in TV1 and 1 in TV2.
    const unsigned tv1 = (track + 1) / 2;
    const unsigned tv2 = track - tv1;
    // 72 is the 12-byte header, two 4-byte group counts and the 52-byte pit-lane record; 4 cameras
    // give 72 + 168 = 240 bytes.
    std::vector<uint8_t> bytes(72 + 56 * size_t(track), 0);
    PutU32(bytes, 0, 0x5443414D);
    PutU32(bytes, 4, 0);
    PutU32(bytes, 8, uint32_t(bytes.size() - 12));

    size_t at = 12;
    unsigned index = 0;
    for (unsigned group : {tv1, tv2}) {
        PutU32(bytes, at, group);
        at += 4;
        for (unsigned i = 0; i < group; ++i, ++index, at += 56) {
            // Cameras stand mid-interval: two on a 1000 m lap land at 250 and 750. An empty group
            // never gets here, so group is not zero. Without a lap length, index runs on through
            // both groups.
            const double longitude = lapLength > 0 ? lapLength * (i + 0.5) / group : 10.0 * index;
            PutFloat(bytes, at + 0, float(longitude));          // longitude
            PutFloat(bytes, at + 4, float(int(index % 7) - 3)); // latitude
            PutFloat(bytes, at + 8, 2.5f);                      // altitude
            PutFloat(bytes, at + 12, -5.0f);                    // switch offset
            PutU32(bytes, at + 16, index % 3 == 0 ? 1 : 0);     // mode word
            PutFloat(bytes, at + 20, 1.0f);
            PutFloat(bytes, at + 24, 1.5f);
            PutFloat(bytes, at + 28, 2.0f);
            PutFloat(bytes, at + 32, 0.25f);
            PutFloat(bytes, at + 36, -0.1f);
            PutFloat(bytes, at + 40, 0.0f);
            PutFloat(bytes, at + 44, 0.5f);
            PutFloat(bytes, at + 48, 0.6f);
            PutFloat(bytes, at + 52, 0.7f);
        }
    }
    // The pit-lane record: X, Y, Z, angles and fields of vision, reserved words 0.
    for (int i = 0; i < 9; ++i)
        PutFloat(bytes, at + 4 * size_t(i), 1.0f + float(i));
    return bytes;
}

std::string MemberName(unsigned i)
{
    char name[16];
    std::snprintf(name, sizeof name, "m%05u.trk", i);
    return name;
}

std::vector<uint8_t> MakeTrackFile(unsigned sections, unsigned traces)
{
    // 10 m sections (196,850 track units), the heading turning by an equal part of a
    // full turn each: a circle that closes.
    constexpr uint32_t SectionLength = 196850;
    const size_t altitudes = 92 + 4 * size_t(sections);
    // The wall data has size 0, so the section records follow the altitude records directly.
    const size_t records = altitudes + 32 * size_t(traces) * sections;
    std::vector<uint8_t> bytes(records + 52 * size_t(sections), 0);
    bytes[0] = 'K';
    bytes[1] = 'A';
    bytes[2] = 'R';
    bytes[3] = 'T';
    PutU32(bytes, 4, 3000);
    PutU32(bytes, 8, SectionLength * sections);
    PutU32(bytes, 12, traces);
    PutU32(bytes, 16, sections);
    PutU32(bytes, 20, 0);
    PutU32(bytes, 24, 52 * sections);
    for (unsigned t = 0; t < traces; ++t)
        PutU32(bytes, 28 + 4 * t, uint32_t(int32_t(t * 20000) - int32_t(traces / 2 * 20000)));
    // Heights continue from one section to the next: section 2 starts at 200 and climbs to 300.
    // Only the closing point jumps, from 100 × sections back to 0.
    for (unsigned s = 0; s < sections; ++s) {
        PutU32(bytes, 92 + 4 * size_t(s), 52 * s);
        for (unsigned t = 0; t < traces; ++t) {
            const size_t at = altitudes + 32 * (size_t(s) * traces + t);
            PutU32(bytes, at + 8, 100);      // a1: 100 units of climb per section
            PutU32(bytes, at + 12, 100 * s); // a0
        }
        const size_t at = records + 52 * size_t(s);
        PutU32(bytes, at, 2);
        PutU32(bytes, at + 4, SectionLength * s);
        PutU32(bytes, at + 8, SectionLength);
        // The product needs 64 bits before the division. With 4 sections, section 1 gets
        // 0x40000000, a quarter turn.
        PutU32(bytes, at + 12, uint32_t(uint64_t(s) * (uint64_t(1) << 32) / sections));
    }
    return bytes;
}

std::vector<uint8_t> MakeArchive(unsigned members, uint32_t memberSize)
{
    const size_t directoryEnd = 2 + 27 * size_t(members);
    std::vector<uint8_t> bytes(directoryEnd + size_t(members) * memberSize, 0);
    // The count has only 16 bits, so members must stay at or below 65535.
    bytes[0] = uint8_t(members);
    bytes[1] = uint8_t(members >> 8);
    for (unsigned i = 0; i < members; ++i) {
        const size_t record = 2 + 27 * size_t(i);
        bytes[record] = 5;
        bytes[record + 1] = 0;
        PutU32(bytes, record + 2, memberSize);
        PutU32(bytes, record + 6, memberSize);
        const std::string name = MemberName(i);
        // The name takes 10 of the 13 bytes before the offset field; the rest stay zero.
        std::memcpy(bytes.data() + record + 10, name.data(), name.size());
        PutU32(bytes, record + 23, uint32_t(directoryEnd + size_t(i) * memberSize));
        std::memset(bytes.data() + directoryEnd + size_t(i) * memberSize, int(i & 0xFF), memberSize);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> MakeTrackFolder(const std::string& folder, uint64_t totalBytes, unsigned files)
{
    // Log-uniform sizes from 4 KiB to 8 MiB, scaled to the wanted total.
    XorShift random{0x9E3779B97F4A7C15ull};
    std::vector<double> weights(files);
    double sum = 0;
    for (double& weight : weights) {
        const double unit = double(random.Next() % 1000000) / 1000000.0;
        // Equal steps of unit multiply the size equally: 0 gives 4 KiB, 0.5 about 185 KB. Only the
        // ratios matter, as the scaling below can push sizes outside this range.
        weight = std::exp(std::log(4096.0) + unit * (std::log(8.0 * 1048576) - std::log(4096.0)));
        sum += weight;
    }

    static const char* const extensions[] = {"mip", "mip", "mip", "3do", "pmp", "srb", "wav", "lyt"};
    std::vector<std::string> names;
    std::vector<uint64_t> block(1 << 16); // 512 KiB of generator output at a time
    for (unsigned i = 0; i < files; ++i) {
        char name[16];
        if (i == 0)
            std::snprintf(name, sizeof name, "track.trk");
        else
            std::snprintf(name, sizeof name, "f%05u.%s", i, extensions[i % 8]);
        names.push_back(name);

        // Rounding down loses less than a byte a file, so the total can fall slightly short of
        // totalBytes.
        uint64_t size = uint64_t(weights[i] / sum * double(totalBytes));
        std::FILE* out = std::fopen((folder + name).c_str(), "wb");
        if (!out)
            throw std::runtime_error("cannot create " + folder + name);
        while (size > 0) {
            for (uint64_t& word : block)
                word = random.Next();
            const size_t chunk = size_t(std::min<uint64_t>(size, block.size() * 8));
            std::fwrite(block.data(), 1, chunk, out);
            size -= chunk;
        }
        // The error flag has to be read before fclose, which ends the stream's life; fclose itself
        // can still fail when it flushes the last buffered bytes.
        const bool failed = std::ferror(out) != 0;
        if (std::fclose(out) != 0 || failed)
            throw std::runtime_error("cannot write " + folder + name);
    }
    return names;
}

} // namespace Kelto::Bench
