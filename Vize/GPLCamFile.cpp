#include "Vize/GPLCamFile.h"

#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Kelto::Vize {

namespace {

using Util::LoadU32;
using Util::StoreU32;

constexpr uint32_t Id = Util::MakeTag('T', 'C', 'A', 'M');
constexpr uint32_t HeaderSize = 12;

// Bytes already read, handed out as a stream: each camera still takes its record with
// one exact read, now of memory, and a camera's error names the file being read.
class RecordBytes : public Util::BinaryStream
{
public:
    explicit RecordBytes(Util::BinaryStream& file)
        : m_file(file)
    {
    }

    void Reset(const uint8_t* bytes, size_t size)
    {
        m_bytes = bytes;
        m_size = size;
        m_position = 0;
    }

    void Read(uint32_t size, void* buffer) override
    {
        if (size > m_size - m_position)
            throw Util::XFileRead(m_file.GetName());
        std::memcpy(buffer, m_bytes + m_position, size);
        m_position += size;
    }
    void Write(uint32_t, const void*) override { KELTO_UNSUPPORTED(); }
    uint64_t Tell() override { return m_position; }
    void Seek(uint64_t) override { KELTO_UNSUPPORTED(); }
    uint64_t GetSize() override { return m_size; }
    bool IsEOF() override { return m_position == m_size; }
    std::string GetName() const override { return m_file.GetName(); }

private:
    Util::BinaryStream& m_file;
    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
};

// The track cameras read from one file: made in a few large blocks instead of one
// allocation each, and sharing one count. Each camera is still an object of its own,
// handed out in a CountedPtr that points at it and shares the arena's count
// (shared_ptr's aliasing constructor); the arena, and every camera made in it, goes
// when the last of these handles is gone. Releasing a handle therefore touches one
// count that all of them share, instead of a count beside each camera with a virtual
// dispose and deallocation per camera. A camera that outlives its file, or left the
// file, keeps its arena.
class TrackCameraArena
{
public:
    TrackCameraArena() = default;
    TrackCameraArena(const TrackCameraArena&) = delete;
    TrackCameraArena& operator=(const TrackCameraArena&) = delete;

    ~TrackCameraArena()
    {
        for (const Block& block : m_blocks) {
            for (size_t i = 0; i < block.used; ++i)
                std::launder(reinterpret_cast<GPLTrackCamera*>(&block.slots[i]))->~GPLTrackCamera();
        }
    }

    // Cameras about to be made: the next block, when one is needed, holds that many
    // (any later one MinimumBlock, unless Expect is told again).
    void Expect(size_t cameras) { m_expected = std::max(cameras, MinimumBlock); }

    // Makes n cameras of type from n records that follow each other, next to each
    // other in one block; calls made(camera) for each, in order.
    template <class Made>
    void Make(const uint8_t* records, size_t n, Camera::Type type, Made made)
    {
        if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < n) {
            const size_t size = std::max(n, m_expected);
            m_blocks.push_back({std::unique_ptr<Slot[]>(new Slot[size]), size, 0});
            m_expected = MinimumBlock;
        }
        Block& block = m_blocks.back();
        Slot* slot = &block.slots[block.used];
        for (size_t i = 0; i < n; ++i) {
            auto* camera = new (slot + i) GPLTrackCamera(records + i * GPLTrackCamera::RecordSize, type);
            ++block.used;
            made(camera);
        }
    }

private:
    struct alignas(GPLTrackCamera) Slot
    {
        unsigned char bytes[sizeof(GPLTrackCamera)];
    };
    struct Block
    {
        std::unique_ptr<Slot[]> slots;
        size_t size;
        size_t used;
    };
    static constexpr size_t MinimumBlock = 64;

    std::vector<Block> m_blocks;
    size_t m_expected = MinimumBlock;
};

// The writer's buffer: a camera file goes out in writes of this size, 9 for 10,000
// cameras. Small enough to come from the heap's free memory on every save, where a
// buffer of the whole file would be new memory from the system each time.
constexpr size_t WriteBufferSize = 64 * 1024;

