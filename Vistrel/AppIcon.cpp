#include "Vistrel/AppIcon.h"

#include <QFile>

// The resources live in the editor's static library; this pulls them into every
// program that shows the icon.
static void InitResources()
{
    Q_INIT_RESOURCE(vistrel);
}

QIcon AppIcon()
{
    InitResources();
    return QIcon(QStringLiteral(":/icons/vistrel.svg"));
}
