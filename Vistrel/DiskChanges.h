#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class CMainFrame;
class CVistrelDoc;

namespace Vistrel {

// What the editor does when another program changes the document's file (the loose
// camera file, or the track archive it was read from), as the document's DiskWatch
// notices it, at the activation of the window or the application, or before a save:
// - an unmodified document is read again, keeping the selected cameras;
// - a modified one asks: "Reload" (the edits are lost), "Keep Mine" or "Compare" (the
//   Compare dock, against the file as it is on disk);
// - a file that is gone is reported once; Save writes it back to its path;
// - a save over a file that changed since it was read asks first, saying how many
//   cameras differ.
// Each change of the disk is announced once.
class DiskChanges : public QObject
{
    Q_OBJECT

public:
    DiskChanges(CMainFrame* frame, CVistrelDoc* doc);

    // Compares the file on disk with the file read, and answers a change.
    void Review();
    // Before the document is saved to target: true to go on. Asks when target is the
    // file the document was read from and another program has changed it since.
    bool ConfirmSave(const QString& target);
    // Reads the document's file again, keeping the selected cameras; false when that
    // failed (the error has been shown, the document is as it was).
    bool Reload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReviewLater();
    // "3 cameras differ" and the like: the document against the file now on disk.
    QString DifferenceText() const;

    CMainFrame* m_frame;
    CVistrelDoc* m_doc;
    bool m_busy = false;
    // Fires once, outside the event that asked for a review, for a burst of such events.
    QTimer m_reviewTimer;
};

} // namespace Vistrel
