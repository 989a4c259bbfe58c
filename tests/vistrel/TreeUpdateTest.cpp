// The camera tree after insertions and deletions: the tree puts in or takes out the one
// item concerned instead of building itself anew, and must end up exactly as a tree
// built afresh from the file: the same items, labels and numbers, the pending
// selection on the camera or root it names, the form showing it, and the first
// visible item kept. Every kind of change goes through it: Insert After (after a
// camera, after either root), Delete (inside a group, its first and last camera),
// Paste After, and the undo and redo of each.

#include "vistrel/EditCommandsFixture.h"

#include <QClipboard>

using namespace EditorTest;

namespace {

// A mark that only this test puts on an item: a tree built afresh has none.
constexpr int MarkRole = Qt::UserRole + 7;

class TreeUpdate : public EditCommandsFixture
{
protected:
    // TV1 at 100, 200, ..., 4000 (indices 0 to 39), TV2 at 150, 250, ..., 3050 (40
    // to 69), and the pit lane (70): every group longer than the tree is high.
    void OpenLongTrack()
    {
        std::vector<TrackRecord> tv1;
        std::vector<TrackRecord> tv2;
        for (int i = 1; i <= 40; ++i)
            tv1.push_back(Track(100.0f * float(i)));
        for (int i = 1; i <= 30; ++i)
            tv2.push_back(Track(100.0f * float(i) + 50));
        OpenTrack(tv1, tv2);
    }

    // The code of an item, as the tree names it: the camera index, or a root's code.
    int Code(const QTreeWidgetItem* item) const
    {
        const CCamTreeView* tree = Tree();
        if (!item)
            return -1;
        if (item == tree->TV1Root())
            return CCamTreeView::TV1RootCode;
        if (item == tree->TV2Root())
            return CCamTreeView::TV2RootCode;
        if (item == tree->PitlaneRoot())
            return CCamTreeView::PitlaneRootCode;
        if (item == tree->TemplateRoot())
            return CCamTreeView::TemplateRootCode;
        if (item == tree->TemplateItem())
            return CCamTreeView::TemplateItemCode;
        return CCamTreeView::IndexOf(item);
    }

    int FirstVisible() const { return Code(Tree()->itemAt(QPoint(0, 0))); }

    // Every item of a tree as "label #number", indented by its depth, and whether it
    // is expanded; first the width that the tree asks for to show its labels whole.
    static QStringList Dump(const CCamTreeView& tree)
    {
        QStringList lines{QStringLiteral("width %1").arg(tree.LabelsWidth())};
        std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
            lines.append(QString(depth * 2, ' ') + item->text(0) + " #"
                         + item->data(0, Qt::UserRole).toString() + (item->isExpanded() ? " +" : ""));
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            walk(tree.topLevelItem(i), 0);
        return lines;
    }

    // The tree a fresh build makes of the document as it stands. The fresh tree
    // must not reach the editor's form: it is built while the form is out of sight.
    QStringList FreshDump() const
    {
        CCamTreeView* const editorTree = g_pCamTreeView;
        CCamView* const form = g_pCamView;
        g_pCamView = nullptr;
        QStringList lines;
        {
            CCamTreeView fresh(Doc());
            fresh.OnInitialUpdate();
            lines = Dump(fresh);
        }
        g_pCamView = form;
        g_pCamTreeView = editorTree;
        return lines;
    }

    // Marks every item of the tree; after an update in place, the items that were
    // not taken out still carry the mark.
    void MarkAll()
    {
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
            (*it)->setData(0, MarkRole, true);
    }
    int Unmarked() const
    {
        int count = 0;
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
            count += (*it)->data(0, MarkRole).toBool() ? 0 : 1;
        return count;
    }
};

} // namespace

