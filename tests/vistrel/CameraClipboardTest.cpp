// Cameras through the system clipboard: the copied text, reading it back bit for bit,
// a text edited by hand, text that is no camera, and which pastes are allowed.

#include "Vistrel/CameraClipboard.h"

#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using Kelto::Vize::Camera;
using Kelto::Vize::GPLPitlaneCamera;
using Kelto::Vize::GPLTrackCamera;
using Vistrel::CameraClipboard;

namespace {

// Copies the representation, not the value. Comparing floats would not do here: a NaN is unequal
// even to itself, and -0 equals 0.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A TV2 camera with values a text form could lose: mode word 7, a NaN with a
// payload, negative zero, a denormal, a decimal that is not exact in binary.
GPLTrackCamera OddTrackCamera()
{
    GPLTrackCamera camera(Camera::TV2);
    // Starts from zeros, so the words not assigned below have a known value when whole records are
    // compared.
    GPLTrackCamera::Record record{};
    record[GPLTrackCamera::LongitudeWord] = Bits(1234.5678f);
    record[GPLTrackCamera::LatitudeWord] = 0x7FC01234u; // NaN with a payload
    record[GPLTrackCamera::AltitudeWord] = 0x80000000u; // -0
    record[GPLTrackCamera::SwitchLongitudeOffsetWord] = Bits(-300.1f);
    record[GPLTrackCamera::ModeWord] = 7;
    record[GPLTrackCamera::StartZoomWord] = 0x00000001u; // smallest denormal
    record[GPLTrackCamera::MidZoomWord] = Bits(0.3f);
    // JSON has no number for infinity or NaN, so the copied text needs some other form for these
    // words.
    record[GPLTrackCamera::EndZoomWord] = Bits(std::numeric_limits<float>::infinity());
    record[GPLTrackCamera::YawWord] = Bits(1.5707964f);
    record[GPLTrackCamera::FieldOfVision1Word] = Bits(1.3612566f);
    record[GPLTrackCamera::FieldOfVision3Word] = Bits(-0.125f);
    camera.SetRecord(record);
    return camera;
}

// Puts plain text on the clipboard without going through CameraClipboard::Copy, as another program
// would. The Qt clipboard needs a running QGuiApplication.
void SetClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

TEST(CameraClipboard, ACopiedCameraReadsBackBitForBit)
{
    const GPLTrackCamera track = OddTrackCamera();
    CameraClipboard::Copy(track);
    // The spelling checked here, including the blank after the colon, is also what the
    // hand-editing test searches for and replaces.
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains("\"group\": \"TV2\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"mode\": 7")) << text.toStdString();

    const CameraClipboard::Content content = CameraClipboard::Read();
    ASSERT_TRUE(content.camera) << content.error.toStdString();
    EXPECT_TRUE(content.error.isEmpty());
    // Read() hands back the base class, so the cast both proves the concrete kind and gives access
    // to its record.
    const auto* read = dynamic_cast<const GPLTrackCamera*>(content.camera.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetType(), Camera::TV2);
    // Records compare word by word, so the NaN must come back with its payload and the zero with
    // its sign.
    EXPECT_EQ(read->GetRecord(), track.GetRecord());

    // The pit-lane camera has a record type of its own and so gets its own round trip; 0.1 is
    // again a decimal without an exact binary form.
    GPLPitlaneCamera pitlane;
    pitlane.SetXYZ(-12.5, 3.25, 0.1);
    pitlane.SetFixed(0.5, -0.25, 0, 1.3612566, 0, -0.125);
    CameraClipboard::Copy(pitlane);
    const CameraClipboard::Content pit = CameraClipboard::Read();
    ASSERT_TRUE(pit.camera) << pit.error.toStdString();
    const auto* readPit = dynamic_cast<const GPLPitlaneCamera*>(pit.camera.get());
    ASSERT_NE(readPit, nullptr);
    EXPECT_EQ(readPit->GetRecord(), pitlane.GetRecord());
}

