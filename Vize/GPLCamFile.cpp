#include "Vize/GPLCamFile.h"

#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Kelto::Vize {

namespace {

using Util::LoadU32;
using Util::StoreU32;

constexpr uint32_t Id = Util::MakeTag('T', 'C', 'A', 'M');
constexpr uint32_t HeaderSize = 12;

uint32_t ReadU32(Util::BinaryStream& stream)
{
    uint8_t bytes[4];
    stream.Read(4, bytes);
    return LoadU32(bytes);
}

void WriteU32(Util::BinaryStream& stream, uint32_t value)
{
    uint8_t bytes[4];
    StoreU32(bytes, value);
    stream.Write(4, bytes);
}

void WriteHeader(Util::BinaryStream& stream, uint32_t length)
{
    uint8_t bytes[HeaderSize];
    StoreU32(bytes, Id);
    StoreU32(bytes + 4, 0);
    StoreU32(bytes + 8, length);
    stream.Write(HeaderSize, bytes);
}

// Reads a stream ahead in blocks, so that a file of thousands of cameras costs a few
// reads of the stream instead of one per record. Reads are exact as the stream's are:
// a read past the stream's end throws the stream's own XFileRead (its name), and
// nothing is taken from the block then. Only reading and the position are offered.
class ReadAhead : public Util::BinaryStream
{
public:
    static constexpr uint32_t BlockSize = 64 * 1024;

    explicit ReadAhead(Util::BinaryStream& stream)
        : m_stream(stream), m_position(stream.Tell()), m_size(stream.GetSize())
    {
    }

    void Read(uint32_t size, void* buffer) override
    {
        auto* bytes = static_cast<uint8_t*>(buffer);
        if (size > m_end - m_begin) {
            // Keep what is left of the block, then fill it up from the stream: as much
            // as the read needs, at least a block, at most what the stream still holds.
            const uint64_t left = m_end - m_begin;
            const uint64_t streamLeft = m_size - (m_position + left);
            const uint64_t wanted = std::min<uint64_t>(std::max<uint64_t>(size - left, BlockSize), streamLeft);
            if (left + wanted < size)
                throw Util::XFileRead(m_stream.GetName());
            if (left > 0)
                std::memmove(m_block.data(), m_block.data() + m_begin, size_t(left));
            m_block.resize(size_t(left + wanted));
            m_stream.Read(uint32_t(wanted), m_block.data() + left);
            m_begin = 0;
            m_end = size_t(left + wanted);
        }
        if (size > 0)
            std::memcpy(bytes, m_block.data() + m_begin, size);
        m_begin += size;
        m_position += size;
    }
    void Write(uint32_t, const void*) override { KELTO_UNSUPPORTED(); }
    uint64_t Tell() override { return m_position; }
    void Seek(uint64_t) override { KELTO_UNSUPPORTED(); }
    uint64_t GetSize() override { return m_size; }
    bool IsEOF() override { return m_position == m_size; }
    std::string GetName() const override { return m_stream.GetName(); }
    // What is read ahead and not handed out yet, and what the stream holds after it.
    uint64_t BytesAvailable() override { return (m_end - m_begin) + m_stream.BytesAvailable(); }

private:
    Util::BinaryStream& m_stream;
    uint64_t m_position;   // of the next byte handed out
    uint64_t m_size;
    std::vector<uint8_t> m_block;
    size_t m_begin = 0;    // the bytes read ahead: m_block[m_begin, m_end)
    size_t m_end = 0;
};

} // namespace

GPLCamFile::GPLCamFile()
{
    Cameras.push_back(std::make_shared<GPLPitlaneCamera>());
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

    // The records through a read-ahead over the stream: every record is still one
    // exact read, of memory.
    ReadAhead records(in);
    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        const uint32_t count = group == Camera::Pitlane ? 1 : ReadU32(records);

        // The count comes from the file. Reserve no more than the bytes that really
        // follow can hold, so that a forged count ends in the stream's read error
        // rather than in a huge allocation. An archive member may claim more bytes
        // than the archive holds for it: those that are not there do not count.
        const uint64_t fits = records.BytesAvailable() / GPLTrackCamera::RecordSize;
        Cameras.reserve(Cameras.size() + size_t(std::min<uint64_t>(count, fits)));

        for (uint32_t i = 0; i < count; ++i) {
            if (group == Camera::Pitlane)
                Cameras.push_back(std::make_shared<GPLPitlaneCamera>(records));
            else
                Cameras.push_back(std::make_shared<GPLTrackCamera>(records, group));
        }
    }

    if (records.Tell() != uint64_t(length) + HeaderSize)
        throw Util::XFileFormat(in.GetName(), "GPL cam length mismatch");
    if (!records.IsEOF())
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
}

void GPLCamFile::DeleteCamera(uint32_t index)
{
    KELTO_CHECK(index < Cameras.size());
    KELTO_CHECK(Cameras[index]->GetType() != Camera::Pitlane);
    Cameras.erase(Cameras.begin() + index);
}

void GPLCamFile::Write(const CountedPtr<Util::BinaryStream>& stream) const
{
    Util::BinaryStream& out = *stream;
    out.Seek(0);
    WriteHeader(out, 0);

    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        const uint64_t start = out.Tell();
        if (group != Camera::Pitlane)
            WriteU32(out, 0);

        uint32_t count = 0;
        for (const auto& camera : Cameras) {
            if (camera->GetType() == group) {
                camera->Write(out);
                ++count;
            }
        }

        if (group == Camera::Pitlane) {
            KELTO_CHECK(count == 1);
        } else {
            const uint64_t here = out.Tell();
            out.Seek(start);
            WriteU32(out, count);
            out.Seek(here);
        }
    }

    const uint64_t end = out.Tell();
    out.Seek(0);
    WriteHeader(out, uint32_t(end - HeaderSize));
    out.Seek(end);
}

} // namespace Kelto::Vize
