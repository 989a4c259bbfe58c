/*
 * Keeps a camera as an array of 32-bit record words plus a type that stays outside the record. The
 * mode word decides which group of values may be read: the yaw, pitch, roll and field-of-vision
 * getters check that the camera is fixed, the zoom getters that it is not. SetFixed and SetFree
 * switch the mode and fill their own group, leaving the other group's words as they were; the
 * track position can be read and set in either mode.
 */
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"
#include "Util/LittleEndian.h"

#include <cstring>
#include <memory>

namespace Kelto::Vize {

static_assert(sizeof(GPLTrackCamera::Record) == GPLTrackCamera::RecordSize);

GPLTrackCamera::GPLTrackCamera(Util::BinaryStream& stream, Camera::Type type)
    : m_type(type)
{
    uint8_t bytes[RecordSize];
    stream.Read(RecordSize, bytes);
    Util::DecodeWords(bytes, m_record);
}

GPLTrackCamera::GPLTrackCamera(Camera::Type type)
    : m_type(type)
{
    KELTO_CHECK(type == TV1 || type == TV2);
    // This also clears the mode word, so the zoom getters can be used at once, while GetYaw and
    // its companions need SetFixed first.
    m_record.fill(0);
}

Camera::Type GPLTrackCamera::GetType() const
{
    return m_type;
}

bool GPLTrackCamera::HasTrackPosition() const
{
    return true;
}
float GPLTrackCamera::GetLongitude() const
{
    return GetFloat(LongitudeWord);
}
float GPLTrackCamera::GetLatitude() const
{
    return GetFloat(LatitudeWord);
}
float GPLTrackCamera::GetAltitude() const
{
    return GetFloat(AltitudeWord);
}
float GPLTrackCamera::GetSwitchLongitudeOffset() const
{
    return GetFloat(SwitchLongitudeOffsetWord);
}

void GPLTrackCamera::SetTrackPosition(double longitude, double latitude, double altitude,
                                      double switchLongitudeOffset)
{
    SetFloat(LongitudeWord, longitude);
    SetFloat(LatitudeWord, latitude);
    SetFloat(AltitudeWord, altitude);
    SetFloat(SwitchLongitudeOffsetWord, switchLongitudeOffset);
}

bool GPLTrackCamera::CanBeFixed() const
{
    return true;
}
bool GPLTrackCamera::IsFixed() const
{
    // Any set bit counts, so a word of 0xFFFFFFFF, which is -1 when signed, means fixed just as 1
    // does.
    return m_record[ModeWord] != 0;
}

float GPLTrackCamera::GetYaw() const
{
    KELTO_CHECK(IsFixed());
    return GetFloat(YawWord);
}

float GPLTrackCamera::GetPitch() const
{
    KELTO_CHECK(IsFixed());
    return GetFloat(PitchWord);
}

float GPLTrackCamera::GetRoll() const
{
    KELTO_CHECK(IsFixed());
    return GetFloat(RollWord);
}

float GPLTrackCamera::GetFieldOfVision1() const
{
    KELTO_CHECK(IsFixed());
    return GetFloat(FieldOfVision1Word);
}

float GPLTrackCamera::GetFieldOfVision2() const
{
    KELTO_CHECK(IsFixed());
    return GetFloat(FieldOfVision2Word);
}

float GPLTrackCamera::GetFieldOfVision3() const
{
    KELTO_CHECK(IsFixed());
    return GetFloat(FieldOfVision3Word);
}

void GPLTrackCamera::SetFixed(double yaw, double pitch, double roll, double fieldOfVision1,
                              double fieldOfVision2, double fieldOfVision3)
{
    // Replaces whatever value was read, so a fixed camera whose mode word was 2 is written back
    // with 1 after this call; the zoom words keep their bits.
    m_record[ModeWord] = 1;
    SetFloat(YawWord, yaw);
    SetFloat(PitchWord, pitch);
    SetFloat(RollWord, roll);
    SetFloat(FieldOfVision1Word, fieldOfVision1);
    SetFloat(FieldOfVision2Word, fieldOfVision2);
    SetFloat(FieldOfVision3Word, fieldOfVision3);
}

bool GPLTrackCamera::CanBeFree() const
{
    return true;
}
bool GPLTrackCamera::IsFree() const
{
    return m_record[ModeWord] == 0;
}

float GPLTrackCamera::GetStartZoom() const
{
    KELTO_CHECK(!IsFixed());
    return GetFloat(StartZoomWord);
}

float GPLTrackCamera::GetMidZoom() const
{
    KELTO_CHECK(!IsFixed());
    return GetFloat(MidZoomWord);
}

float GPLTrackCamera::GetEndZoom() const
{
    KELTO_CHECK(!IsFixed());
    return GetFloat(EndZoomWord);
}

void GPLTrackCamera::SetFree(double startZoom, double midZoom, double endZoom)
{
    // Words 8 to 13 are not cleared, so Write still stores the earlier fixed values.
    m_record[ModeWord] = 0;
    SetFloat(StartZoomWord, startZoom);
    SetFloat(MidZoomWord, midZoom);
    SetFloat(EndZoomWord, endZoom);
}

void GPLTrackCamera::Write(Util::BinaryStream& stream) const
{
    uint8_t bytes[RecordSize];
    // The type is not among these bytes, so whoever reads them back has to pass it to the
    // constructor.
    Util::EncodeWords(m_record, bytes);
    stream.Write(RecordSize, bytes);
}

CountedPtr<Camera> GPLTrackCamera::Clone() const
{
    return std::make_shared<GPLTrackCamera>(*this);
}

void GPLTrackCamera::CopyFrom(const Camera& other)
{
    const auto* source = dynamic_cast<const GPLTrackCamera*>(&other);
    KELTO_CHECK(source != nullptr);
    // The mode word travels with the record, so a fixed camera becomes free when the source is
    // free.
    m_record = source->m_record;
}

float GPLTrackCamera::GetFloat(Word word) const
{
    float value;
    std::memcpy(&value, &m_record[word], sizeof value);
    return value;
}

void GPLTrackCamera::SetFloat(Word word, double value)
{
    // Rounds to float precision: 0.1 is stored as 0x3DCCCCCD and reads back as about 0.1000000015.
    const float rounded = static_cast<float>(value);
    std::memcpy(&m_record[word], &rounded, sizeof rounded);
}

} // namespace Kelto::Vize
