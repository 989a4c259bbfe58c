#include "Vistrel/CCamTreeView.h"

#include "Vistrel/CCamView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraNames.h"
#include "Vistrel/DefaultValues.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/Numbers.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/CamFacets.h"
#include "Vize/FileFactoryRegistry.h"
#include "Vize/GPLTrackCamera.h"
#include "Vize/VizeDirectory.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <string>
#include <utility>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;

CCamTreeView* g_pCamTreeView = nullptr;

namespace {

QAction* AddCommand(QMenu* menu, const QString& text, int command)
{
    QAction* action = menu->addAction(text);
    action->setData(command);
    return action;
}

constexpr int CameraItemType = QTreeWidgetItem::UserType + 1;

// A camera's item. Its number (the camera's index in the file + 1) is kept in the item
// and served as its item data (Qt::UserRole): the numbers of the later cameras move
// with every insertion and deletion, and need not go through the model, which shows
// none of them.
//
// Its tooltip names the camera as every view does ("TV1 4 of 20"), from its place in its
// group when asked, so that it follows every insertion and deletion.
class CameraTreeItem : public QTreeWidgetItem
{
public:
    CameraTreeItem(const QString& label, int index, Camera::Type group)
        : QTreeWidgetItem(QStringList{label}, CameraItemType)
        , number(index + 1)
        , group(group)
    {
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0 && role == Qt::UserRole)
            return number;
        if (column == 0 && role == Qt::ToolTipRole && parent())
            return Vistrel::CameraPlaceText(group, parent()->indexOfChild(const_cast<CameraTreeItem*>(this)),
                                            parent()->childCount());
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override
    {
        if (column == 0 && role == Qt::UserRole)
            number = value.toInt();
        QTreeWidgetItem::setData(column, role, value);
    }

    int number;
    Camera::Type group;
};

} // namespace

CCamTreeView::CCamTreeView(CVistrelDoc* doc, QWidget* parent)
    : QTreeWidget(parent)
    , m_doc(doc)
{
    g_pCamTreeView = this;
    setObjectName(QStringLiteral("camTree"));
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    // The one column is exactly as wide as the viewport: a narrow tree elides its
    // labels instead of scrolling them out of sight.
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);

    m_pendingSelection = -1;
    CreateTemplate();

    connect(this, &QTreeWidget::itemSelectionChanged, this, &CCamTreeView::OnSelChanged);
    connect(m_doc, &CVistrelDoc::changed, this, &CCamTreeView::OnDocumentChanged);
}

CCamTreeView::~CCamTreeView()
{
    // Destroying the items below must not reach the handlers of this part of the object.
    disconnect(this, nullptr, this, nullptr);
    blockSignals(true);
    try {
        if (m_template)
            DefaultValues::WriteDefaultCamera(*m_template);
    } catch (...) {
        // Storing the defaults is best effort: nothing is reported at exit.
    }
    m_template.reset();
    if (g_pCamTreeView == this)
        g_pCamTreeView = nullptr;
}

void CCamTreeView::CreateTemplate()
{
    ReportErrors([&] {
        const Kelto::Vize::VizeDirectory folder;
        auto factory = Kelto::Vize::FileFactoryRegistry::Instance().GetFactory(folder, false);
        CountedPtr<CamFile> file = factory->GetFacet<Kelto::Vize::CreateCam>()->Create();
        file->InsertCamera(Camera::TV1, 0);
        m_template = file->GetCamera(0);
        DefaultValues::ReadDefaultCamera(*m_template);
    });
}

QString CCamTreeView::CameraLabel(const Camera& camera)
{
    switch (camera.GetType()) {
    case Camera::TV1:
    case Camera::TV2: {
        const std::string text = Vistrel::FormatNumber(camera.GetLongitude(), 6);
        return QString::fromLatin1(text.data(), int(text.size()));
    }
    case Camera::Pitlane:
        return QStringLiteral("pit");
    }
    return QStringLiteral("unknown");
}

