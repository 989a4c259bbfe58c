#include "Vistrel/CheckCamerasDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using Kelto::Vize::Camera;
using Kelto::Vize::CameraIssue;

namespace Vistrel {

namespace {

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
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { OnItemActivated(item); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* again = buttons->addButton(tr("Check &Again"), QDialogButtonBox::ActionRole);
    again->setObjectName("checkAgainButton");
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
    switch (issue.group) {
    case Camera::TV1:
        return tr("TV1 camera %1").arg(issue.indexInGroup + 1);
    case Camera::TV2:
        return tr("TV2 camera %1").arg(issue.indexInGroup + 1);
    default:
        return tr("Pitlane camera");
    }
}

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
    if (m_issues.empty())
        m_summary->setText(tr("No likely mistakes found."));
    else if (m_issues.size() == 1)
        m_summary->setText(tr("1 likely mistake found. Double-click it to select its camera."));
    else
        m_summary->setText(tr("%1 likely mistakes found. Double-click one to select its camera.")
                               .arg(m_issues.size()));
}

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
