#pragma once

#include <QLabel>

namespace Vistrel {

// The line above a dock's picture that says why there is none, or warns: one line of
// text that can be selected and copied, with the same text as its tooltip, hidden
// while there is nothing to say.
class MessageLine : public QLabel
{
public:
    explicit MessageLine(const QString& objectName, QWidget* parent = nullptr);

    // Shows the text; an empty one hides the line.
    void Say(const QString& text);
    // What the line says; empty while it is hidden.
    QString Said() const;
};

} // namespace Vistrel
