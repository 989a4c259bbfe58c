// Windows only: the profile is the registry key HKEY_CURRENT_USER\Software\Kelto\Vistrel,
// its sections are subkeys and its entries string values, read back here with the
// registry's own calls rather than through QSettings.

#ifdef _WIN32

#include "vistrel/EditorTestSupport.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

using namespace EditorTest;

namespace {

class WindowsProfile : public EditorFixture
{
protected:
    // The key of a section: Software\Kelto\<this run's key>\section under HKEY_CURRENT_USER.
    static std::wstring Key(const QString& section)
    {
        return L"Software\\" + Profile::Organisation.toStdWString() + L"\\"
             + Profile::ApplicationKey().toStdWString() + L"\\" + section.toStdWString();
    }

    // The string value name of the section, or "(missing)" / "(not a string)".
    static QString RegistryString(const QString& section, const QString& name)
    {
        const std::wstring key = Key(section);
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.toStdWString().c_str(), RRF_RT_ANY, &type,
                         nullptr, &bytes)
            != ERROR_SUCCESS)
            return QStringLiteral("(missing)");
        if (type != REG_SZ)
            return QStringLiteral("(not a string)");
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.toStdWString().c_str(), RRF_RT_REG_SZ, nullptr,
                         text.data(), &bytes)
            != ERROR_SUCCESS)
            return QStringLiteral("(missing)");
        text.resize(wcsnlen(text.c_str(), text.size()));
        return QString::fromStdWString(text);
    }

    // The REG_DWORD value name under the section, or -1.
    static long long RegistryNumber(const QString& section, const QString& name)
    {
        const std::wstring key = Key(section);
        DWORD value = 0;
        DWORD bytes = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.toStdWString().c_str(), RRF_RT_REG_DWORD,
                         nullptr, &value, &bytes)
            != ERROR_SUCCESS)
            return -1;
        return value;
    }
};

} // namespace

TEST_F(WindowsProfile, IsTheKeyKeltoVistrelOfTheCurrentUser)
{
    // Only the name is looked at: nothing is written to the user's real profile.
    const QString testKey = Profile::ApplicationKey();
    Profile::ApplicationKey() = Profile::Application;
    const auto profile = Profile::Open();
    Profile::ApplicationKey() = testKey;

    EXPECT_EQ(profile->format(), QSettings::NativeFormat);
    EXPECT_EQ(profile->fileName(), QStringLiteral("\\HKEY_CURRENT_USER\\Software\\Kelto\\Vistrel"));
}

TEST_F(WindowsProfile, RecentFilesAndTemplateValuesAreStringValuesOfTheirSections)
{
    const QString path = Q(MakeTrack("oval", {{"oval.cam", CamBytes({Track(1000)})}}) + "/oval.cam");
    Start({path});
    Exit();

    const QString stored = RegistryString(QStringLiteral("Recent File List"), QStringLiteral("File1"));
    EXPECT_EQ(QDir::fromNativeSeparators(stored).toLower(), QDir::cleanPath(path).toLower());
    EXPECT_EQ(RegistryString(QStringLiteral("Recent File List"), QStringLiteral("File2")),
              QStringLiteral("(missing)"));

    // Numbers as strings with a decimal point; the two flags as numbers (REG_DWORD).
    const struct
    {
        const char* name;
        const char* text;
    } defaults[] = {
        {"Longitude", "500"}, {"Latitude", "5"}, {"SwitchLongitudeOffset", "-300"}, {"EndZoom", "0.07"}};
    for (const auto& value : defaults)
        EXPECT_EQ(RegistryString(QStringLiteral("Default"), QLatin1String(value.name)), value.text)
            << value.name;
    EXPECT_EQ(RegistryNumber(QStringLiteral("Default"), QStringLiteral("Free")), 1);
    EXPECT_EQ(RegistryNumber(QStringLiteral("Default"), QStringLiteral("Fixed")), 0);
}

#endif
