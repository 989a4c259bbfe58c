#pragma once

// Every message box, file dialog, popup menu and modal dialog of the editor goes
// through this one interface, so that tests can answer them. The real implementation
// uses QMessageBox, QFileDialog, QMenu::exec and QDialog::exec with the title
// "Vistrel"; a test installs one of its own.

#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QPoint;

class IUserPrompts
{
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~IUserPrompts() = default;

    // A message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A question with Yes, No and Cancel (the save prompt).
    virtual Answer AskYesNoCancel(const QString& text) = 0;
    // A question answered by one of choices, the button texts ("&Reload", "&Keep
    // Mine", ...); the first is the default. Returns the index of the choice, or -1
    // when the question was closed without one. Prompts that do not offer it close it.
    virtual int AskChoice(const QString& text, const QStringList& choices)
    {
        (void)text;
        (void)choices;
        return -1;
    }
    // The "Open" dialog for an existing file, starting in folder (the current folder
    // when empty); an empty text when cancelled.
    virtual QString GetOpenFileName(const QString& folder) = 0;
    // The "Save As" dialog proposing proposed (a path: the dialog starts in its
    // folder), asking before it overwrites an existing file; an empty text when
    // cancelled.
    virtual QString GetSaveFileName(const QString& proposed) = 0;
    // The "Export Coverage Image" dialog for a PNG file, proposing proposed and asking
    // before it overwrites an existing file; an empty text when cancelled. Prompts that
    // do not offer it cancel.
    virtual QString GetImageFileName(const QString& proposed)
    {
        (void)proposed;
        return QString();
    }
    // The "Export Track Map" dialog for a PNG or SVG file, proposing proposed and
    // asking before it overwrites an existing file; an empty text when cancelled.
    // Prompts that do not offer it cancel.
    virtual QString GetTrackMapFileName(const QString& proposed)
    {
        (void)proposed;
        return QString();
    }
    // The "Export Camera View" dialog for a PNG file, proposing proposed and asking
    // before it overwrites an existing file; an empty text when cancelled. Prompts that
    // do not offer it cancel.
    virtual QString GetCameraViewFileName(const QString& proposed)
    {
        (void)proposed;
        return QString();
    }
    // The "Compare With File" dialog for an existing camera file; an empty text when
    // cancelled. Prompts that do not offer it cancel.
    virtual QString GetCompareFileName() { return QString(); }
    // The "Export Camera Sheet" dialog for a PDF file, proposing proposed and asking
    // before it overwrites an existing file; an empty text when cancelled. Prompts that
    // do not offer it cancel.
    virtual QString GetSheetFileName(const QString& proposed)
    {
        (void)proposed;
        return QString();
    }
    // Shows menu at a screen position and returns the chosen item, or null. The
    // item is not triggered: the caller carries out its command.
    virtual QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) = 0;
    // Runs a modal dialog and returns its result code.
    virtual int RunDialog(QDialog& dialog) = 0;
};

// The prompts in force: the installed ones, or the real dialogs.
IUserPrompts& Prompts();
// Installs prompts (not owned) in place of the real dialogs; null restores them.
void InstallPrompts(IUserPrompts* prompts);