int CCamTreeView::LabelsWidth() const
{
    // The widest text of a tree like this one, even before it has items: the roots
    // with three-digit counts and the longest longitude label.
    const QFontMetrics metrics(font());
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    int widest = std::max({metrics.horizontalAdvance(QStringLiteral("Pitlane (000)")),
                           indentation() + metrics.horizontalAdvance(QStringLiteral("-1.23457e+06")),
                           metrics.horizontalAdvance(QStringLiteral("Template"))});
    for (int i = 0; i < topLevelItemCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(topLevelItem(i)->text(0)));
    if (m_hTemplateItem)
        widest = std::max(widest, indentation() + metrics.horizontalAdvance(m_hTemplateItem->text(0)));
    // The camera labels are measured once after a build; edits count theirs in and out.
    if (!m_labelWidthsKnown) {
        m_labelWidths.clear();
        const NumberWidths& widths = LabelWidths();
        for (const QTreeWidgetItem* root : {m_hTV1Root, m_hTV2Root, m_hPitlaneRoot}) {
            for (int i = 0; root && i < root->childCount(); ++i)
                ++m_labelWidths[widths.Width(root->child(i)->text(0))];
        }
        m_labelWidthsKnown = true;
    }
    if (!m_labelWidths.empty())
        widest = std::max(widest, indentation() + m_labelWidths.rbegin()->first);
    // Roots have their expand marks too.
    return indentation() + widest + margin + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 4;
}

void CCamTreeView::CountLabel(const QString& label, int count)
{
    if (!m_labelWidthsKnown)
        return;
    const int width = LabelWidths().Width(label);
    if (count > 0) {
        m_labelWidths[width] += count;
        return;
    }
    const auto found = m_labelWidths.find(width);
    if (found != m_labelWidths.end() && (found->second += count) <= 0)
        m_labelWidths.erase(found);
}

const NumberWidths& CCamTreeView::LabelWidths() const
{
    if (!m_numberWidths)
        m_numberWidths.emplace(font());
    return *m_numberWidths;
}

void CCamTreeView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_labelWidthsKnown = false;
        m_numberWidths.reset();
    }
    QTreeWidget::changeEvent(event);
}

QSize CCamTreeView::sizeHint() const
{
    return QSize(LabelsWidth(), QTreeWidget::sizeHint().height());
}

int CCamTreeView::IndexOf(const QTreeWidgetItem* item)
{
    if (item && item->type() == CameraItemType)
        return static_cast<const CameraTreeItem*>(item)->number - 1;
    return item ? item->data(0, Qt::UserRole).toInt() - 1 : -1;
}

