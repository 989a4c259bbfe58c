#pragma once

#include "Vize/Camera.h"

#include "Vistrel/NumberWidths.h"

#include <QItemSelectionModel>
#include <QTreeWidget>

#include <map>
#include <optional>
#include <vector>

class CVistrelDoc;
class QMenu;
struct CamChange;

// The camera tree in the left pane: the cameras of the document's file in the groups
// "TV1", "TV2" and "Pitlane", and the template camera under "Template". Selecting an
// item shows its camera in the form; leaving an item first commits the form, and an
// invalid field keeps the selection where it is, for the mouse and the keyboard
// alike. A right click offers "Insert After" and "Delete"; the Delete key deletes the
// selected camera as the menu's Delete does. The tree asks for the width of its widest
// label; made narrower, it elides labels ("1079.…") rather than cutting them.
//
// Several cameras of one group can be selected: Ctrl+click adds or removes a camera,
// Shift+click and Shift+arrow keys (Shift+Home, Shift+End) select the run of the
// group's cameras from the anchor (the camera last clicked alone or with Ctrl) to the
// camera reached. The current item is the one the form shows; every such change
// commits the form first and a refusal leaves the selection as it was. A Ctrl or Shift
// click outside the group (another group, a root, the template) selects that item
// alone, as a plain click does.
class CCamTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    // Codes of the fixed items, for the pending selection and the first visible item.
    enum RootCode {
        TV1RootCode = -100,
        TV2RootCode = -101,
        PitlaneRootCode = -102,
        TemplateRootCode = -103,
        TemplateItemCode = -104,
    };
    // The commands of the context menus.
    enum Command {
        InsertAfterCommand = 32771,
        DeleteCommand = 32772,
        InsertAfterRootCommand = 32773,
    };

    CCamTreeView(CVistrelDoc* doc, QWidget* parent = nullptr);
    // Stores the template camera's values in the profile.
    ~CCamTreeView() override;

    // Rebuilds the tree from the document's camera file and selects the pending item,
    // or the TV1 root. An insertion or deletion of a camera changes the tree in place
    // instead, to the same result.
    void OnInitialUpdate();
    // Sets the selected camera item's label anew from its camera.
    void RefreshSelectedLabel();
    // A camera item's label: the longitude with six significant digits, "pit" for the
    // pit-lane camera.
    static QString CameraLabel(const Kelto::Vize::Camera& camera);

    // Delete and Insert After on the selected item, as the context menu's commands on it
    // (and the Delete key): the form commits first; only TV1 and TV2 cameras go, and
    // Insert After takes a TV1 or TV2 camera or the root of TV1 or TV2.
    void DeleteSelected();
    void InsertAfterSelected();

    // The right click at a point of the viewport: commits the form, selects the item
    // there and offers its context menu (through the prompts), then carries out the
    // chosen command.
    void OnRightClick(const QPoint& viewportPos);

    // The items, for the views and the tests.
    QTreeWidgetItem* TV1Root() const { return m_hTV1Root; }
    QTreeWidgetItem* TV2Root() const { return m_hTV2Root; }
    QTreeWidgetItem* PitlaneRoot() const { return m_hPitlaneRoot; }
    QTreeWidgetItem* TemplateRoot() const { return m_hTemplateRoot; }
    QTreeWidgetItem* TemplateItem() const { return m_hTemplateItem; }
    // The camera item of index in the file; null when there is none.
    QTreeWidgetItem* CameraItem(int index) const;
    // The camera index of an item (its item data minus 1); below 0 for other items.
    static int IndexOf(const QTreeWidgetItem* item);
    // The current item when it is selected (the one the form shows), else the first
    // selected item; null when nothing is selected.
    QTreeWidgetItem* SelectedItem() const;
    // The file indexes of the selected cameras, in file order; empty when no camera is
    // selected (a root or the template).
    std::vector<int> SelectedIndexes() const;
    // Selects the cameras of indexes (of one group) without committing the form;
    // current is the one the form shows (the first when it is not among them). Indexes
    // without an item are left out; nothing happens when none is left.
    void SelectCameras(const std::vector<int>& indexes, int current = -1);
    // Selects item as the user does: the form commits first, and a refusal keeps the
    // selection where it is.
    void SelectItem(QTreeWidgetItem* item);
    const Kelto::Vize::CountedPtr<Kelto::Vize::Camera>& GetTemplate() const { return m_template; }

    // The width that shows every label whole at the current font: the widest label
    // with its indentation, the item's margins, the frame and a vertical scroll bar.
    int LabelsWidth() const;
    QSize sizeHint() const override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateTemplate();
    bool OnSelChanging();
    void OnSelChanged();
    void OnContextMenu(const QPoint& viewportPos);
    // The context menu that menu (m_insertDeleteMenu or m_insertMenu) holds, both
    // made on first use.
    QMenu* Menu(QMenu*& menu);
    void OnCommand(int command);
    void OnInsertAfter();
    void OnDelete();
    void OnDeleteKey();
    // Whether the item is a TV1 or TV2 camera of the document's file.
    bool IsTrackCameraItem(QTreeWidgetItem* item) const;
    void OnDocumentChanged(const CamChange& change);
    void UpdateAfterEdit(const CamChange& change);
    void RefreshCameraLabel(int index);
    // The first row of root whose camera index is index or later.
    static int FirstRowFrom(const QTreeWidgetItem* root, int index);
    static QTreeWidgetItem* NewCameraItem(const Kelto::Vize::Camera& camera, int index);
    // Moves the numbers of the camera items of index from and later by delta.
    void Renumber(int from, int delta);
    // The roots' counts and the first camera that is not of TV1, from the items.
    void UpdateGroups();
    // Counts a camera label's width in (count 1) or out (count -1) of m_labelWidths.
    void CountLabel(const QString& label, int count);
    const NumberWidths& LabelWidths() const;
    void KeepSelectionIfRefused();
    // Ctrl+click on item of the selection's group: adds it, or takes it out.
    void ToggleItem(QTreeWidgetItem* item);
    // Shift+click or Shift+key: the run of the group's cameras from the anchor to item.
    void ExtendTo(QTreeWidgetItem* item);
    // Makes items the selection and current the item the form shows, and shows it.
    void ApplySelection(const QList<QTreeWidgetItem*>& items, QTreeWidgetItem* current);
    // Whether item is a camera of the same group as the selected item.
    bool InSelectionGroup(const QTreeWidgetItem* item) const;
    int CodeOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOfRootCode(int code) const;

    CVistrelDoc* m_doc;
    QTreeWidgetItem* m_hTV1Root = nullptr;
    QTreeWidgetItem* m_hTV2Root = nullptr;
    QTreeWidgetItem* m_hPitlaneRoot = nullptr;
    QTreeWidgetItem* m_hTemplateRoot = nullptr;
    QTreeWidgetItem* m_hTemplateItem = nullptr;
    QTreeWidgetItem* m_hContextItem = nullptr;
    QPersistentModelIndex m_anchor;      // where Shift extends the selection from
    QMenu* m_insertDeleteMenu = nullptr; // "Insert After", "Delete"
    QMenu* m_insertMenu = nullptr;       // "Insert After"
    int m_firstNonTV1 = 0;
    int m_pendingSelection = -1;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_template;

    // How many camera labels have each width in pixels, for LabelsWidth(); measured
    // when first asked for after a build.
    mutable std::map<int, int> m_labelWidths;
    mutable bool m_labelWidthsKnown = false;
    // The labels' widths in the tree's font, made on first use.
    mutable std::optional<NumberWidths> m_numberWidths;

    bool m_rebuilding = false;
    bool m_replaying = false;       // following an undo or redo: the form is not committed
    mutable bool m_refused = false; // the last selection change was refused
    bool m_swallowRelease = false;  // the press was refused: its release must not select
};

// The one camera tree; null while there is none.
extern CCamTreeView* g_pCamTreeView;
