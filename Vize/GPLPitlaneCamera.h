#pragma once

#include "Vize/Camera.h"

#include "Util/LittleEndian.h"

#include <array>
#include <cstdint>

namespace Kelto::Vize {

// The pit-lane camera of a GPL camera file: always fixed, placed by X, Y and Z. It
// holds the file's 52-byte record as thirteen 32-bit words and moves it as one block.
//
// Record words: 0 X, 1 Y, 2 Z, 3 Yaw, 4 Pitch, 5 Roll, 6 FieldOfVision1,
// 7 FieldOfVision2, 8 FieldOfVision3, 9-12 reserved0 to reserved3 (always zero).
class GPLPitlaneCamera : public Camera
{
public:
    static constexpr uint32_t RecordSize = 52;
    using Record = std::array<uint32_t, 13>;

    enum Word {
        XWord = 0,
        YWord,
        ZWord,
        YawWord,
        PitchWord,
        RollWord,
        FieldOfVision1Word,
        FieldOfVision2Word,
        FieldOfVision3Word,
        Reserved0Word,
        Reserved1Word,
        Reserved2Word,
        Reserved3Word,
    };

    // Reads the record with one read, then tests the reserved words in order; the
    // first that is not zero throws XFileFormat.
    explicit GPLPitlaneCamera(Util::BinaryStream& stream);
    // Every value 0.
    GPLPitlaneCamera();

    Type GetType() const override;

    bool HasXYZ() const override;
    float GetX() const override;
    float GetY() const override;
    float GetZ() const override;
    void SetXYZ(double x, double y, double z) override;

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

    void Write(Util::BinaryStream& stream) const override;
    // Puts the record's bytes, as the file stores them, at record.
    void Encode(uint8_t* record) const { Util::EncodeWords(m_record, record); }

    CountedPtr<Camera> Clone() const override;
    // Takes the record of another GPL pit-lane camera.
    void CopyFrom(const Camera& other) override;

    const Record& GetRecord() const { return m_record; }
    // The reserved words of the record must be zero.
    void SetRecord(const Record& record);

private:
    float GetFloat(Word word) const;
    void SetFloat(Word word, double value);

    Record m_record;
};

} // namespace Kelto::Vize