QTreeWidgetItem* CCamTreeView::SelectedItem() const
{
    QTreeWidgetItem* current = currentItem();
    if (current && current->isSelected())
        return current;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

std::vector<int> CCamTreeView::SelectedIndexes() const
{
    std::vector<int> indexes;
    for (const QTreeWidgetItem* item : selectedItems()) {
        const int index = IndexOf(item);
        if (index >= 0)
            indexes.push_back(index);
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void CCamTreeView::SelectCameras(const std::vector<int>& indexes, int current)
{
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* currentItem = nullptr;
    for (int index : indexes) {
        QTreeWidgetItem* item = CameraItem(index);
        if (!item || (!items.isEmpty() && item->parent() != items.constFirst()->parent()))
            continue;
        items.append(item);
        if (index == current)
            currentItem = item;
    }
    if (items.isEmpty())
        return;
    ApplySelection(items, currentItem ? currentItem : items.constFirst());
    scrollToItem(currentItem ? currentItem : items.constFirst());
}

bool CCamTreeView::InSelectionGroup(const QTreeWidgetItem* item) const
{
    const QTreeWidgetItem* selected = SelectedItem();
    return item && selected && IndexOf(item) >= 0 && IndexOf(selected) >= 0
        && item->parent() == selected->parent();
}

void CCamTreeView::ApplySelection(const QList<QTreeWidgetItem*>& items, QTreeWidgetItem* current)
{
    const QList<QTreeWidgetItem*> before = selectedItems();
    const QTreeWidgetItem* shownBefore = SelectedItem();
    QItemSelection selection;
    for (QTreeWidgetItem* item : items) {
        const QModelIndex index = indexFromItem(item);
        selection.select(index, index);
    }
    selectionModel()->setCurrentIndex(indexFromItem(current), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The same items selected send no signal, yet the form may have to show another.
    QList<QTreeWidgetItem*> after = selectedItems();
    QList<QTreeWidgetItem*> sortedBefore = before;
    std::sort(after.begin(), after.end());
    std::sort(sortedBefore.begin(), sortedBefore.end());
    if (after == sortedBefore && shownBefore != SelectedItem())
        OnSelChanged();
}

void CCamTreeView::ToggleItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    QList<QTreeWidgetItem*> items = selectedItems();
    QTreeWidgetItem* current = SelectedItem();
    if (!item->isSelected()) {
        items.append(item);
        current = item;
    } else {
        // One item stays selected.
        if (items.size() < 2)
            return;
        QTreeWidgetItem* parent = item->parent();
        if (!parent)
            return;
        const int at = parent->indexOfChild(item);
        const bool wasCurrent = item == current;
        items.removeAll(item);
        if (wasCurrent) {
            // The nearest selected camera after it in the group, else before it.
            current = nullptr;
            auto selectedChild = [parent](int i) {
                QTreeWidgetItem* child = parent->child(i);
                return child && child->isSelected() ? child : nullptr;
            };
            for (int i = at + 1; i < parent->childCount() && !current; ++i)
                current = selectedChild(i);
            for (int i = at - 1; i >= 0 && !current; --i)
                current = selectedChild(i);
        }
    }
    if (!current)
        current = items.constFirst();
    // The form is left (or shown afresh): it commits first.
    if (!OnSelChanging())
        return;
    ApplySelection(items, current);
    m_anchor = QPersistentModelIndex(indexFromItem(current));
}

void CCamTreeView::ExtendTo(QTreeWidgetItem* item)
{
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    if (!parent)
        return;
    QTreeWidgetItem* anchor = m_anchor.isValid() ? itemFromIndex(m_anchor) : nullptr;
    if (!anchor || anchor->parent() != parent || IndexOf(anchor) < 0)
        anchor = SelectedItem();
    if (!anchor || anchor->parent() != parent)
        return;
    if (!OnSelChanging())
        return;
    const int from = std::min(parent->indexOfChild(anchor), parent->indexOfChild(item));
    const int to = std::max(parent->indexOfChild(anchor), parent->indexOfChild(item));
    QList<QTreeWidgetItem*> items;
    for (int i = from; i <= to; ++i)
        items.append(parent->child(i));
    ApplySelection(items, item);
    m_anchor = QPersistentModelIndex(indexFromItem(anchor));
    scrollToItem(item);
}

QTreeWidgetItem* CCamTreeView::CameraItem(int index) const
{
    if (index < 0)
        return nullptr;
    for (QTreeWidgetItem* root : {m_hTV1Root, m_hTV2Root, m_hPitlaneRoot}) {
        if (!root)
            continue;
        const int row = FirstRowFrom(root, index);
        if (row < root->childCount() && IndexOf(root->child(row)) == index)
            return root->child(row);
    }
    return nullptr;
}

int CCamTreeView::FirstRowFrom(const QTreeWidgetItem* root, int index)
{
    // A group's items are in the order of their cameras in the file.
    int low = 0;
    int high = root->childCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (IndexOf(root->child(middle)) < index)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

QTreeWidgetItem* CCamTreeView::NewCameraItem(const Camera& camera, int index)
{
    return new CameraTreeItem(CameraLabel(camera), index, camera.GetType());
}

void CCamTreeView::Renumber(int from, int delta)
{
    // The numbers are not shown: the model need not tell the view (which would look
    // every item up in its group to say so).
    const QSignalBlocker quiet(model());
    for (QTreeWidgetItem* root : {m_hTV1Root, m_hTV2Root, m_hPitlaneRoot}) {
        for (int row = FirstRowFrom(root, from); row < root->childCount(); ++row) {
            QTreeWidgetItem* item = root->child(row);
            if (item->type() == CameraItemType)
                static_cast<CameraTreeItem*>(item)->number += delta;
            else
                item->setData(0, Qt::UserRole, IndexOf(item) + 1 + delta);
        }
    }
}

void CCamTreeView::UpdateGroups()
{
    m_hTV1Root->setText(0, QStringLiteral("TV1 (%1)").arg(m_hTV1Root->childCount()));
    m_hTV2Root->setText(0, QStringLiteral("TV2 (%1)").arg(m_hTV2Root->childCount()));
    m_hPitlaneRoot->setText(0, QStringLiteral("Pitlane (%1)").arg(m_hPitlaneRoot->childCount()));
    // The first camera in the file that is not of TV1; 0 when there is none.
    m_firstNonTV1 = 0;
    for (const QTreeWidgetItem* root : {m_hTV2Root, m_hPitlaneRoot}) {
        if (root->childCount() > 0) {
            const int first = IndexOf(root->child(0));
            if (m_firstNonTV1 == 0 || first < m_firstNonTV1)
                m_firstNonTV1 = first;
        }
    }
}

int CCamTreeView::CodeOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return -1;
    if (item == m_hTV1Root)
        return TV1RootCode;
    if (item == m_hTV2Root)
        return TV2RootCode;
    if (item == m_hPitlaneRoot)
        return PitlaneRootCode;
    if (item == m_hTemplateRoot)
        return TemplateRootCode;
    if (item == m_hTemplateItem)
        return TemplateItemCode;
    const int index = IndexOf(item);
    return index < 0 ? -1 : index;
}

QTreeWidgetItem* CCamTreeView::ItemOfRootCode(int code) const
{
    switch (code) {
    case TV1RootCode:
        return m_hTV1Root;
    case TV2RootCode:
        return m_hTV2Root;
    case PitlaneRootCode:
        return m_hPitlaneRoot;
    case TemplateRootCode:
        return m_hTemplateRoot;
    case TemplateItemCode:
        return m_hTemplateItem;
    default:
        return nullptr;
    }
}

void CCamTreeView::OnInitialUpdate()
{
    ReportErrors([&] {
        CountedPtr<CamFile> file = m_doc->GetCamFile();

        int firstVisible = -1;
        if (m_pendingSelection != -1)
            firstVisible = CodeOf(itemAt(QPoint(0, 0)));

        m_rebuilding = true;
        clear();
        m_rebuilding = false;
        m_labelWidthsKnown = false;
        m_hTV1Root = m_hTV2Root = m_hPitlaneRoot = m_hTemplateRoot = m_hTemplateItem = nullptr;
        m_hContextItem = nullptr;
        if (!file)
            return;

        m_hTV1Root = new QTreeWidgetItem(this, {QStringLiteral("TV1")});
        m_hTV2Root = new QTreeWidgetItem(this, {QStringLiteral("TV2")});
        m_hPitlaneRoot = new QTreeWidgetItem(this, {QStringLiteral("Pitlane")});
        m_hTemplateRoot = new QTreeWidgetItem(this, {QStringLiteral("Template")});
        m_hTemplateItem = new QTreeWidgetItem(m_hTemplateRoot, {QStringLiteral("template")});

        QTreeWidgetItem* toSelect = ItemOfRootCode(m_pendingSelection);
        QTreeWidgetItem* toShow = ItemOfRootCode(firstVisible);

        // Each group's items are made without a parent and added with one call: one
        // notification of the model per group instead of one per camera.
        QList<QTreeWidgetItem*> groups[3];
        const uint32_t count = file->GetCameraCount();
        for (uint32_t i = 0; i < count; ++i) {
            CountedPtr<const Camera> camera = std::as_const(*file).GetCamera(i);
            const Camera::Type type = camera->GetType();
            if (type != Camera::TV1 && type != Camera::TV2 && type != Camera::Pitlane)
                continue;
            QTreeWidgetItem* item = NewCameraItem(*camera, int(i));
            groups[type].append(item);
            if (int(i) == m_pendingSelection)
                toSelect = item;
            if (int(i) == firstVisible)
                toShow = item;
        }
        m_hTV1Root->addChildren(groups[Camera::TV1]);
        m_hTV2Root->addChildren(groups[Camera::TV2]);
        m_hPitlaneRoot->addChildren(groups[Camera::Pitlane]);
        UpdateGroups();
        for (QTreeWidgetItem* root : {m_hTV1Root, m_hTV2Root, m_hPitlaneRoot, m_hTemplateRoot})
            root->setExpanded(true);

        SelectItem(toSelect ? toSelect : m_hTV1Root);
        if (toShow)
            scrollToItem(toShow, QAbstractItemView::PositionAtTop);
        m_pendingSelection = -1;
    });
}

void CCamTreeView::RefreshSelectedLabel()
{
    RefreshCameraLabel(IndexOf(SelectedItem()));
}

void CCamTreeView::RefreshCameraLabel(int index)
{
    QTreeWidgetItem* item = CameraItem(index);
    if (!item)
        return;
    ReportErrors([&] {
        CountedPtr<CamFile> file = m_doc->GetCamFile();
        if (file && uint32_t(index) < file->GetCameraCount()) {
            const QString label = CameraLabel(*file->GetCamera(uint32_t(index)));
            if (label == item->text(0))
                return;
            CountLabel(item->text(0), -1);
            CountLabel(label, 1);
            item->setText(0, label);
        }
    });
}

void CCamTreeView::SelectItem(QTreeWidgetItem* item)
{
    setCurrentItem(item);
    KeepSelectionIfRefused();
}

QItemSelectionModel::SelectionFlags CCamTreeView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags flags = QTreeWidget::selectionCommand(index, event);
    // One item stays selected: nothing takes the selection away.
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    // A change of the selected item first commits the form; a refusal stops it here,
    // before anything moved.
    if ((flags & QItemSelectionModel::Select) && index.isValid() && itemFromIndex(index) != SelectedItem()) {
        if (!const_cast<CCamTreeView*>(this)->OnSelChanging()) {
            m_refused = true;
            return QItemSelectionModel::NoUpdate;
        }
    }
    return flags;
}

void CCamTreeView::KeepSelectionIfRefused()
{
    if (!m_refused)
        return;
    m_refused = false;
    // The selection never moved; the cursor goes back to it as well.
    QTreeWidgetItem* selected = SelectedItem();
    selectionModel()->setCurrentIndex(selected ? indexFromItem(selected) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
}

bool CCamTreeView::OnSelChanging()
{
    if (!g_pCamView || m_replaying)
        return true;
    bool allowed = true;
    ReportErrors([&] { allowed = g_pCamView->CommitCamera(); });
    return allowed;
}

void CCamTreeView::OnSelChanged()
{
    // An item selected alone is where Shift extends from.
    if (!m_rebuilding && selectedItems().size() == 1)
        m_anchor = QPersistentModelIndex(indexFromItem(selectedItems().constFirst()));
    if (m_rebuilding || !g_pCamView)
        return;
    ReportErrors([&] {
        QTreeWidgetItem* item = SelectedItem();
        const int index = IndexOf(item);
        CountedPtr<CamFile> file = m_doc->GetCamFile();
        if (item && index >= 0 && file && uint32_t(index) < file->GetCameraCount())
            g_pCamView->ShowCamera(file->GetCamera(uint32_t(index)));
        else if (item && item == m_hTemplateItem)
            g_pCamView->ShowCamera(m_template);
        else
            g_pCamView->ShowCamera(nullptr);
    });
}

void CCamTreeView::mousePressEvent(QMouseEvent* event)
{
    // The right button selects through the context menu, after the form's commit.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // Ctrl and Shift on a camera of the selection's group change the selection;
    // elsewhere they select as a plain click does.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (event->button() == Qt::LeftButton && modifiers != Qt::NoModifier) {
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        if (InSelectionGroup(item)) {
            event->accept();
            m_swallowRelease = true;
            if (modifiers & Qt::ShiftModifier)
                ExtendTo(item);
            else
                ToggleItem(item);
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
    m_swallowRelease = m_refused;
    KeepSelectionIfRefused();
}

void CCamTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    // The right button acts through the context menu only; after a refused press, the
    // release would try the same selection again.
    if (event->button() == Qt::RightButton || m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
    KeepSelectionIfRefused();
}

void CCamTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging with a button held does not select.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CCamTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        OnDeleteKey();
        return;
    }
    // Shift with the arrow keys, Home and End extends the selection within the group.
    if (event->modifiers() == Qt::ShiftModifier) {
        QTreeWidgetItem* current = SelectedItem();
        QTreeWidgetItem* parent = current && IndexOf(current) >= 0 ? current->parent() : nullptr;
        if (parent) {
            int to = parent->indexOfChild(current);
            switch (event->key()) {
            case Qt::Key_Up:
                --to;
                break;
            case Qt::Key_Down:
                ++to;
                break;
            case Qt::Key_Home:
                to = 0;
                break;
            case Qt::Key_End:
                to = parent->childCount() - 1;
                break;
            default:
                to = -2;
                break;
            }
            if (to != -2) {
                event->accept();
                if (to >= 0 && to < parent->childCount() && parent->child(to) != current)
                    ExtendTo(parent->child(to));
                return;
            }
        }
    }
    QTreeWidget::keyPressEvent(event);
    KeepSelectionIfRefused();
}

void CCamTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    // The one column is the viewport's width, never wider: labels elide, not scroll.
    header()->resizeSection(0, viewport()->width());
}

void CCamTreeView::DeleteSelected()
{
    OnDeleteKey();
}

void CCamTreeView::InsertAfterSelected()
{
    ReportErrors([&] {
        QTreeWidgetItem* item = SelectedItem();
        if (!item || !m_doc->GetCamFile())
            return;
        if (item != m_hTV1Root && item != m_hTV2Root && !IsTrackCameraItem(item))
            return;
        if (g_pCamView && !g_pCamView->CommitCamera())
            return;
        m_hContextItem = item;
        OnInsertAfter();
    });
}

void CCamTreeView::OnDeleteKey()
{
    // As Delete of the context menu on the selected item: the form commits first, and
    // only TV1 and TV2 cameras can go.
    ReportErrors([&] {
        QTreeWidgetItem* item = SelectedItem();
        if (!IsTrackCameraItem(item))
            return;
        if (g_pCamView && !g_pCamView->CommitCamera())
            return;
        m_hContextItem = item;
        OnDelete();
    });
}

bool CCamTreeView::IsTrackCameraItem(QTreeWidgetItem* item) const
{
    const int index = IndexOf(item);
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (!item || index < 0 || !file || uint32_t(index) >= file->GetCameraCount())
        return false;
    const Camera::Type type = file->GetCamera(uint32_t(index))->GetType();
    return type == Camera::TV1 || type == Camera::TV2;
}

void CCamTreeView::keyboardSearch(const QString& search)
{
    QTreeWidget::keyboardSearch(search);
    KeepSelectionIfRefused();
}

void CCamTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QPoint pos = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QTreeWidgetItem* selected = SelectedItem();
        if (!selected)
            return;
        pos = visualItemRect(selected).center();
    }
    OnRightClick(pos);
}