// Records of one group are read this many at most with one read, so that the buffer
// stays small whatever a file holds.
constexpr uint32_t RecordsPerRead = 16384;

} // namespace

GPLCamFile::GPLCamFile()
{
    Cameras.push_back(std::make_shared<GPLPitlaneCamera>());
    m_counts[Camera::Pitlane] = 1;
}

GPLCamFile::GPLCamFile(const CountedPtr<Util::BinaryStream>& stream)
{
    Util::BinaryStream& in = *stream;
    in.Seek(0);

    uint8_t header[HeaderSize];
    in.Read(HeaderSize, header);
    const uint32_t id = LoadU32(header);
    const uint32_t version = LoadU32(header + 4);
    const uint32_t length = LoadU32(header + 8);
    if (id != Id)
        throw Util::XFileFormat(in.GetName(), "GPL cam file id not TCAM");
    if (version != 0 && version != 2)
        throw Util::XFileFormat(in.GetName(), "GPL cam file unsupported version");

    // Exactly the bytes that the counts call for are read, never more, so a stream
    // that claims more bytes than it can give fails where reading record by record
    // would. The records of a group come with one read (a few for a very large
    // group), as many as the rest of the stream can hold: a forged count allocates
    // nothing beyond the stream's size, and its first record past the end is read by
    // itself, so that the stream's own read error ends the reading.
    const uint64_t size = in.GetSize();
    uint64_t position = HeaderSize;
    std::unique_ptr<uint8_t[]> block;
    uint64_t blockSize = 0;
    RecordBytes record(in);
    const auto arena = std::make_shared<TrackCameraArena>();
    // Where the bytes that really follow end, asked of the stream once.
    uint64_t end = 0;
    // The field that follows a group (the TV2 count after TV1, the pit-lane record
    // after TV2) comes with the group's last records in the same read: the format
    // calls for it whatever the counts say. A group without records leaves it to a
    // read of its own.
    uint8_t following[GPLPitlaneCamera::RecordSize];
    bool followingRead = false;

    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        uint32_t count = 1;
        if (group != Camera::Pitlane) {
            uint8_t bytes[4];
            if (followingRead) {
                std::memcpy(bytes, following, 4);
            } else {
                in.Read(4, bytes);
                position += 4;
            }
            count = LoadU32(bytes);
        } else if (followingRead) {
            // The pit-lane camera tests its reserved words and names the file.
            record.Reset(following, GPLPitlaneCamera::RecordSize);
            Cameras.push_back(std::make_shared<GPLPitlaneCamera>(record));
            m_counts[group] = 1;
            break;
        }
        // A file's groups come in their order, so no neighbours stand against it.
        m_counts[group] = count;
        followingRead = false;
        if (group == Camera::TV1)
            end = position + in.BytesAvailable();
        const uint32_t recordSize = group == Camera::Pitlane ? GPLPitlaneCamera::RecordSize
                                                             : GPLTrackCamera::RecordSize;
        const uint32_t followingSize = group == Camera::TV1 ? 4
                                     : group == Camera::TV2 ? GPLPitlaneCamera::RecordSize
                                                            : 0;

        // Reserve no more than the bytes that really follow can hold. An archive member
        // may claim more bytes than the archive holds for it: those that are not there
        // do not count. The first group reserves for all the track records that can
        // follow, so that the list is not moved again for the second, and the arena's
        // first block holds the cameras of both groups.
        const uint64_t fits = end > position ? (end - position) / recordSize : 0;
        const uint64_t wanted = group == Camera::TV1 ? fits + 1 : std::min<uint64_t>(count, fits);
        Cameras.reserve(Cameras.size() + size_t(wanted));
        if (group == Camera::TV1)
            arena->Expect(size_t(wanted));

        for (uint32_t left = count; left > 0;) {
            const uint64_t fitsNow = size > position ? (size - position) / recordSize : 0;
            const uint32_t n = uint32_t(
                std::min<uint64_t>({left, RecordsPerRead, std::max<uint64_t>(fitsNow, 1)}));
            const uint64_t recordBytes = uint64_t(n) * recordSize;
            const uint64_t bytes = recordBytes + (n == left ? followingSize : 0);
            if (bytes > blockSize) {
                block.reset(new uint8_t[bytes]);
                blockSize = bytes;
            }
            in.Read(uint32_t(bytes), block.get());
            position += bytes;
            if (bytes > recordBytes) {
                std::memcpy(following, block.get() + recordBytes, bytes - recordBytes);
                followingRead = true;
            }

            if (group == Camera::Pitlane) {
                // The pit-lane camera tests its reserved words and names the file.
                record.Reset(block.get(), recordSize);
                Cameras.push_back(std::make_shared<GPLPitlaneCamera>(record));
            } else {
                arena->Make(block.get(), n, group,
                            [&](GPLTrackCamera* camera) { Cameras.emplace_back(arena, camera); });
            }
            left -= n;
        }
    }

    // The position is the stream's own: every read above moved it by its size.
    if (position != uint64_t(length) + HeaderSize)
        throw Util::XFileFormat(in.GetName(), "GPL cam length mismatch");
    if (position != size)
        throw Util::XFileFormat(in.GetName(), "GPL cam file length mismatch");
}

