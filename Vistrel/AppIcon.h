#pragma once

#include <QIcon>

// The application icon (icons/vistrel.svg), for the main window and the About box.
QIcon AppIcon();
