/*
 * Keeps a label's text, tooltip and visibility in step; Said asks isHidden, not isVisible, so it
 * answers rightly while the parent window is closed.
 */
#include "Vistrel/MessageLine.h"

namespace Vistrel {

MessageLine::MessageLine(const QString& objectName, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(objectName);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    hide();
}

void MessageLine::Say(const QString& text)
{
    setText(text);
    setToolTip(text);
    setVisible(!text.isEmpty());
}

QString MessageLine::Said() const
{
    return isHidden() ? QString() : text();
}

} // namespace Vistrel