void CCamTreeView::OnRightClick(const QPoint& viewportPos)
{
    ReportErrors([&] {
        if (g_pCamView && !g_pCamView->CommitCamera())
            return;
        OnContextMenu(viewportPos);
    });
}

void CCamTreeView::OnContextMenu(const QPoint& viewportPos)
{
    ReportErrors([&] {
        m_hContextItem = nullptr;
        QTreeWidgetItem* item = itemAt(viewportPos);
        if (!item)
            return;
        // A camera of a selection of several keeps the selection: Delete takes them all.
        if (!(item->isSelected() && selectedItems().size() > 1))
            SelectItem(item);

        QMenu* popup = nullptr;
        if (item == m_hTV1Root || item == m_hTV2Root) {
            popup = Menu(m_insertMenu);
        } else {
            const int index = IndexOf(item);
            CountedPtr<CamFile> file = m_doc->GetCamFile();
            if (index >= 0 && file && uint32_t(index) < file->GetCameraCount()) {
                const Camera::Type type = file->GetCamera(uint32_t(index))->GetType();
                if (type == Camera::TV1 || type == Camera::TV2)
                    popup = Menu(m_insertDeleteMenu);
            }
        }
        m_hContextItem = item;
        if (!popup)
            return;
        QAction* chosen = Prompts().PopupMenu(*popup, viewport()->mapToGlobal(viewportPos));
        if (chosen)
            OnCommand(chosen->data().toInt());
    });
}

