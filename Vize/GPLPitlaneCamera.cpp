/*
 * Keeps a camera's whole state in one array of 32-bit words that mirrors the file record. The
 * stream constructor decodes the bytes into the array, GetFloat and SetFloat view single words as
 * floats for the getters and setters, and Write encodes the array back. The four reserved words
 * stay zero: the constructors and SetRecord see to it, and the setters reach only words 0 to 8.
 */
#include "Vize/GPLPitlaneCamera.h"

#include "Util/Assert.h"
#include "Util/Exception.h"
#include "Util/LittleEndian.h"

#include <cstring>
#include <memory>

namespace Kelto::Vize {

// Thirteen words of 4 bytes make 52, so the byte buffers and the array cover the same data;
// changing one size alone stops the build.
static_assert(sizeof(GPLPitlaneCamera::Record) == GPLPitlaneCamera::RecordSize);

GPLPitlaneCamera::GPLPitlaneCamera(Util::BinaryStream& stream)
{
    uint8_t bytes[RecordSize];
    stream.Read(RecordSize, bytes);
    Util::DecodeWords(bytes, m_record);

    static const char* const messages[] = {
        "GPL Pitlane Camera reserved0 not zero",
        "GPL Pitlane Camera reserved1 not zero",
        "GPL Pitlane Camera reserved2 not zero",
        "GPL Pitlane Camera reserved3 not zero",
    };
    for (int i = 0; i < 4; ++i) {
        // The index picks both the word and its message, so i = 2 tests word 11 and reports
        // reserved2; the reserved words must stay consecutive in the enum.
        if (m_record[Reserved0Word + i] != 0)
            throw Util::XFileFormat(stream.GetName(), messages[i]);
    }
}

GPLPitlaneCamera::GPLPitlaneCamera()
{
    m_record.fill(0);
}

Camera::Type GPLPitlaneCamera::GetType() const
{
    return Pitlane;
}

bool GPLPitlaneCamera::HasXYZ() const
{
    return true;
}
float GPLPitlaneCamera::GetX() const
{
    return GetFloat(XWord);
}
float GPLPitlaneCamera::GetY() const
{
    return GetFloat(YWord);
}
float GPLPitlaneCamera::GetZ() const
{
    return GetFloat(ZWord);
}

void GPLPitlaneCamera::SetXYZ(double x, double y, double z)
{
    SetFloat(XWord, x);
    SetFloat(YWord, y);
    SetFloat(ZWord, z);
}

bool GPLPitlaneCamera::CanBeFixed() const
{
    return true;
}
bool GPLPitlaneCamera::IsFixed() const
{
    return true;
}
float GPLPitlaneCamera::GetYaw() const
{
    return GetFloat(YawWord);
}
float GPLPitlaneCamera::GetPitch() const
{
    return GetFloat(PitchWord);
}
float GPLPitlaneCamera::GetRoll() const
{
    return GetFloat(RollWord);
}
float GPLPitlaneCamera::GetFieldOfVision1() const
{
    return GetFloat(FieldOfVision1Word);
}
float GPLPitlaneCamera::GetFieldOfVision2() const
{
    return GetFloat(FieldOfVision2Word);
}
float GPLPitlaneCamera::GetFieldOfVision3() const
{
    return GetFloat(FieldOfVision3Word);
}

void GPLPitlaneCamera::SetFixed(double yaw, double pitch, double roll, double fieldOfVision1,
                                double fieldOfVision2, double fieldOfVision3)
{
    SetFloat(YawWord, yaw);
    SetFloat(PitchWord, pitch);
    SetFloat(RollWord, roll);
    SetFloat(FieldOfVision1Word, fieldOfVision1);
    SetFloat(FieldOfVision2Word, fieldOfVision2);
    SetFloat(FieldOfVision3Word, fieldOfVision3);
}

void GPLPitlaneCamera::Write(Util::BinaryStream& stream) const
{
    uint8_t bytes[RecordSize];
    Util::EncodeWords(m_record, bytes);
    stream.Write(RecordSize, bytes);
}

CountedPtr<Camera> GPLPitlaneCamera::Clone() const
{
    return std::make_shared<GPLPitlaneCamera>(*this);
}

void GPLPitlaneCamera::CopyFrom(const Camera& other)
{
    const auto* source = dynamic_cast<const GPLPitlaneCamera*>(&other);
    // The cast gives null for a camera of another class, so this test has to come before the
    // dereference.
    KELTO_CHECK(source != nullptr);
    m_record = source->m_record;
}

void GPLPitlaneCamera::SetRecord(const Record& record)
{
    // Write does not test the reserved words, so a bad record has to be stopped here.
    KELTO_CHECK(record[Reserved0Word] == 0 && record[Reserved1Word] == 0 && record[Reserved2Word] == 0
                && record[Reserved3Word] == 0);
    m_record = record;
}

float GPLPitlaneCamera::GetFloat(Word word) const
{
    float value;
    // Copies the bits instead of converting the integer: the word 0x3F800000 reads as 1.0, not as
    // 1065353216.
    std::memcpy(&value, &m_record[word], sizeof value);
    return value;
}

void GPLPitlaneCamera::SetFloat(Word word, double value)
{
    // Narrowed first, because the word holds four bytes and a double has eight.
    const float rounded = static_cast<float>(value);
    std::memcpy(&m_record[word], &rounded, sizeof rounded);
}

} // namespace Kelto::Vize
