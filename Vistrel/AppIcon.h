#pragma once

#include <QIcon>

// The application icon, for the main window and the About box: the pictures of
// icons/vistrel-SIZE.png at the window-icon sizes 16 to 256, rendered from
// icons/vistrel.svg (which the desktop's theme installs); read on first use.
QIcon AppIcon();
