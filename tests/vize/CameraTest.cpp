/*
 * Checks the two camera classes, GPLTrackCamera and GPLPitlaneCamera, through their getters and
 * through the bytes they write. A track record has 14 words and a pit-lane record 13, and both
 * must come back from a stream bit for bit, even where a word is a NaN or a negative zero. A track
 * camera switches between free and fixed and refuses the getters of the other mode, while its
 * stored values stay. Refused calls end in an XAssertion whose expression and source file are
 * compared, so rewording or moving such a check breaks these tests.
 */
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Exception.h"

#include "vize/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Kelto::Vize;
using namespace CameraTestSupport;
using Kelto::Util::XAssertion;
using Kelto::Util::XFileFormat;
using Kelto::Util::XFileRead;
using Kelto::Util::XFileWrite;

namespace {

// The expression tells which check failed. The file tells whether the refusal came from the
// camera's own class or from the base class in Vize/Camera.cpp.
struct Failure
{
    std::string expression;
    std::string file;
};

// Runs the action and reports the assertion it failed with; an empty expression
// means that it did not fail.
Failure FailureOf(const std::function<void()>& action)
{
    // Only XAssertion is caught. Any other exception leaves this function and fails the test that
    // called it.
    try {
        action();
    } catch (const XAssertion& e) {
        return {e.GetExpression(), e.GetFile()};
    }
    return {};
}

// Shows the record as it would be stored, including words whose getter is refused in the current
// mode. N is the number of words and has to be given by the caller, 14 for a track camera and 13
// for the pit lane.
template <size_t N>
std::array<uint32_t, N> WrittenWords(const Camera& camera)
{
    MemoryStream stream;
    camera.Write(stream);
    // The size must match exactly: a track camera writes 56 bytes and nothing before or after its
    // words.
    EXPECT_EQ(stream.GetBytes().size(), 4 * N);
    std::array<uint32_t, N> words{};
    for (size_t i = 0; i < N; ++i)
        words[i] = TestSupport::GetU32(stream.GetBytes(), 4 * i);
    return words;
}

GPLTrackCamera ReadTrack(const TrackWords& words, Camera::Type type = Camera::TV1)
{
    MemoryStream stream(RecordBytes(words));
    GPLTrackCamera camera(stream, type);
    // The constructor must have read the whole record and left nothing behind, or the next camera
    // in a file would start at the wrong place.
    EXPECT_TRUE(stream.IsEOF());
    return camera;
}

} // namespace

TEST(GPLTrackCamera, DefaultCameraIsFreeWithAllValuesZero)
{
    GPLTrackCamera camera(Camera::TV2);
    EXPECT_EQ(camera.GetType(), Camera::TV2);
    EXPECT_TRUE(camera.HasTrackPosition());
    EXPECT_FALSE(camera.HasXYZ());
    EXPECT_TRUE(camera.CanBeFixed());
    EXPECT_TRUE(camera.CanBeFree());
    EXPECT_FALSE(camera.IsFixed());
    EXPECT_TRUE(camera.IsFree());
    EXPECT_EQ(camera.GetStartZoom(), 0.0f);
    EXPECT_EQ(camera.GetLongitude(), 0.0f);
    EXPECT_EQ(camera.GetModeWord(), 0);
    // Mode 0 means free, so a record of zeros is a valid free camera.
    EXPECT_EQ((WrittenWords<14>(camera)), TrackWords{});

    // The yaw is stored as 0, but its getter is refused as long as the camera is free.
    const Failure failure = FailureOf([&] { camera.GetYaw(); });
    EXPECT_EQ(failure.expression, "IsFixed()");
    EXPECT_EQ(failure.file, "Vize/GPLTrackCamera.cpp");
}

TEST(GPLTrackCamera, ConstructorRefusesTypesOtherThanTV1AndTV2)
{
    for (int type : {int(Camera::Pitlane), 3, -1}) {
        // The braces matter: with parentheses this line would declare a function named camera and
        // construct nothing.
        const Failure failure = FailureOf([&] { GPLTrackCamera camera{Camera::Type(type)}; });
        EXPECT_EQ(failure.expression, "type == TV1 || type == TV2") << type;
        EXPECT_EQ(failure.file, "Vize/GPLTrackCamera.cpp");
    }
    EXPECT_EQ(GPLTrackCamera(Camera::TV1).GetType(), Camera::TV1);
}