TEST(CameraClipboard, ATextEditedByHandIsRead)
{
    // Copied, then changed in a text editor: another group, another longitude.
    CameraClipboard::Copy(OddTrackCamera());
    QString text = QGuiApplication::clipboard()->text();
    // QString::replace does nothing when the text is not found, so a changed spelling has to stop
    // the test here rather than leave the camera unedited.
    ASSERT_TRUE(text.contains("\"group\": \"TV2\""));
    text.replace("\"group\": \"TV2\"", "\"group\": \"TV1\"");
    // The pattern takes everything up to and including the next comma, so the replacement must
    // bring its own comma. The opening quote keeps it from matching inside switchLongitudeOffset.
    text.replace(QRegularExpression("\"longitude\": [^,]*,"), "\"longitude\": 2500.25,");
    SetClipboardText(text);

    const CameraClipboard::Content edited = CameraClipboard::Read();
    ASSERT_TRUE(edited.camera) << edited.error.toStdString();
    EXPECT_EQ(edited.camera->GetType(), Camera::TV1);
    EXPECT_EQ(edited.camera->GetLongitude(), 2500.25f);
    // The expected record is that of the TV2 camera with one word changed: the group is not part
    // of the record, and the odd values must survive the edit untouched.
    GPLTrackCamera::Record expected = OddTrackCamera().GetRecord();
    expected[GPLTrackCamera::LongitudeWord] = Bits(2500.25f);
    EXPECT_EQ(dynamic_cast<const GPLTrackCamera&>(*edited.camera).GetRecord(), expected);

    // Written from scratch on one line, fields in another order, blanks around it.
    SetClipboardText(
        "  {\"yaw\": 0, \"pitch\": 0, \"roll\": 0, \"fieldOfVision1\": 1.36, \"fieldOfVision2\": 0,"
        " \"fieldOfVision3\": -0.125, \"startZoom\": 0.1, \"midZoom\": 0.3, \"endZoom\": 0.07,"
        " \"mode\": 0, \"group\": \"TV2\", \"longitude\": 800, \"latitude\": 5, \"altitude\": 8,"
        " \"switchLongitudeOffset\": -300}\n");
    const CameraClipboard::Content written = CameraClipboard::Read();
    ASSERT_TRUE(written.camera) << written.error.toStdString();
    EXPECT_EQ(written.camera->GetType(), Camera::TV2);
    // Follows from "mode": 0 in the text.
    EXPECT_TRUE(written.camera->IsFree());
    EXPECT_EQ(written.camera->GetLongitude(), 800.0f);
    EXPECT_EQ(written.camera->GetSwitchLongitudeOffset(), -300.0f);
    // The decimal 0.07 has to end up as the same float as the literal, so the comparison is exact.
    EXPECT_EQ(written.camera->GetEndZoom(), 0.07f);
}

TEST(CameraClipboard, TextThatIsNoCameraSaysWhy)
{
    const struct
    {
        const char* text;
        const char* error;  // the whole message, or its beginning
        const char* detail; // a part of the message; empty for none
    } cases[] = {
        {"", "The clipboard holds no camera. Please copy a camera first.", ""},
        {"   \n", "The clipboard holds no camera. Please copy a camera first.", ""},
        {"1500", "The clipboard holds no camera. Please copy a camera first.", ""},
        {"Pitlane camera at 12, 3", "The clipboard holds no camera. Please copy a camera first.", ""},
        {"{\"group\": \"TV1\"", "The text on the clipboard is not a camera:\nCamera text", "not valid JSON"},
        {"{\"group\": \"TV1\", \"longitude\": 1}", "The text on the clipboard is not a camera:\nCamera text",
         "missing field"},
        {"{\"group\": \"TV3\"}", "The text on the clipboard is not a camera:\nCamera text", "unknown group"},
    };
    // The cases fall into two families: text that does not begin with a brace counts as no camera
    // at all, even 1500, which is valid JSON by itself; text that begins with one is taken as an
    // attempt at a camera, and the message says what is wrong with it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetClipboardText(c.text);
        const CameraClipboard::Content content = CameraClipboard::Read();
        EXPECT_FALSE(content.camera);
        // Compares the beginning because the message for a malformed camera goes on with the
        // particular reason, which the next check looks for.
        EXPECT_TRUE(content.error.startsWith(c.error)) << content.error.toStdString();
        EXPECT_TRUE(content.error.contains(c.detail)) << content.error.toStdString();
    }
}

TEST(CameraClipboard, PastesFollowTheKindOfCamera)
{
    const GPLTrackCamera tv1(Camera::TV1);
    const GPLTrackCamera tv2(Camera::TV2);
    const GPLPitlaneCamera pitlane;
    const QString pitOnlyOntoPit = "The pit-lane camera can only be pasted onto the pit-lane camera.";
    const QString onlyPitOntoPit = "Only a pit-lane camera can be pasted onto the pit-lane camera.";

    // Inserting after a camera depends on the pasted one alone: both track groups pass, the
    // pit-lane camera is refused.
    EXPECT_EQ(CameraClipboard::CheckPasteAfter(tv1), QString());
    EXPECT_EQ(CameraClipboard::CheckPasteAfter(tv2), QString());
    EXPECT_EQ(CameraClipboard::CheckPasteAfter(pitlane), pitOnlyOntoPit);

    const struct
    {
        // References, so both track groups and the pit-lane camera fit one table without being
        // sliced; the cameras above must outlive it.
        const Camera& target;
        const Camera& pasted;
        QString refusal;
    } cases[] = {
        {tv1, tv1, ""},
        {tv1, tv2, ""},
        {tv2, tv1, ""},
        {pitlane, pitlane, ""},
        {tv1, pitlane, pitOnlyOntoPit},
        {pitlane, tv2, onlyPitOntoPit},
    };
    // TV1 and TV2 mix in both directions. Which refusal comes back depends on the side the
    // pit-lane camera is on: pasted onto TV1 it gives the first sentence, as the target of a TV2
    // camera the second.
    for (const auto& c : cases)
        EXPECT_EQ(CameraClipboard::CheckPasteValues(c.target, c.pasted), c.refusal)
            << int(c.target.GetType()) << " <- " << int(c.pasted.GetType());
}
