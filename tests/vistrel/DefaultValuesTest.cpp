// The template camera's values in the profile section "Default": the built-in values,
// reading at start-up, writing at exit, six significant digits, lenient reading.

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/DefaultValues.h"

#include "Vize/GPLTrackCamera.h"

using namespace EditorTest;
using Kelto::Vize::Camera;

namespace {

// Checks how the template camera travels between the profile and the editor. Some tests run a
// whole session: Start reads the template, the form may change it, and Exit writes it, so stored
// values are checked after Exit. The others call DefaultValues directly on a camera of their own.
// Both kinds seed and inspect the profile through Store and Stored, which put the section name
// before the key.
class Defaults : public EditorFixture
{
protected:
    static QVariant Stored(const char* name)
    {
        // A key that was never written gives an invalid QVariant, which lets the tests tell
        // "absent" from a stored "0".
        return Profile::Open()->value(QStringLiteral("Default/") + name);
    }
    static void Store(const char* name, const QVariant& value)
    {
        auto profile = Profile::Open();
        profile->setValue(QStringLiteral("Default/") + name, value);
        // Flushes the value so that a profile opened separately afterwards finds it.
        profile->sync();
    }
};

} // namespace

TEST_F(Defaults, EmptyProfileGivesTheBuiltInTemplateAndExitStoresIt)
{
    Start();
    const auto t = Tree()->GetTemplate();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetType(), Camera::TV1);
    EXPECT_EQ(t->GetLongitude(), 500.0f);
    EXPECT_EQ(t->GetLatitude(), 5.0f);
    EXPECT_EQ(t->GetAltitude(), 8.0f);
    EXPECT_EQ(t->GetSwitchLongitudeOffset(), -300.0f);
    ASSERT_TRUE(t->IsFree());
    EXPECT_EQ(t->GetStartZoom(), 0.1f);
    EXPECT_EQ(t->GetMidZoom(), 0.3f);
    EXPECT_EQ(t->GetEndZoom(), 0.07f);
    Exit();

    const struct
    {
        const char* name;
        const char* text;
    } stored[] = {
        {"Longitude", "500"}, {"Latitude", "5"}, {"Altitude", "8"},    {"SwitchLongitudeOffset", "-300"},
        {"Fixed", "0"},       {"Free", "1"},     {"StartZoom", "0.1"}, {"MidZoom", "0.3"},
        {"EndZoom", "0.07"}};
    for (const auto& s : stored)
        EXPECT_EQ(Stored(s.name).toString(), s.text) << s.name;
    // A free template has no aim, so its keys stay absent instead of being written as 0.
    for (const char* absent : {"Yaw", "Pitch", "Roll", "FieldOfVision1", "FieldOfVision2", "FieldOfVision3"})
        EXPECT_FALSE(Stored(absent).isValid()) << absent;
}

TEST_F(Defaults, FixedTemplateStoresTheAimAndLeavesTheZoomsAsTheyWere)
{
    // A fixed template writes no zooms: this value must outlive the session, while MidZoom, never
    // stored, must stay absent.
    Store("StartZoom", "0.2");
    Start();
    Click(Tree()->TemplateItem());
    ClickRadio(Radio("radioFixed"));
    Type(Field("editYaw"), "90");
    Type(Field("editFov"), "78");
    Type(Field("editUnk2"), "-0.125");
    // Leaving the template for another tree item makes the form commit the typed text; Exit then
    // stores it.
    Click(Tree()->TV1Root());
    Exit();

    EXPECT_EQ(Stored("Fixed").toString(), "1");
    EXPECT_EQ(Stored("Free").toString(), "0");
    // The form takes degrees and the profile holds radians: 90 becomes 1.570796..., stored in six
    // digits as 1.5708.
    EXPECT_EQ(Stored("Yaw").toString(), "1.5708");
    EXPECT_EQ(Stored("FieldOfVision1").toString(), "1.36136");
    EXPECT_EQ(Stored("FieldOfVision3").toString(), "-0.125");
    EXPECT_EQ(Stored("Pitch").toString(), "0");
    EXPECT_EQ(Stored("StartZoom").toString(), "0.2");
    EXPECT_FALSE(Stored("MidZoom").isValid());

    // The next start reads the aim back and the template is fixed.
    Start();
    const auto t = Tree()->GetTemplate();
    ASSERT_TRUE(t->IsFixed());
    // The rounded text is what comes back, so the yaw is now exactly 1.5708f and no longer the
    // nearest float to a quarter turn.
    EXPECT_EQ(t->GetYaw(), 1.5708f);
    EXPECT_EQ(t->GetFieldOfVision1(), 1.36136f);
    Command(Tree()->TV1Root(), "Insert After");
    EXPECT_TRUE(Cam(0)->IsFixed());
    EXPECT_EQ(Cam(0)->GetYaw(), 1.5708f);
}

TEST_F(Defaults, ReadingScansTheNumberAtTheStartOrFallsBackToTheBuiltIn)
{
    // Leading blanks are skipped and scanning stops at the first character that cannot continue
    // the number, so "  12.5xyz" gives 12.5. Stored text keeps its digits beyond the sixth; text
    // without a number gives the 500 passed in.
    const struct
    {
        const char* stored;
        double read;
    } cases[] = {
        {"  12.5xyz", 12.5}, {"1.3613568", 1.3613568}, {"-7", -7}, {"abc", 500}, {"", 500},
    };
    for (const auto& c : cases) {
        Store("Longitude", c.stored);
        EXPECT_EQ(DefaultValues::ReadDefaultValue("Longitude", 500), c.read) << c.stored;
    }
    // The built-in value passes through "%g" too.
    EXPECT_EQ(DefaultValues::ReadDefaultValue("FieldOfVision1", 1.3612566), 1.36126);
    // Both flags set: the zooms are read last and the template ends free.
    Store("Fixed", 1);
    Store("Free", 1);
    Kelto::Vize::GPLTrackCamera camera(Camera::TV1);
    DefaultValues::ReadDefaultCamera(camera);
    EXPECT_TRUE(camera.IsFree());
}

TEST_F(Defaults, ValuesComeBackRoundedToSixDigits)
{
    Kelto::Vize::GPLTrackCamera camera(Camera::TV1);
    // Six significant digits count those before the point too: 1234.5678 keeps two decimals,
    // 1.3613568 keeps five.
    camera.SetTrackPosition(1234.5678, 5, 8, -300);
    camera.SetFixed(0, 0, 0, 1.3613568, 0, -0.125);
    DefaultValues::WriteDefaultCamera(camera);
    EXPECT_EQ(Stored("FieldOfVision1").toString(), "1.36136");
    EXPECT_EQ(Stored("Longitude").toString(), "1234.57");

    Kelto::Vize::GPLTrackCamera read(Camera::TV1);
    DefaultValues::ReadDefaultCamera(read);
    ASSERT_TRUE(read.IsFixed());
    EXPECT_EQ(read.GetFieldOfVision1(), 1.36136f);
    EXPECT_EQ(read.GetLongitude(), 1234.57f);
}
