// The editor tests' runner: a QApplication on the offscreen platform, a profile and a
// working folder of their own (never the user's), and prompts that never block.

#include "vistrel/EditorTestSupport.h"

#include "support/TestSupport.h"

#include "Vistrel/Profile.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform says this about every window it shows; nothing else is hidden.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_standardHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // Started by a test as an editor process of its own (see RecoveryTest.cpp).
    if (argc >= 3 && std::strcmp(argv[1], EditorTest::EditorChildOption) == 0)
        return EditorTest::RunEditorChild(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], EditorTest::OtherProgramOption) == 0)
        return EditorTest::RunOtherProgram(argc, argv);

    ::testing::InitGoogleTest(&argc, argv);

    TestSupport::TempDir profile;
    TestSupport::TempDir work;
    const std::filesystem::path startFolder = std::filesystem::current_path();
    // New documents and the template camera use the current folder's factory: an empty
    // folder of our own.
    std::filesystem::current_path(work.Path());

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
    // The offscreen platform on Windows draws text with the fonts of one folder,
    // QT_QPA_FONTDIR. Wine hands no QT_ variable to a Windows program, so the folder may
    // come as VISTREL_TEST_FONT_DIR (scripts/build-windows.sh gives the Linux build's
    // DejaVu fonts, which Linux's offscreen runs draw with).
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")
        && !qEnvironmentVariableIsEmpty("VISTREL_TEST_FONT_DIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("VISTREL_TEST_FONT_DIR"));
#endif
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(profile.Str()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(profile.Str()));
    // The user's data folder (the recovery files) under a home of the run's own: in
    // Qt's test mode, <home>/.qttest/share/Kelto/Vistrel. Editor processes that a test
    // starts inherit it.
    qputenv("HOME", QByteArray::fromStdString(profile.Str()));
    std::filesystem::permissions(profile.Path(), std::filesystem::perms::owner_all);
    QStandardPaths::setTestModeEnabled(true);

    g_standardHandler = qInstallMessageHandler(FilterMessages);
    int result = 0;
    {
        QApplication application(argc, argv);
        // The names the program sets when it starts, which place the user's data folder:
        // a test that looks there before it starts an editor finds the same folder.
        QCoreApplication::setOrganizationName(Profile::Organisation);
        QCoreApplication::setApplicationName(Profile::Application);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(profile.Str()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(profile.Str()));

#ifdef _WIN32
        // The profile is in the registry, whatever setPath says: a key of this run's
        // own beside the user's, removed at the end.
        Profile::ApplicationKey() = QStringLiteral("Vistrel-tests-%1").arg(GetCurrentProcessId());
#endif

        InstallPrompts(&EditorTest::Fallback());
        result = RUN_ALL_TESTS();
        InstallPrompts(nullptr);

#ifdef _WIN32
        const std::wstring key = L"Software\\" + Profile::Organisation.toStdWString() + L"\\"
                               + Profile::ApplicationKey().toStdWString();
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
#endif
    }
    std::filesystem::current_path(startFolder);
    return result;
}
