/*
 * Lays out a fixed-size modal box in a three-column grid: icon, two lines of text and an OK button
 * that closes it through accept(). The widgets are children of the dialog, which deletes them.
 */
#include "Vistrel/CAboutDlg.h"

#include "Vistrel/AppIcon.h"
#include "Vistrel/Resources.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Vistrel"));
    setWindowIcon(AppIcon());
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* version = new QLabel(Resources::AboutVersion, this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto* second = new QLabel(Resources::AboutCopyright, this);
    second->setObjectName(QStringLiteral("aboutSecondLine"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans both rows of column 0, and the buttons do the same in column 2, leaving one
    // row of column 1 to each text line.
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(version, 0, 1);
    layout->addWidget(second, 1, 1);
    layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    // The dialog keeps the layout's size hint, so users cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