uint32_t GPLCamFile::GetCameraCount() const
{
    return uint32_t(Cameras.size());
}

CountedPtr<const Camera> GPLCamFile::GetCamera(uint32_t index) const
{
    KELTO_CHECK(index < Cameras.size());
    return Cameras[index];
}

CountedPtr<Camera> GPLCamFile::GetCamera(uint32_t index)
{
    KELTO_CHECK(index < Cameras.size());
    return Cameras[index];
}

CamFile::GroupPlace GPLCamFile::PlaceInGroup(const Camera& camera) const
{
    static_assert(Camera::TV1 < Camera::TV2 && Camera::TV2 < Camera::Pitlane);
    const Camera::Type type = camera.GetType();
    GroupPlace place;
    place.size = int(m_counts[type]);
    const auto found = std::find_if(Cameras.begin(), Cameras.end(),
                                    [&](const CountedPtr<Camera>& other) { return other.get() == &camera; });
    if (found == Cameras.end())
        return place;
    const size_t index = size_t(found - Cameras.begin());
    if (m_outOfOrder == 0) {
        // TV1, then TV2, then the pit lane, each group a run.
        size_t first = 0;
        for (int before = Camera::TV1; before < type; ++before)
            first += m_counts[before];
        place.index = int(index - first);
    } else {
        place.index = int(std::count_if(Cameras.begin(), found, [&](const CountedPtr<Camera>& other) {
            return other->GetType() == type;
        }));
    }
    return place;
}

void GPLCamFile::InsertCamera(Camera::Type type, uint32_t index)
{
    KELTO_CHECK(type == Camera::TV1 || type == Camera::TV2);
    KELTO_CHECK(index < Cameras.size());
    auto camera = std::make_shared<GPLTrackCamera>(type);
    Cameras.insert(Cameras.begin() + index, std::move(camera));
    CountInsert(type, index);
}

void GPLCamFile::DeleteCamera(uint32_t index)
{
    KELTO_CHECK(index < Cameras.size());
    KELTO_CHECK(Cameras[index]->GetType() != Camera::Pitlane);
    // The pit-lane camera stays last, so a camera that can go has one after it.
    CountDelete(Cameras[index]->GetType(), index);
    Cameras.erase(Cameras.begin() + index);
}

void GPLCamFile::CountInsert(Camera::Type type, uint32_t index)
{
    // The new camera stands between the one before it (if any) and the one after it,
    // which were neighbours until now.
    const Camera::Type next = Cameras[index + 1]->GetType();
    if (index > 0) {
        const Camera::Type previous = Cameras[index - 1]->GetType();
        m_outOfOrder = m_outOfOrder - (previous > next) + (previous > type);
    }
    m_outOfOrder += type > next;
    ++m_counts[type];
}