TEST_F(TreeUpdate, EveryEditUndoAndRedoLeavesTheTreeAFreshBuildWouldMake)
{
    OpenLongTrack();
    // The clipboard holds the camera at 1200 for the pastes.
    Click(Tree()->CameraItem(11));
    Trigger("actionCopyCamera");

    enum Action {
        InsertAfter,
        Delete,
        PasteAfter,
        Undo,
        Redo,
    };
    const struct
    {
        const char* step;
        Action action;
        int target;     // the code of the item acted on (Insert After, Delete, Paste After)
        int selected;   // the code of the item selected afterwards
        int itemsAdded; // items that are new afterwards (unmarked)
    } steps[] = {
        {"insert after a camera in the middle of TV1", InsertAfter, 20, 21, 1},
        {"its undo", Undo, 0, 20, 0},
        {"its redo", Redo, 0, 21, 1},
        {"delete a camera in the middle of TV1", Delete, 25, 24, 0},
        {"its undo", Undo, 0, 25, 1},
        {"its redo", Redo, 0, 24, 0},
        {"insert after the TV1 root", InsertAfter, CCamTreeView::TV1RootCode, 0, 1},
        {"its undo: nothing before it in TV1", Undo, 0, CCamTreeView::TV1RootCode, 0},
        {"its redo", Redo, 0, 0, 1},
        {"delete the first TV1 camera", Delete, 0, CCamTreeView::TV1RootCode, 0},
        {"delete the last TV1 camera", Delete, 39, 38, 0},
        {"its undo", Undo, 0, 39, 1},
        {"insert after the TV2 root", InsertAfter, CCamTreeView::TV2RootCode, 40, 1},
        {"insert after a TV2 camera", InsertAfter, 42, 43, 1},
        {"delete the first TV2 camera", Delete, 40, CCamTreeView::TV2RootCode, 0},
        {"its undo", Undo, 0, 40, 1},
        {"delete the second TV2 camera", Delete, 41, 40, 0},
        {"paste after a camera in the middle of TV1", PasteAfter, 30, 31, 1},
        {"its undo", Undo, 0, 30, 0},
        {"its redo", Redo, 0, 31, 1},
        {"paste after the TV2 root", PasteAfter, CCamTreeView::TV2RootCode, 41, 1},
        {"paste after the TV1 root", PasteAfter, CCamTreeView::TV1RootCode, 0, 1},
        {"its undo", Undo, 0, CCamTreeView::TV1RootCode, 0},
        {"undo of the paste into TV2: it was first there", Undo, 0, CCamTreeView::TV2RootCode, 0},
        {"redo of the paste into TV2", Redo, 0, 41, 1},
    };

    auto itemOf = [&](int code) -> QTreeWidgetItem* {
        switch (code) {
        case CCamTreeView::TV1RootCode:
            return Tree()->TV1Root();
        case CCamTreeView::TV2RootCode:
            return Tree()->TV2Root();
        default:
            return Tree()->CameraItem(code);
        }
    };

    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const uint32_t before = Doc()->GetCamFile()->GetCameraCount();
        MarkAll();
        // The item acted on is brought into view first; the first visible item, as it
        // is then, must stay first.
        QTreeWidgetItem* target = step.action == Undo || step.action == Redo ? nullptr : itemOf(step.target);
        if (target) {
            Tree()->scrollToItem(target);
            QTreeWidgetItem* above = Tree()->itemAbove(target);
            above = above && Tree()->itemAbove(above) ? Tree()->itemAbove(above) : target;
            Tree()->scrollToItem(above, QAbstractItemView::PositionAtTop);
        } else if (step.action != Undo && step.action != Redo) {
            FAIL() << "no item of code " << step.target;
        }
        const int firstVisible = FirstVisible();

        switch (step.action) {
        case InsertAfter:
            Command(target, "Insert After");
            break;
        case Delete:
            Command(target, "Delete");
            break;
        case PasteAfter:
            Click(target);
            Trigger("actionPasteAfter");
            break;
        case Undo:
            Trigger("actionUndo");
            break;
        case Redo:
            Trigger("actionRedo");
            break;
        }
        const uint32_t after = Doc()->GetCamFile()->GetCameraCount();
        ASSERT_NE(after, before) << "the step changed nothing";

        EXPECT_EQ(Dump(*Tree()), FreshDump());
        EXPECT_EQ(Unmarked(), step.itemsAdded) << "the tree was built anew";
        ASSERT_TRUE(Tree()->SelectedItem());
        EXPECT_EQ(Code(Tree()->SelectedItem()), step.selected);
        EXPECT_EQ(Tree()->currentItem(), Tree()->SelectedItem());
        EXPECT_EQ(Tree()->selectedItems().size(), 1);
        const int selected = CCamTreeView::IndexOf(Tree()->SelectedItem());
        EXPECT_EQ(Form()->GetCamera(), selected >= 0 ? Cam(uint32_t(selected)) : nullptr);
        EXPECT_EQ(FirstVisible(), firstVisible);
        EXPECT_EQ(CCamTreeView::IndexOf(Tree()->CameraItem(int(after) - 1)), int(after) - 1);
        EXPECT_FALSE(Tree()->CameraItem(int(after)));
    }
    EXPECT_EQ(prompts.messages, QStringList());
}

TEST_F(TreeUpdate, TheLabelsOfTheCamerasAreTheirOwnAfterEdits)
{
    // Changed labels travel with their cameras: an edited longitude stays on its item
    // when a camera before it is inserted or deleted.
    OpenLongTrack();
    EditField(30, "editX", "3050.5");
    ASSERT_EQ(Tree()->CameraItem(30)->text(0), "3050.5");
    Command(Tree()->CameraItem(5), "Insert After");
    EXPECT_EQ(Tree()->CameraItem(31)->text(0), "3050.5");
    Command(Tree()->CameraItem(1), "Delete");
    Command(Tree()->CameraItem(2), "Delete");
    EXPECT_EQ(Tree()->CameraItem(29)->text(0), "3050.5");
    for (int i = 0; i < 3; ++i)
        Trigger("actionUndo");
    EXPECT_EQ(Tree()->CameraItem(30)->text(0), "3050.5");
    EXPECT_EQ(Dump(*Tree()), FreshDump());
    Trigger("actionUndo");
    EXPECT_EQ(Tree()->CameraItem(30)->text(0), "3100");
    EXPECT_EQ(Dump(*Tree()), FreshDump());
}
