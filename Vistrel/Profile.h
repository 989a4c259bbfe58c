#pragma once

// The application profile: QSettings of organisation "Kelto" and application
// "Vistrel" (~/.config/Kelto/Vistrel.conf on Linux, the registry key
// HKEY_CURRENT_USER\Software\Kelto\Vistrel on Windows).

#include <QSettings>

#include <memory>

namespace Profile {

inline const QString Organisation = QStringLiteral("Kelto");
inline const QString Application = QStringLiteral("Vistrel");

// The application part of the profile's name. Tests give it a name of their own: on
// Windows the profile is always in the user's registry, and a test run must never
// touch the user's real settings.
inline QString& ApplicationKey()
{
    static QString key = Application;
    return key;
}

inline std::unique_ptr<QSettings> Open()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, Organisation,
                                       ApplicationKey());
}

} // namespace Profile