void GPLCamFile::CountDelete(Camera::Type type, uint32_t index)
{
    // Called before the camera goes: its neighbours become each other's.
    const Camera::Type next = Cameras[index + 1]->GetType();
    if (index > 0) {
        const Camera::Type previous = Cameras[index - 1]->GetType();
        m_outOfOrder = m_outOfOrder - (previous > type) + (previous > next);
    }
    m_outOfOrder -= type > next;
    --m_counts[type];
}

void GPLCamFile::Write(const CountedPtr<Util::BinaryStream>& stream) const
{
    // The file is put together in memory and written in a few large writes (of
    // WriteBufferSize; one for up to 1,169 track cameras): the header, the TV1 count and
    // records, the TV2 count and records, the pit-lane record. The list holds GPL
    // track cameras and one GPL pit-lane camera, last, only (InsertCamera and the
    // reader make no other), so each record is encoded straight from its camera.
    //
    // The groups' counts are kept with the list. When no neighbours stand against the
    // groups' order (as in a file read), the TV1 cameras all come before the TV2
    // cameras and each group is a run of the list, encoded without asking each camera
    // its type; otherwise each group is picked out of the whole list.
    static_assert(Camera::TV1 < Camera::TV2 && Camera::TV2 < Camera::Pitlane);
    KELTO_CHECK(m_counts[Camera::Pitlane] == 1);
    const bool grouped = m_outOfOrder == 0;

    const size_t size = HeaderSize + 8
                      + size_t(m_counts[Camera::TV1] + m_counts[Camera::TV2]) * GPLTrackCamera::RecordSize
                      + GPLPitlaneCamera::RecordSize;
    static_assert(GPLPitlaneCamera::RecordSize <= GPLTrackCamera::RecordSize);
    // The buffer has room for one record beyond WriteBufferSize: each write is of
    // exactly WriteBufferSize bytes (so every write but the last starts and ends on a
    // page of the file), and the bytes past it go to the buffer's start.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[WriteBufferSize + GPLTrackCamera::RecordSize]);
    uint8_t* const full = buffer.get() + WriteBufferSize;
    uint8_t* next = buffer.get();
    Util::BinaryStream& out = *stream;
    out.Seek(0);
    // Writes WriteBufferSize bytes once the buffer holds that many.
    auto writeFull = [&] {
        if (next >= full) {
            out.Write(uint32_t(WriteBufferSize), buffer.get());
            const size_t over = size_t(next - full);
            std::memcpy(buffer.get(), full, over);
            next = buffer.get() + over;
        }
    };
    auto encode = [&](const Camera& camera) {
        static_cast<const GPLTrackCamera&>(camera).Encode(next);
        next += GPLTrackCamera::RecordSize;
    };

    StoreU32(next, Id);
    StoreU32(next + 4, 0);
    StoreU32(next + 8, uint32_t(size - HeaderSize));
    next += HeaderSize;
    size_t first = 0;
    for (Camera::Type group : {Camera::TV1, Camera::TV2}) {
        StoreU32(next, m_counts[group]);
        next += 4;
        writeFull();
        if (grouped) {
            // The records up to the one that fills the buffer, then a write.
            const size_t end = first + m_counts[group];
            for (size_t i = first; i < end;) {
                const size_t fit = (size_t(full - next) + GPLTrackCamera::RecordSize - 1)
                                 / GPLTrackCamera::RecordSize;
                const size_t last = std::min(end, i + fit);
                for (; i < last; ++i)
                    encode(*Cameras[i]);
                writeFull();
            }
            first = end;
        } else {
            for (const auto& camera : Cameras) {
                if (camera->GetType() == group) {
                    encode(*camera);
                    writeFull();
                }
            }
        }
    }
    static_cast<const GPLPitlaneCamera&>(*Cameras.back()).Encode(next);
    next += GPLPitlaneCamera::RecordSize;
    writeFull();
    if (next > buffer.get())
        out.Write(uint32_t(next - buffer.get()), buffer.get());
}

} // namespace Kelto::Vize
