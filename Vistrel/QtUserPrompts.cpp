/*
 * Puts questions to the user through Qt's message boxes, file dialogs and menus. Callers reach
 * them by Prompts(), which gives the implementation last handed to InstallPrompts or, with none
 * installed, the Qt one made here. Each call blocks until the user has answered, and the file
 * questions return an empty string when cancelled.
 */
#include "Vistrel/QtUserPrompts.h"

#include "Vistrel/Resources.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Not owned: whoever installs an object must keep it alive until another, or null, is installed.
IUserPrompts* g_pInstalledPrompts = nullptr;

// Asked anew for each dialog, so that it opens over the window in use; null when no window of the
// program is active, and the dialog then has no parent.
QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

IUserPrompts& Prompts()
{
    // Made at the first call and kept to the program's end, so the reference stays good;
    // installing null brings it back.
    static QtUserPrompts real;
    return g_pInstalledPrompts ? *g_pInstalledPrompts : real;
}

void InstallPrompts(IUserPrompts* prompts)
{
    g_pInstalledPrompts = prompts;
}

void QtUserPrompts::ShowMessage(const QString& text)
{
    QMessageBox::warning(DialogParent(), Resources::AppTitle, text, QMessageBox::Ok);
}

IUserPrompts::Answer QtUserPrompts::AskYesNoCancel(const QString& text)
{
    const auto button = QMessageBox::warning(DialogParent(), Resources::AppTitle, text,
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             QMessageBox::Yes);
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Escape and the window's close button count as Cancel in a box that has one, so dismissing
    // the question is never taken for a Yes or No.
    default:
        return Answer::Cancel;
    }
}

// Returns the place of the clicked button in choices: the second of three gives 1. A button that
// is not in the list gives -1, as with empty choices, where Qt adds an OK of its own.
int QtUserPrompts::AskChoice(const QString& text, const QStringList& choices)
{
    QMessageBox box(QMessageBox::Warning, Resources::AppTitle, text, QMessageBox::NoButton, DialogParent());
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons.append(box.addButton(choice, QMessageBox::AcceptRole));
    // The cast holds because addButton with a text makes a QPushButton; the list has the base type
    // to match clickedButton.
    if (!buttons.isEmpty())
        box.setDefaultButton(static_cast<QPushButton*>(buttons.constFirst()));
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

QString QtUserPrompts::GetOpenFileName(const QString& folder)
{
    return QFileDialog::getOpenFileName(DialogParent(), Resources::OpenTitle, folder, Resources::FileFilters);
}

// Uses a dialog object because the static getSaveFileName takes no default suffix. AnyFile allows
// a name that does not exist yet, and in save mode Qt itself asks before an existing file is
// chosen.
QString QtUserPrompts::GetSaveFileName(const QString& proposed)
{
    QFileDialog dialog(DialogParent(), Resources::SaveAsTitle, proposed, Resources::FileFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(Resources::DefaultSuffix);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtUserPrompts::GetImageFileName(const QString& proposed)
{
    QFileDialog dialog(DialogParent(), Resources::ExportCoverageTitle, proposed, Resources::ImageFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added only to a name typed without a suffix: "lap" becomes "lap.png", while "lap.jpg" stays
    // as it is.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Works as GetImageFileName does, but with filters of its own.
QString QtUserPrompts::GetTrackMapFileName(const QString& proposed)
{
    QFileDialog dialog(DialogParent(), Resources::ExportTrackMapTitle, proposed, Resources::TrackMapFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtUserPrompts::GetCameraViewFileName(const QString& proposed)
{
    QFileDialog dialog(DialogParent(), Resources::ExportCameraViewTitle, proposed, Resources::ImageFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtUserPrompts::GetCompareFileName()
{
    return QFileDialog::getOpenFileName(DialogParent(), Resources::CompareTitle, QString(),
                                        Resources::FileFilters);
}

// Here a bare name gets "pdf", in keeping with the filters.
QString QtUserPrompts::GetSheetFileName(const QString& proposed)
{
    QFileDialog dialog(DialogParent(), Resources::ExportSheetTitle, proposed, Resources::PdfFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Returns null when the menu is closed without a choice, so callers must test the action before
// using it.
QAction* QtUserPrompts::PopupMenu(QMenu& menu, const QPoint& globalPos)
{
    return menu.exec(globalPos);
}

// The result is the dialog's own code, QDialog::Accepted or Rejected unless it calls done with
// another. The dialog stays the caller's, who can read its fields afterwards.
int QtUserPrompts::RunDialog(QDialog& dialog)
{
    return dialog.exec();
}