TEST(GPLTrackCamera, SetFixedSetsModeOneAndKeepsZooms)
{
    GPLTrackCamera camera(Camera::TV2);
    // The zooms are set first so that the test can see whether SetFixed leaves them alone.
    camera.SetFree(0.5, 0.25, 2.0);
    camera.SetFixed(0, 0, 0, 1.3612566, 0, -0.125);

    EXPECT_TRUE(camera.IsFixed());
    EXPECT_FALSE(camera.IsFree());
    EXPECT_EQ(camera.GetFieldOfVision1(), 1.3612566f);
    EXPECT_EQ(camera.GetFieldOfVision3(), -0.125f);
    // The zooms can no longer be read through their getters, so the words below are checked in the
    // written record.
    EXPECT_EQ(FailureOf([&] { camera.GetStartZoom(); }).expression, "!IsFixed()");

    const TrackWords words = WrittenWords<14>(camera);
    // Word 4 is the mode, words 5 to 7 are the zooms and words 8 to 13 the fixed values.
    EXPECT_EQ(words[4], 1u);
    EXPECT_EQ(words[5], FloatBits(0.5f));
    EXPECT_EQ(words[6], FloatBits(0.25f));
    EXPECT_EQ(words[7], FloatBits(2.0f));
    EXPECT_EQ(words[11], FloatBits(1.3612566f));
    EXPECT_EQ(words[13], FloatBits(-0.125f));
}

