#include "Vize/GPLCamFile.h"

#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/LittleEndian.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__GLIBCXX__)
#include <ext/atomicity.h>
#endif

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

// The memory of the track cameras read from one file: a few large blocks instead of
// one allocation per camera. Each camera is still an object of its own with its own
// count (allocate_shared puts the count and the camera together in the arena, as
// make_shared would on the heap), and lives as long as its last CountedPtr; the arena
// goes when the last camera made in it is gone and the reader has let it go. A camera
// that outlives its file therefore keeps its arena's blocks.
class CameraArena
{
public:
    // Cameras about to be made: the next block, when one is needed, holds that many
    // (any later one MinimumBlock, unless Expect is told again).
    void Expect(size_t cameras) { m_expected = std::max<size_t>(cameras, 1); }

    void* Take(size_t bytes)
    {
        bytes = (bytes + Alignment - 1) / Alignment * Alignment;
        if (bytes > size_t(m_end - m_next)) {
            const size_t blockSize = std::max(bytes * m_expected, MinimumBlock);
            m_blocks.emplace_back(new std::max_align_t[(blockSize + Alignment - 1) / Alignment]);
            m_next = reinterpret_cast<uint8_t*>(m_blocks.back().get());
            m_end = m_next + blockSize;
            m_expected = 1;
        }
        void* taken = m_next;
        m_next += bytes;
        ++m_taken;
        return taken;
    }

    // One camera made here is gone. While the program runs a single thread the count
    // goes down plainly, as the standard library's own counts do then.
    void Give()
    {
#if defined(__GLIBCXX__)
        if (__gnu_cxx::__is_single_threaded()) {
            const int64_t live = m_live.load(std::memory_order_relaxed) - 1;
            m_live.store(live, std::memory_order_relaxed);
            if (live == 0)
                delete this;
            return;
        }
#endif
        if (m_live.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // The reader is done: from now on the arena lives as long as its cameras. Only
    // the reader takes memory, so the count of cameras made is kept plainly until
    // here, and the reader's own hold (ReaderHold) stands in for it meanwhile.
    void Release()
    {
        const int64_t change = int64_t(m_taken) - ReaderHold;
        if (m_live.fetch_add(change, std::memory_order_acq_rel) + change == 0)
            delete this;
    }

private:
    static constexpr size_t Alignment = alignof(std::max_align_t);
    static constexpr size_t MinimumBlock = 4096;
    static constexpr int64_t ReaderHold = int64_t(1) << 62;

    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
    size_t m_expected = 1;
    uint64_t m_taken = 0;
    std::atomic<int64_t> m_live{ReaderHold};
};

template <class T>
struct ArenaAllocator
{
    using value_type = T;

    explicit ArenaAllocator(CameraArena& arena)
        : arena(&arena)
    {
    }
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other)
        : arena(other.arena)
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(arena->Take(n * sizeof(T))); }
    void deallocate(T*, size_t) { arena->Give(); }

    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const
    {
        return arena == other.arena;
    }
    template <class U>
    bool operator!=(const ArenaAllocator<U>& other) const
    {
        return arena != other.arena;
    }

    CameraArena* arena;
};

// Holds a new arena for the reader and lets it go when the reader ends, also by an
// exception.
class ArenaHold
{
public:
    ArenaHold()
        : m_arena(new CameraArena)
    {
    }
    ~ArenaHold() { m_arena->Release(); }
    ArenaHold(const ArenaHold&) = delete;
    ArenaHold& operator=(const ArenaHold&) = delete;

    CameraArena& operator*() const { return *m_arena; }

private:
    CameraArena* m_arena;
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
    ArenaHold arena;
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
        // follow, so that the list is not moved again for the second.
        const uint64_t fits = end > position ? (end - position) / recordSize : 0;
        const uint64_t wanted = group == Camera::TV1 ? fits + 1 : std::min<uint64_t>(count, fits);
        Cameras.reserve(Cameras.size() + size_t(wanted));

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
                (*arena).Expect(n);
                const ArenaAllocator<GPLTrackCamera> allocator(*arena);
                for (uint32_t i = 0; i < n; ++i)
                    Cameras.push_back(std::allocate_shared<GPLTrackCamera>(
                        allocator, block.get() + size_t(i) * recordSize, group));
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
    // WriteBufferSize; one for up to 1,170 cameras): the header, the TV1 count and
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
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[WriteBufferSize]);
    uint8_t* const bufferEnd = buffer.get() + WriteBufferSize;
    uint8_t* next = buffer.get();
    Util::BinaryStream& out = *stream;
    out.Seek(0);
    // Writes what the buffer holds once fewer than bytes are left in it.
    auto makeRoom = [&](size_t bytes) {
        if (size_t(bufferEnd - next) < bytes) {
            out.Write(uint32_t(next - buffer.get()), buffer.get());
            next = buffer.get();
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
        makeRoom(4);
        StoreU32(next, m_counts[group]);
        next += 4;
        if (grouped) {
            // As many records at a time as the buffer has room for.
            const size_t end = first + m_counts[group];
            for (size_t i = first; i < end;) {
                makeRoom(GPLTrackCamera::RecordSize);
                const size_t last = std::min(end, i + size_t(bufferEnd - next) / GPLTrackCamera::RecordSize);
                for (; i < last; ++i)
                    encode(*Cameras[i]);
            }
            first = end;
        } else {
            for (const auto& camera : Cameras) {
                if (camera->GetType() == group) {
                    makeRoom(GPLTrackCamera::RecordSize);
                    encode(*camera);
                }
            }
        }
    }
    makeRoom(GPLPitlaneCamera::RecordSize);
    static_cast<const GPLPitlaneCamera&>(*Cameras.back()).Encode(next);
    next += GPLPitlaneCamera::RecordSize;
    out.Write(uint32_t(next - buffer.get()), buffer.get());
}

} // namespace Kelto::Vize