QMenu* CCamTreeView::Menu(QMenu*& menu)
{
    // The menus are made when first asked for, not with the window.
    if (!m_insertDeleteMenu) {
        m_insertDeleteMenu = new QMenu(QStringLiteral("InsertDelete"), this);
        AddCommand(m_insertDeleteMenu, QStringLiteral("Insert After"), InsertAfterCommand);
        AddCommand(m_insertDeleteMenu, QStringLiteral("Delete"), DeleteCommand);
        m_insertMenu = new QMenu(QStringLiteral("Insert"), this);
        AddCommand(m_insertMenu, QStringLiteral("Insert After"), InsertAfterRootCommand);
    }
    return menu;
}

void CCamTreeView::OnCommand(int command)
{
    switch (command) {
    case InsertAfterCommand:
    case InsertAfterRootCommand:
        OnInsertAfter();
        break;
    case DeleteCommand:
        OnDelete();
        break;
    default:
        break;
    }
}

void CCamTreeView::OnInsertAfter()
{
    ReportErrors([&] {
        CountedPtr<CamFile> file = m_doc->GetCamFile();
        if (!m_hContextItem || !file)
            return;
        Camera::Type type = Camera::TV1;
        uint32_t index = 0;
        if (m_hContextItem == m_hTV1Root) {
            index = 0;
            type = Camera::TV1;
        } else if (m_hContextItem == m_hTV2Root) {
            index = uint32_t(m_firstNonTV1);
            type = Camera::TV2;
        } else {
            const int i = IndexOf(m_hContextItem);
            if (i < 0 || uint32_t(i) >= file->GetCameraCount())
                return;
            index = uint32_t(i) + 1;
            type = file->GetCamera(uint32_t(i))->GetType();
        }
        CountedPtr<Camera> templateCamera = m_template;
        if (!templateCamera) {
            // The template could not be made at start-up: the built-in values serve.
            templateCamera = std::make_shared<Kelto::Vize::GPLTrackCamera>(Camera::TV1);
            DefaultValues::ApplyBuiltInDefaults(*templateCamera);
        }
        m_doc->InsertCamera(type, index, *templateCamera);
    });
}