TEST(GPLTrackCamera, SetFreeSetsModeZeroAndKeepsFixedValues)
{
    GPLTrackCamera camera(Camera::TV1);
    camera.SetFixed(0.1, -0.2, 0.3, 1.25, 7, -0.125);
    camera.SetFree(0.1, 0.3, 0.07);

    EXPECT_TRUE(camera.IsFree());
    EXPECT_FALSE(camera.IsFixed());
    EXPECT_EQ(camera.GetStartZoom(), 0.1f);
    EXPECT_EQ(camera.GetMidZoom(), 0.3f);
    EXPECT_EQ(camera.GetEndZoom(), 0.07f);

    const TrackWords words = WrittenWords<14>(camera);
    EXPECT_EQ(words[4], 0u);
    // The arguments of SetFixed in their order, which is also the order of words 8 to 13: yaw,
    // pitch, roll and the three fields of vision.
    const float fixed[] = {0.1f, -0.2f, 0.3f, 1.25f, 7.0f, -0.125f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(words[8 + i], FloatBits(fixed[i])) << i;
}

TEST(GPLTrackCamera, GettersOfTheOtherModeFail)
{
    GPLTrackCamera freeCamera(Camera::TV1);
    GPLTrackCamera fixedCamera(Camera::TV1);
    // The values 1 to 6 follow the order of the getters below, so getter i has to return i + 1 and
    // two swapped getters would show.
    fixedCamera.SetFixed(1, 2, 3, 4, 5, 6);

    // The getters are named through the base class Camera, the way code that does not know the
    // kind of camera calls them.
    const std::vector<std::function<float(const Camera&)>> fixedGetters = {&Camera::GetYaw,
                                                                           &Camera::GetPitch,
                                                                           &Camera::GetRoll,
                                                                           &Camera::GetFieldOfVision1,
                                                                           &Camera::GetFieldOfVision2,
                                                                           &Camera::GetFieldOfVision3};
    for (size_t i = 0; i < fixedGetters.size(); ++i) {
        // The free camera does hold a value for each of these getters; it is the mode that makes
        // the call fail.
        EXPECT_EQ(FailureOf([&] { fixedGetters[i](freeCamera); }).expression, "IsFixed()") << i;
        EXPECT_EQ(fixedGetters[i](fixedCamera), float(i + 1)) << i;
    }

    const std::vector<std::function<float(const Camera&)>> zoomGetters = {
        &Camera::GetStartZoom, &Camera::GetMidZoom, &Camera::GetEndZoom};
    for (size_t i = 0; i < zoomGetters.size(); ++i) {
        EXPECT_EQ(FailureOf([&] { zoomGetters[i](fixedCamera); }).expression, "!IsFixed()") << i;
        EXPECT_EQ(zoomGetters[i](freeCamera), 0.0f) << i;
    }
}

TEST(GPLTrackCamera, SettersRoundToFloatAndGettersReturnTheStoredFloat)
{
    GPLTrackCamera camera(Camera::TV1);
    // The arguments are doubles and are stored in single precision. Comparing with 0.1f is
    // therefore exact, whereas a comparison with the double 0.1 would fail.
    camera.SetTrackPosition(0.1, 1234.56789, -3.3, 1e-3);
    EXPECT_EQ(camera.GetLongitude(), 0.1f);
    EXPECT_EQ(camera.GetLatitude(), 1234.56789f);
    EXPECT_EQ(camera.GetAltitude(), -3.3f);
    EXPECT_EQ(camera.GetSwitchLongitudeOffset(), 1e-3f);

    const TrackWords words = WrittenWords<14>(camera);
    EXPECT_EQ(words[0], 0x3DCCCCCDu); // 0.1 rounded to single precision
    EXPECT_EQ(words[3], FloatBits(1e-3f));
}

TEST(GPLTrackCamera, RecordReadsAndWritesBackBitForBit)
{
    // Mode 0 is needed here because GetEndZoom below is refused on a fixed camera.
    const TrackWords record = OddTrackRecord(3, 0);
    const GPLTrackCamera camera = ReadTrack(record, Camera::TV2);
    EXPECT_EQ(camera.GetType(), Camera::TV2);
    EXPECT_EQ(camera.GetRecord(), record);
    EXPECT_EQ((WrittenWords<14>(camera)), record);
    // Bits are compared because floats would not do: a NaN differs from itself, and negative zero
    // equals zero.
    EXPECT_EQ(FloatBits(camera.GetLongitude()), record[0]);
    EXPECT_EQ(FloatBits(camera.GetLatitude()), 0x80000000u);
    EXPECT_EQ(FloatBits(camera.GetEndZoom()), 0x3DCCCCCDu);
}

TEST(GPLTrackCamera, ModeWordSevenIsFixedAndStaysUntilASetterChangesIt)
{
    GPLTrackCamera camera = ReadTrack(OddTrackRecord(0, 7));
    EXPECT_TRUE(camera.IsFixed());
    EXPECT_FALSE(camera.IsFree());
    EXPECT_EQ(camera.GetModeWord(), 7);
    EXPECT_EQ(FloatBits(camera.GetYaw()), OddTrackRecord(0, 7)[8]);
    EXPECT_EQ((WrittenWords<14>(camera))[4], 7u);

    // Setting the position does not touch the mode word, so the 7 that was read is written back.
    camera.SetTrackPosition(1, 2, 3, 4);
    EXPECT_EQ((WrittenWords<14>(camera))[4], 7u);

    // SetFixed writes the plain 1 even though the camera already counted as fixed.
    camera.SetFixed(1, 2, 3, 4, 5, 6);
    EXPECT_EQ((WrittenWords<14>(camera))[4], 1u);

    // Read as a signed number, 0xFFFFFFFE is -2. It is not 0, so the camera is fixed.
    GPLTrackCamera negative = ReadTrack(OddTrackRecord(0, 0xFFFFFFFEu));
    EXPECT_EQ(negative.GetModeWord(), -2);
    EXPECT_TRUE(negative.IsFixed());
    negative.SetFree(1, 2, 3);
    EXPECT_EQ(negative.GetModeWord(), 0);
}

TEST(GPLTrackCamera, RecordCutShortIsAReadError)
{
    // One byte less than the 56 of a full record, so it is the last word that cannot be read. The
    // stream's name has to turn up in the error.
    MemoryStream stream(Bytes(55, 0), "short.cam");
    try {
        GPLTrackCamera camera(stream, Camera::TV1);
        FAIL() << "no exception";
    } catch (const XFileRead& e) {
        EXPECT_EQ(e.GetName(), "short.cam");
    }
}

TEST(GPLTrackCamera, WriteFailureComesFromTheStream)
{
    MemoryStream stream;
    // The stream takes 55 bytes, one too few for the record, and its error must reach the caller.
    stream.writeLimit = 55;
    EXPECT_THROW(GPLTrackCamera(Camera::TV1).Write(stream), XFileWrite);
}

TEST(GPLTrackCamera, XYZOperationsAreNotOffered)
{
    GPLTrackCamera camera(Camera::TV1);
    const std::vector<std::function<void()>> actions = {[&] { camera.GetX(); }, [&] { camera.GetY(); },
                                                        [&] { camera.GetZ(); },
                                                        [&] { camera.SetXYZ(1, 2, 3); }};
    for (size_t i = 0; i < actions.size(); ++i) {
        const Failure failure = FailureOf(actions[i]);
        // These refusals come from the base class: a track camera has no XYZ, and Camera's own
        // versions assert false.
        EXPECT_EQ(failure.expression, "false") << i;
        EXPECT_EQ(failure.file, "Vize/Camera.cpp") << i;
    }
    // The refused SetXYZ(1, 2, 3) has not changed a word.
    EXPECT_EQ(camera.GetRecord(), TrackWords{});
}

TEST(GPLTrackCamera, CloneIsAnIndependentCopy)
{
    const GPLTrackCamera original = ReadTrack(OddTrackRecord(1, 7), Camera::TV2);
    const CountedPtr<Camera> clone = original.Clone();
    // The clone comes back as a pointer to the base class, so the cast checks that the copy is
    // again a GPLTrackCamera and not just a Camera.
    auto* track = dynamic_cast<GPLTrackCamera*>(clone.get());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetType(), Camera::TV2);
    EXPECT_EQ(track->GetRecord(), original.GetRecord());

    // This sets the clone's mode to 0. Had the two shared their record, the original would lose
    // its 7.
    track->SetFree(1, 2, 3);
    EXPECT_EQ(original.GetModeWord(), 7);
}

