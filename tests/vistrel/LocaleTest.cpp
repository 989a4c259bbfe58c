// Under a comma-decimal locale the fields, the labels and the profile still use a
// point. The test switches the process to de_DE.UTF-8 itself (installed by
// scripts/deps.sh); the suite also runs whole under LC_ALL=de_DE.UTF-8, where
// VISTREL_EXPECT_COMMA_LOCALE makes sure that locale really is in force.

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/Numbers.h"

#include <QLocale>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace EditorTest;

namespace {

std::string DecimalPoint()
{
    return std::localeconv()->decimal_point;
}

// The process under de_DE.UTF-8 for the C library and Qt alike, restored afterwards.
class GermanLocale
{
public:
    GermanLocale()
        : m_previous(std::setlocale(LC_ALL, nullptr))
        , m_previousQt(QLocale())
    {
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        QLocale::setDefault(m_previousQt);
    }
    bool Ok() const { return m_ok; }

private:
    std::string m_previous;
    QLocale m_previousQt;
    bool m_ok = false;
};

class CommaLocale : public EditorFixture
{
};

} // namespace

TEST(CommaLocaleRun, TheLocaleAskedForIsInForce)
{
    if (!qEnvironmentVariableIsSet("VISTREL_EXPECT_COMMA_LOCALE"))
        GTEST_SKIP() << "runs in the suite's de_DE.UTF-8 pass";
    EXPECT_EQ(DecimalPoint(), ",");
    EXPECT_EQ(QLocale().decimalPoint(), ",");
}

TEST_F(CommaLocale, FieldsLabelsAndProfileUseAPoint)
{
#ifdef _WIN32
    GTEST_SKIP() << "a comma locale is set here through the C library's locale names, which Windows "
                    "spells otherwise; the numbers go through the classic locale all the same";
#endif
    GermanLocale german;
    ASSERT_TRUE(german.Ok()) << "de_DE.UTF-8 is not installed (scripts/deps.sh installs it)";
    ASSERT_EQ(DecimalPoint(), ",");
    EXPECT_EQ(Vistrel::FormatNumber(1234.5678), "1234.57");
    double scanned = 0;
    ASSERT_TRUE(Vistrel::ScanNumber("2.75", scanned));
    EXPECT_EQ(scanned, 2.75);

    const std::string folder = MakeTrack("monza", {{"monza.cam", CamBytes({Track(1234.5678f, -0.5f)})}});
    Start({Q(folder + "/monza.cam")});
    EXPECT_EQ(Tree()->CameraItem(0)->text(0), "1234.57");
    Click(Tree()->CameraItem(0));
    EXPECT_EQ(Field("editX")->text(), "1234.57");
    EXPECT_EQ(Field("editSwitchLongitude")->text(), "1234.07");
    EXPECT_EQ(Field("editStartZoom")->text(), "0.1");

    Type(Field("editY"), "2.75");
    Click(Tree()->TemplateItem());
    EXPECT_EQ(Cam(0)->GetLatitude(), 2.75f);
    Type(Field("editX"), "612.5");
    Click(Tree()->TV1Root());
    Exit();

    auto profile = Profile::Open();
    EXPECT_EQ(profile->value("Default/Longitude").toString(), "612.5");
    EXPECT_EQ(profile->value("Default/StartZoom").toString(), "0.1");
    EXPECT_EQ(profile->value("Default/EndZoom").toString(), "0.07");
}