void CCamTreeView::OnDelete()
{
    ReportErrors([&] {
        const int index = IndexOf(m_hContextItem);
        if (!m_hContextItem || index < 0)
            return;
        // The whole selection when the item is part of it, else the item alone.
        std::vector<int> selected = SelectedIndexes();
        if (!m_hContextItem->isSelected() || selected.empty())
            selected = {index};
        m_doc->DeleteCameras(std::vector<uint32_t>(selected.begin(), selected.end()));
    });
}

void CCamTreeView::OnDocumentChanged(const CamChange& change)
{
    // Undo and redo select the camera they concern without committing the form: it
    // holds no typing then (the commands commit that first), and storing what it shows
    // would round the values that were just put back.
    const bool replaying = m_replaying;
    m_replaying = change.fromHistory;
    struct Restore
    {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_replaying, replaying};

    switch (change.kind) {
    case CamChange::Kind::CameraChanged:
        RefreshCameraLabel(change.index);
        // An undo or redo shows the camera it changed.
        if (change.fromHistory) {
            QTreeWidgetItem* item = change.index >= 0                            ? CameraItem(change.index)
                                  : change.camera && change.camera == m_template ? m_hTemplateItem
                                                                                 : nullptr;
            if (item && item != SelectedItem())
                SelectItem(item);
        }
        break;
    case CamChange::Kind::CameraInserted:
        m_pendingSelection = change.index;
        UpdateAfterEdit(change);
        break;
    case CamChange::Kind::CameraDeleted:
        // The camera before it in its group, or the group's root.
        if (change.type == Camera::TV2)
            m_pendingSelection = change.index > m_firstNonTV1 ? change.index - 1 : int(TV2RootCode);
        else
            m_pendingSelection = change.index > 0 ? change.index - 1 : int(TV1RootCode);
        UpdateAfterEdit(change);
        break;
    case CamChange::Kind::CamerasSelected:
        // The cameras a step on several cameras leaves selected; the form has nothing
        // to commit then (the commands commit it first, undo and redo too).
        m_replaying = true;
        SelectCameras(change.indexes);
        break;
    }
}