TEST(GPLTrackCamera, CopyFromTakesAnyTrackCameraAndKeepsItsType)
{
    const GPLTrackCamera source = ReadTrack(OddTrackRecord(2, 7), Camera::TV2);
    GPLTrackCamera target(Camera::TV1);
    target.CopyFrom(source);
    // The type is not one of the record's words, so the copy fills a TV1 camera from a TV2 one
    // without moving it to the other group.
    EXPECT_EQ(target.GetType(), Camera::TV1);
    EXPECT_EQ(target.GetRecord(), source.GetRecord());

    GPLPitlaneCamera pitlane;
    const GPLTrackCamera before = target;
    // A camera of the other class is refused before anything is copied, as the unchanged record
    // below shows.
    EXPECT_EQ(FailureOf([&] { target.CopyFrom(pitlane); }).expression, "source != nullptr");
    EXPECT_EQ(target.GetRecord(), before.GetRecord());
}

TEST(GPLTrackCamera, SetRecordStoresEveryWord)
{
    GPLTrackCamera camera(Camera::TV1);
    // The mode word 7 is kept as it is, unlike with SetFixed, which would make it 1.
    camera.SetRecord(OddTrackRecord(5, 7));
    EXPECT_EQ((WrittenWords<14>(camera)), OddTrackRecord(5, 7));
}

TEST(GPLPitlaneCamera, DefaultCameraIsFixedWithAllValuesZero)
{
    GPLPitlaneCamera camera;
    EXPECT_EQ(camera.GetType(), Camera::Pitlane);
    EXPECT_TRUE(camera.HasXYZ());
    EXPECT_FALSE(camera.HasTrackPosition());
    EXPECT_TRUE(camera.CanBeFixed());
    // A pit-lane camera has no free mode, so it counts as fixed from the start and its fixed
    // values can be read without calling SetFixed first.
    EXPECT_FALSE(camera.CanBeFree());
    EXPECT_TRUE(camera.IsFixed());
    EXPECT_FALSE(camera.IsFree());
    EXPECT_EQ(camera.GetX(), 0.0f);
    EXPECT_EQ(camera.GetFieldOfVision3(), 0.0f);
    EXPECT_EQ((WrittenWords<13>(camera)), PitlaneWords{});
}

