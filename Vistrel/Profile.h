#pragma once

// The application profile: QSettings of organisation "Kelto" and application
// "Vistrel" (~/.config/Kelto/Vistrel.conf on Linux, the registry key
// HKEY_CURRENT_USER\Software\Kelto\Vistrel on Windows).

#include <QSettings>

#include <memory>

namespace Profile {

inline const QString Organisation = QStringLiteral("Kelto");
inline const QString Application = QStringLiteral("Vistrel");

inline std::unique_ptr<QSettings> Open()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, Organisation,
                                       Application);
}

} // namespace Profile
