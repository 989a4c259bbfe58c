#pragma once

#include "Vize/Camera.h"

#include "Util/LittleEndian.h"

#include <array>
#include <cstdint>

namespace Kelto::Vize {

// A TV1 or TV2 camera of a GPL camera file. It holds the file's 56-byte record as
// fourteen 32-bit words and moves it as one block, so every word that no setter
// changed goes back to the file with the bits that were read.
//
// Record words: 0 Longitude, 1 Latitude, 2 Altitude, 3 SwitchLongitudeOffset,
// 4 mode word (signed; 0 free, anything else fixed), 5 StartZoom, 6 MidZoom,
// 7 EndZoom, 8 Yaw, 9 Pitch, 10 Roll, 11 FieldOfVision1, 12 FieldOfVision2,
// 13 FieldOfVision3. Both modes' values are always stored.
class GPLTrackCamera final : public Camera
{
public:
    static constexpr uint32_t RecordSize = 56;
    using Record = std::array<uint32_t, 14>;

    enum Word {
        LongitudeWord = 0,
        LatitudeWord,
        AltitudeWord,
        SwitchLongitudeOffsetWord,
        ModeWord,
        StartZoomWord,
        MidZoomWord,
        EndZoomWord,
        YawWord,
        PitchWord,
        RollWord,
        FieldOfVision1Word,
        FieldOfVision2Word,
        FieldOfVision3Word,
    };

    // Reads the record with one read; its contents are not tested, nor is the type.
    GPLTrackCamera(Util::BinaryStream& stream, Camera::Type type);
    // From the record's bytes as the file stores them; nothing is tested.
    GPLTrackCamera(const uint8_t* record, Camera::Type type)
        : m_type(type)
    {
        Util::DecodeWords(record, m_record);
    }
    // A free camera with every value 0. The type must be TV1 or TV2.
    explicit GPLTrackCamera(Camera::Type type);

    Type GetType() const override;

    bool HasTrackPosition() const override;
    float GetLongitude() const override;
    float GetLatitude() const override;
    float GetAltitude() const override;
    float GetSwitchLongitudeOffset() const override;
    void SetTrackPosition(double longitude, double latitude, double altitude,
                          double switchLongitudeOffset) override;

    bool CanBeFixed() const override;
    bool IsFixed() const override;
    float GetYaw() const override;
    float GetPitch() const override;
    float GetRoll() const override;
    float GetFieldOfVision1() const override;
    float GetFieldOfVision2() const override;
    float GetFieldOfVision3() const override;
    void SetFixed(double yaw, double pitch, double roll, double fieldOfVision1, double fieldOfVision2,
                  double fieldOfVision3) override;

    bool CanBeFree() const override;
    bool IsFree() const override;
    float GetStartZoom() const override;
    float GetMidZoom() const override;
    float GetEndZoom() const override;
    void SetFree(double startZoom, double midZoom, double endZoom) override;

    void Write(Util::BinaryStream& stream) const override;
    // Puts the record's bytes, as the file stores them, at record.
    void Encode(uint8_t* record) const { Util::EncodeWords(m_record, record); }

    CountedPtr<Camera> Clone() const override;
    // Takes the record of any GPL track camera, TV1 or TV2; keeps its own type.
    void CopyFrom(const Camera& other) override;

    const Record& GetRecord() const { return m_record; }
    void SetRecord(const Record& record) { m_record = record; }
    // The raw mode word: 0 free, anything else fixed.
    int32_t GetModeWord() const { return static_cast<int32_t>(m_record[ModeWord]); }

private:
    float GetFloat(Word word) const;
    void SetFloat(Word word, double value);

    Type m_type;
    Record m_record;
};

} // namespace Kelto::Vize