TEST(GPLPitlaneCamera, SettersStoreXYZAndTheSixFixedValues)
{
    GPLPitlaneCamera camera;
    camera.SetXYZ(0.1, -2.5, 1e6);
    camera.SetFixed(0.25, -0.5, 0.75, 1.3612566, 2, -0.125);
    EXPECT_EQ(camera.GetX(), 0.1f);
    EXPECT_EQ(camera.GetY(), -2.5f);
    EXPECT_EQ(camera.GetZ(), 1e6f);
    EXPECT_EQ(camera.GetYaw(), 0.25f);
    EXPECT_EQ(camera.GetPitch(), -0.5f);
    EXPECT_EQ(camera.GetRoll(), 0.75f);
    EXPECT_EQ(camera.GetFieldOfVision1(), 1.3612566f);
    EXPECT_EQ(camera.GetFieldOfVision2(), 2.0f);
    EXPECT_EQ(camera.GetFieldOfVision3(), -0.125f);

    // X, Y and Z come first, then the six fixed values in the order of SetFixed. The last four
    // words are reserved and no setter used here touches them.
    const PitlaneWords expected = {FloatBits(0.1f),
                                   FloatBits(-2.5f),
                                   FloatBits(1e6f),
                                   FloatBits(0.25f),
                                   FloatBits(-0.5f),
                                   FloatBits(0.75f),
                                   FloatBits(1.3612566f),
                                   FloatBits(2.0f),
                                   FloatBits(-0.125f),
                                   0,
                                   0,
                                   0,
                                   0};
    EXPECT_EQ((WrittenWords<13>(camera)), expected);
}

TEST(GPLPitlaneCamera, TrackPositionAndZoomOperationsAreNotOffered)
{
    GPLPitlaneCamera camera;
    const std::vector<std::function<void()>> actions = {[&] { camera.GetLongitude(); },
                                                        [&] { camera.GetLatitude(); },
                                                        [&] { camera.GetAltitude(); },
                                                        [&] { camera.GetSwitchLongitudeOffset(); },
                                                        [&] { camera.SetTrackPosition(1, 2, 3, 4); },
                                                        [&] { camera.GetStartZoom(); },
                                                        [&] { camera.GetMidZoom(); },
                                                        [&] { camera.GetEndZoom(); },
                                                        [&] { camera.SetFree(1, 2, 3); }};
    for (size_t i = 0; i < actions.size(); ++i) {
        const Failure failure = FailureOf(actions[i]);
        EXPECT_EQ(failure.expression, "false") << i;
        // As with the track camera's XYZ, the refusals come from the base class, which shows that
        // this class offers none of these operations itself.
        EXPECT_EQ(failure.file, "Vize/Camera.cpp") << i;
    }
    EXPECT_EQ(camera.GetRecord(), PitlaneWords{});
}

TEST(GPLPitlaneCamera, RecordReadsAndWritesBackBitForBit)
{
    MemoryStream stream(RecordBytes(OddPitlaneRecord()));
    const GPLPitlaneCamera camera(stream);
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(camera.GetRecord(), OddPitlaneRecord());
    EXPECT_EQ((WrittenWords<13>(camera)), OddPitlaneRecord());
    // X is a NaN with a payload here, so a comparison as floats would fail even when the bits are
    // right.
    EXPECT_EQ(FloatBits(camera.GetX()), 0x7FC12345u);
    EXPECT_EQ(FloatBits(camera.GetY()), 0x80000000u);
}

