/*
 * Lists the likely mistakes of one camera file and reports which camera the user picked.
 * SetCamFile keeps a weak handle and calls Recheck, which locks it, runs the checks, rebuilds the
 * rows, widens the window and writes the summary; the "Check Again" button takes the same route.
 * Each row carries its camera's index in the file, and activating the row emits that index,
 * leaving the selection to whoever is connected. Nothing here watches the file, so the list shows
 * its state at the last Recheck.
 */
#include "Vistrel/CheckCamerasDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using Kelto::Vize::CameraIssue;

namespace Vistrel {

namespace {

// Recheck stores the camera's index under this role in column 0, and OnItemActivated must read the
// same role and column.
constexpr int IndexRole = Qt::UserRole;

} // namespace

CheckCamerasDialog::CheckCamerasDialog(QWidget* parent)
    : QDialog(parent)
    , m_summary(new QLabel(this))
    , m_list(new QTreeWidget(this))
{
    setObjectName("checkCamerasDialog");
    setWindowTitle(tr("Check Cameras"));
    setModal(false);

    m_summary->setObjectName("checkSummary");
    m_list->setObjectName("issueList");
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Camera"), tr("Problem")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // Both columns as wide as their widest text, so no message is cut off: a window
    // narrower than that scrolls sideways.
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setTextElideMode(Qt::ElideNone);
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { OnItemActivated(item); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* again = buttons->addButton(tr("Check &Again"), QDialogButtonBox::ActionRole);
    again->setObjectName("checkAgainButton");
    // Auto-default is off on both buttons because a dialog would otherwise press one of them on
    // Enter, the key that activates a row in the list.
    again->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(again, &QPushButton::clicked, this, &CheckCamerasDialog::Recheck);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(560, 300);
}

void CheckCamerasDialog::SetCamFile(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file)
{
    m_file = file;
    Recheck();
}

QString CheckCamerasDialog::CameraName(const CameraIssue& issue)
{
    return QString::fromStdString(Kelto::Vize::IssueCameraName(issue));
}

// The locked handle keeps the file alive for the length of the check. If it is gone, the list
// simply ends up empty.
void CheckCamerasDialog::Recheck()
{
    const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile> file = m_file.lock();
    m_issues = file ? Kelto::Vize::CheckCameras(*file) : std::vector<CameraIssue>();

    m_list->clear();
    for (const CameraIssue& issue : m_issues) {
        auto* item = new QTreeWidgetItem(m_list, {CameraName(issue), QString::fromStdString(issue.message)});
        item->setData(0, IndexRole, int(issue.index));
        item->setToolTip(1, item->text(1));
    }
    // Must follow the loop, since the width is measured from the rows now in the list.
    WidenToFit();
    if (m_issues.empty())
        m_summary->setText(tr("No likely mistakes found."));
    else if (m_issues.size() == 1)
        m_summary->setText(tr("1 likely mistake found. Double-click it to select its camera."));
    else
        m_summary->setText(
            tr("%1 likely mistakes found. Double-click one to select its camera.").arg(m_issues.size()));
}

void CheckCamerasDialog::WidenToFit()
{
    // The window grows (never shrinks) to show the longest message whole, within the
    // screen's free area.
    int needed = 0;
    // The cast is needed because QTreeView makes sizeHintForColumn protected while the base class
    // has it public. Taking the larger of rows and heading keeps the headings readable when the
    // list is empty.
    for (int column = 0; column < 2; ++column)
        needed += std::max(static_cast<const QAbstractItemView*>(m_list)->sizeHintForColumn(column),
                           m_list->header()->sectionSizeHint(column));
    needed += 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width() + 24;
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // On a screen with 1920 free pixels the limit is 1728, so a list needing 2000 gets 1728 and
    // scrolls sideways. With no screen known, the needed width is used as it is.
    const int limit = shown ? shown->availableGeometry().width() * 9 / 10 : needed;
    const int target = std::min(needed, limit);
    if (width() < target)
        resize(target, height());
}

// The signal is sent only for a row whose stored index reads back as a number of 0 or more.
void CheckCamerasDialog::OnItemActivated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    bool ok = false;
    const int index = item->data(0, IndexRole).toInt(&ok);
    if (ok && index >= 0)
        emit cameraActivated(index);
}

} // namespace Vistrel