void CCamTreeView::UpdateAfterEdit(const CamChange& change)
{
    // The one item is put in or taken out and the later cameras' numbers moved by one,
    // so that an edit costs about the same at any size of file. The outcome is the
    // tree that OnInitialUpdate would build: the same items, labels, numbers, pending
    // selection and first visible item. A tree that does not match the file as the
    // change left it is built afresh.
    bool updated = false;
    ReportErrors([&] {
        CountedPtr<CamFile> file = m_doc->GetCamFile();
        if (!file || !m_hTV1Root || change.index < 0)
            return;
        const bool inserted = change.kind == CamChange::Kind::CameraInserted;
        const int count = int(file->GetCameraCount());
        const int shown = m_hTV1Root->childCount() + m_hTV2Root->childCount() + m_hPitlaneRoot->childCount();
        if (shown + (inserted ? 1 : -1) != count || change.index > (inserted ? count - 1 : count))
            return;
        QTreeWidgetItem* removed = inserted ? nullptr : CameraItem(change.index);
        CountedPtr<Camera> camera = inserted ? file->GetCamera(uint32_t(change.index)) : nullptr;
        QTreeWidgetItem* root = nullptr;
        if (camera) {
            switch (camera->GetType()) {
            case Camera::TV1:
                root = m_hTV1Root;
                break;
            case Camera::TV2:
                root = m_hTV2Root;
                break;
            case Camera::Pitlane:
                root = m_hPitlaneRoot;
                break;
            }
        }
        if (inserted ? !root : !removed)
            return;

        const int firstVisible = CodeOf(itemAt(QPoint(0, 0)));
        {
            // As in a rebuild, nothing is selected while the items change: the
            // selection that follows shows its camera in the form.
            m_rebuilding = true;
            struct Done
            {
                bool& flag;
                ~Done() { flag = false; }
            } done{m_rebuilding};
            selectionModel()->clear();
            m_hContextItem = nullptr;
            if (inserted) {
                Renumber(change.index, 1);
                QTreeWidgetItem* item = NewCameraItem(*camera, change.index);
                CountLabel(item->text(0), 1);
                root->insertChild(FirstRowFrom(root, change.index), item);
            } else {
                CountLabel(removed->text(0), -1);
                QTreeWidgetItem* group = removed->parent();
                delete group->takeChild(FirstRowFrom(group, change.index));
                Renumber(change.index + 1, -1);
            }
        }
        UpdateGroups();
        updated = true;

        QTreeWidgetItem* toSelect = ItemOfRootCode(m_pendingSelection);
        if (!toSelect)
            toSelect = CameraItem(m_pendingSelection);
        QTreeWidgetItem* toShow = ItemOfRootCode(firstVisible);
        if (!toShow)
            toShow = CameraItem(firstVisible);
        m_pendingSelection = -1;
        SelectItem(toSelect ? toSelect : m_hTV1Root);
        if (toShow)
            scrollToItem(toShow, QAbstractItemView::PositionAtTop);
    });
    if (!updated)
        OnInitialUpdate();
}