TEST(GPLPitlaneCamera, ReservedWordsAreTestedInOrder)
{
    // A record with some reserved words set, and the one message expected for it.
    struct Case
    {
        std::vector<int> nonZero; // reserved words set to a non-zero value
        uint32_t value;
        const char* message;
    };
    // The message names the first reserved word that is not zero: with 1 and 2 set it is
    // reserved1. The value 0x80000000 would equal zero as a float, so the words have to be tested
    // as integers.
    const Case cases[] = {
        {{0}, 1, "GPL Pitlane Camera reserved0 not zero"},
        {{1}, 1, "GPL Pitlane Camera reserved1 not zero"},
        {{2}, 0x80000000u, "GPL Pitlane Camera reserved2 not zero"},
        {{3}, 0xFFFFFFFFu, "GPL Pitlane Camera reserved3 not zero"},
        {{1, 2}, 1, "GPL Pitlane Camera reserved1 not zero"},
        {{0, 3}, 1, "GPL Pitlane Camera reserved0 not zero"},
        {{2, 3}, 1, "GPL Pitlane Camera reserved2 not zero"},
    };
    for (const Case& c : cases) {
        // Starts from a record that the constructor accepts, so the words set below are the one
        // reason to refuse it.
        PitlaneWords words = OddPitlaneRecord();
        for (int index : c.nonZero)
            words[9 + index] = c.value;
        MemoryStream stream(RecordBytes(words), "pit.cam");
        try {
            GPLPitlaneCamera camera(stream);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.message << ": no exception";
        } catch (const XFileFormat& e) {
            EXPECT_EQ(e.GetName(), "pit.cam");
            EXPECT_EQ(e.GetMessage(), c.message);
        }
    }
}

TEST(GPLPitlaneCamera, RecordCutShortIsAReadError)
{
    // One byte less than the 52 of 13 words.
    MemoryStream stream(Bytes(51, 0));
    EXPECT_THROW(GPLPitlaneCamera camera(stream), XFileRead);
}

TEST(GPLPitlaneCamera, CloneCopyFromAndSetRecord)
{
    MemoryStream stream(RecordBytes(OddPitlaneRecord()));
    const GPLPitlaneCamera source(stream);

    const CountedPtr<Camera> clone = source.Clone();
    ASSERT_NE(dynamic_cast<GPLPitlaneCamera*>(clone.get()), nullptr);
    EXPECT_EQ(dynamic_cast<GPLPitlaneCamera&>(*clone).GetRecord(), OddPitlaneRecord());
    // Goes through the base class pointer and changes the clone alone; the source keeps its NaN in
    // X.
    clone->SetXYZ(1, 2, 3);
    EXPECT_EQ(source.GetRecord(), OddPitlaneRecord());

    GPLPitlaneCamera target;
    target.CopyFrom(source);
    EXPECT_EQ(target.GetRecord(), OddPitlaneRecord());
    // The counterpart of the track camera's check: a pit-lane camera copies from its own class
    // only.
    EXPECT_EQ(FailureOf([&] { target.CopyFrom(GPLTrackCamera(Camera::TV1)); }).expression,
              "source != nullptr");
    EXPECT_EQ(target.GetRecord(), OddPitlaneRecord());

    GPLPitlaneCamera other;
    other.SetRecord(OddPitlaneRecord());
    EXPECT_EQ((WrittenWords<13>(other)), OddPitlaneRecord());
    // SetRecord refuses the same reserved words that reading refuses, but with an assertion
    // instead of a file format error. The record set before must survive each refused call.
    for (int reserved = 0; reserved < 4; ++reserved) {
        PitlaneWords words = {};
        words[9 + reserved] = 1;
        EXPECT_FALSE(FailureOf([&] { other.SetRecord(words); }).expression.empty()) << reserved;
        EXPECT_EQ(other.GetRecord(), OddPitlaneRecord()) << reserved;
    }
}

// People count a group's cameras from 1; the one pit-lane camera has no number.
TEST(CameraName, NumbersFromOneWithinTheGroup)
{
    // The last case needs a sum wider than 32 bits: 0xFFFFFFFF + 1 would wrap to 0 in a uint32_t
    // and give "TV1 0".
    const struct
    {
        Camera::Type group;
        uint32_t indexInGroup;
        const char* name;
    } cases[] = {
        {Camera::TV1, 0, "TV1 1"},       {Camera::TV1, 3, "TV1 4"},
        {Camera::TV2, 0, "TV2 1"},       {Camera::TV2, 31, "TV2 32"},
        {Camera::Pitlane, 0, "Pitlane"}, {Camera::TV1, 0xFFFFFFFFu, "TV1 4294967296"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(CameraName(test.group, test.indexInGroup), test.name) << test.name;
}
