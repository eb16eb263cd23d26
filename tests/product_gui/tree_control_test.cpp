// The tree control inside the real main window: drag and drop as a table of cases, renaming,
// the delete command with its confirmation answered through the message-box seam, and the edit
// command, which runs the real "Edit Element" dialog modally and reports the usage event.
#include <functional>
#include <map>

#include <wx/button.h>
#include <wx/choice.h>

#include "framework/ui_seams.h"
#include "panels/basic_descriptor_guis.h"
#include "panels/params_dlg.h"
#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"
#include "product_gui/support.h"

using namespace product_gui_test;
using namespace carvexsketchup;
using OrvaneWidgets::OrvaneParamsDlg;

namespace {

class TreeControlTest : public WindowFixture {
protected:
    // T0 { A { a1, a2, B { b1, b2 } } }, T1 { C { c1 } }, shown.
    void buildSample() {
        n["T0"] = addTree(0, 0);
        n["A"] = m_manager->createTreeData(TREE_DATA_OPERATION, n["T0"]);
        n["a1"] = m_manager->createTreeData(TREE_DATA_OPERAND, n["A"]);
        n["a2"] = m_manager->createTreeData(TREE_DATA_OPERAND, n["A"]);
        n["B"] = m_manager->createTreeData(TREE_DATA_OPERATION, n["A"]);
        n["b1"] = m_manager->createTreeData(TREE_DATA_OPERAND, n["B"]);
        n["b2"] = m_manager->createTreeData(TREE_DATA_OPERAND, n["B"]);
        n["T1"] = addTree(0, 0);
        n["C"] = m_manager->createTreeData(TREE_DATA_OPERATION, n["T1"]);
        n["c1"] = m_manager->createTreeData(TREE_DATA_OPERAND, n["C"]);
        m_frame->updateControls();
    }
    std::string nameOf(const TreeDataPtr& node) const {
        for (const auto& entry : n)
            if (entry.second == node)
                return entry.first;
        return "?";
    }
    std::string childrenOf(const std::string& parent) const {
        std::string out;
        for (const TreeDataPtr& child : n.at(parent)->getChildren())
            out += (out.empty() ? "" : " ") + nameOf(child);
        return out;
    }
    // Every item's children are its node's children, in order, and items with children are
    // expanded.
    void expectItemsMatchNodes(const wxTreeItemId& item) {
        const TreeDataPtr node = tree()->getTreeData(item);
        std::vector<TreeDataPtr> expected =
            node ? node->getChildren() : m_project->getTrees();
        wxTreeItemIdValue cookie;
        std::size_t i = 0;
        for (wxTreeItemId child = tree()->GetFirstChild(item, cookie); child.IsOk();
             child = tree()->GetNextChild(item, cookie), ++i) {
            ASSERT_LT(i, expected.size());
            EXPECT_EQ(tree()->getTreeData(child), expected[i]) << nameOf(expected[i]);
            if (tree()->ItemHasChildren(child))
                EXPECT_TRUE(tree()->IsExpanded(child)) << nameOf(expected[i]);
            expectItemsMatchNodes(child);
        }
        EXPECT_EQ(i, expected.size());
    }
    // A drag from `from` dropped on `to` (empty: on no item); answers whether the drag started.
    bool drag(const std::string& from, const std::string& to) {
        wxTreeEvent begin(wxEVT_TREE_BEGIN_DRAG, tree(), tree()->findItem(n[from]));
        begin.Veto();  // as the control sends it: a drag must be allowed explicitly
        tree()->ProcessWindowEvent(begin);
        wxTreeEvent end(wxEVT_TREE_END_DRAG, tree(),
                        to.empty() ? wxTreeItemId() : tree()->findItem(n[to]));
        tree()->ProcessWindowEvent(end);
        return begin.IsAllowed();
    }
    // Runs `drive` on the dialog once its modal loop runs.
    void answerDialog(std::function<void(OrvaneParamsDlg&)> drive) {
        tree()->setDialogRunner([this, drive](OrvaneParamsDlg& dialog) {
            ++dialogs;
            dialogTitle = dialog.GetTitle();
            dialogWidth = dialog.GetSize().x;
            return panels_test::runModal(&dialog, [&dialog, drive]() { drive(dialog); });
        });
    }
    template <typename T>
    static T* guiOf(OrvaneParamsDlg& dialog, const std::string& bind) {
        return dynamic_cast<T*>(dialog.getParamsPanel()->getGUIs().at(bind).get());
    }

    std::map<std::string, TreeDataPtr> n;
    int dialogs = 0;
    wxString dialogTitle;
    int dialogWidth = 0;
};

// Answers message boxes with `answer` and records what they asked, for as long as it lives.
class MessageBoxAnswer {
public:
    explicit MessageBoxAnswer(int answer) {
        m_previous = iface::set_message_box_hook(
            [this, answer](const std::string& message, const std::string& caption, long style) {
                asked.push_back(caption + "|" + message + "|" + std::to_string(style));
                return answer;
            });
    }
    ~MessageBoxAnswer() { iface::set_message_box_hook(m_previous); }
    std::vector<std::string> asked;

private:
    iface::message_box_hook m_previous;
};

}  // namespace

TEST_F(TreeControlTest, DragAndDropRules) {
    struct Case {
        const char* from;
        const char* to;  // "": empty space
        bool started;
        const char* parent;  // whose children to check
        const char* children;
        const char* other;   // a second parent to check ("" none)
        const char* otherChildren;
    };
    // The first five are refused: nothing changes, nothing is reported.
    const Case cases[] = {
        {"B", "B", true, "A", "a1 a2 B", "B", "b1 b2"},
        {"A", "b1", true, "A", "a1 a2 B", "B", "b1 b2"},
        {"B", "", true, "A", "a1 a2 B", "", ""},
        {"a1", "T1", true, "A", "a1 a2 B", "T1", "C"},
        {"T0", "C", false, "T1", "C", "T0", "A"},
        // Moves.
        {"b1", "a1", true, "A", "a1 b1 a2 B", "B", "b2"},
        {"B", "T1", true, "T1", "B C", "A", "a1 a2"},
        {"c1", "A", true, "A", "c1 a1 a2 B", "C", ""},
        {"B", "c1", true, "C", "c1 B", "A", "a1 a2"},
        {"A", "C", true, "C", "A c1", "T0", ""},
        {"a2", "b2", true, "B", "b1 b2 a2", "A", "a1 B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " on " + (*c.to ? c.to : "nothing"));
        m_project->clear();
        n.clear();
        buildSample();
        reports.clear();
        const bool refused = &c - cases < 5;
        EXPECT_EQ(drag(c.from, c.to), c.started);
        EXPECT_EQ(childrenOf(c.parent), c.children);
        if (*c.other)
            EXPECT_EQ(childrenOf(c.other), c.otherChildren);
        expectItemsMatchNodes(tree()->GetRootItem());
        if (refused) {
            EXPECT_TRUE(reports.empty());
        } else {
            // The moved node first (old ancestors), then its new parent (new ancestors).
            ASSERT_GE(reports.size(), 2u);
            EXPECT_EQ(reports.front(), std::make_pair(n[c.from], false));
            EXPECT_EQ(reports[1], std::make_pair(n[c.parent], false));
        }
    }
}

TEST_F(TreeControlTest, OnlyTreesAreRenamedAndAnEmptyNameIsRefused) {
    buildSample();
    struct Case {
        const char* node;
        bool editable;
    };
    for (const Case& c : {Case{"T0", true}, Case{"A", false}, Case{"a1", false}}) {
        wxTreeEvent begin(wxEVT_TREE_BEGIN_LABEL_EDIT, tree(), tree()->findItem(n[c.node]));
        tree()->ProcessWindowEvent(begin);
        EXPECT_EQ(begin.IsAllowed(), c.editable) << c.node;
    }
    const auto endEdit = [&](const wxString& label, bool cancelled) {
        wxTreeEvent end(wxEVT_TREE_END_LABEL_EDIT, tree(), tree()->findItem(n["T0"]));
        end.SetLabel(label);
        end.SetEditCanceled(cancelled);
        tree()->ProcessWindowEvent(end);
        return end.IsAllowed();
    };
    EXPECT_FALSE(endEdit("", false));
    EXPECT_TRUE(endEdit("", true));
    EXPECT_EQ(n["T0"]->getName(), "Tree - 0");
    EXPECT_TRUE(reports.empty());

    EXPECT_TRUE(endEdit(wxString(L"W\u00fcrfel \u5186"), false));
    EXPECT_EQ(n["T0"]->getName(), "W\xc3\xbc" "rfel \xe5\x86\x86");
    EXPECT_EQ(reports, (std::vector<std::pair<TreeDataPtr, bool>>{{n["T0"], false}}));
    m_frame->updateControls();
    EXPECT_EQ(tree()->GetItemText(tree()->findItem(n["T0"])), wxString(L"W\u00fcrfel \u5186"));
}

TEST_F(TreeControlTest, DeleteAsksOnceAndDeletesTheSelection) {
    buildSample();
    // Nothing focused: no question.
    selectNothing();
    {
        MessageBoxAnswer yes(wxYES);
        EXPECT_FALSE(tree()->remove());
        EXPECT_TRUE(yes.asked.empty());
    }
    // No: nothing goes, and the answer is still true.
    select(n["B"]);
    {
        MessageBoxAnswer no(wxNO);
        EXPECT_TRUE(tree()->remove());
        ASSERT_EQ(no.asked.size(), 1u);
        EXPECT_EQ(no.asked[0], "Warning|Do you really want to delete selected items?|" +
                                   std::to_string(wxYES_NO));
    }
    EXPECT_EQ(childrenOf("A"), "a1 a2 B");
    EXPECT_EQ(g_hostWindowsEnabled, (std::vector<bool>{false, true}));

    // A parent and its descendants selected, plus an operand elsewhere, through the Delete key.
    select(n["B"]);
    tree()->SelectItem(tree()->findItem(n["b2"]));
    tree()->SelectItem(tree()->findItem(n["b1"]));
    tree()->SelectItem(tree()->findItem(n["c1"]));
    reports.clear();
    g_hostWindowsEnabled.clear();
    {
        MessageBoxAnswer yes(wxYES);
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_DELETE;
        tree()->ProcessWindowEvent(key);
        EXPECT_EQ(yes.asked.size(), 1u);
    }
    EXPECT_EQ(reports, (std::vector<std::pair<TreeDataPtr, bool>>{{n["B"], true}, {n["c1"], true}}));
    EXPECT_EQ(childrenOf("A"), "a1 a2");
    EXPECT_EQ(childrenOf("C"), "");
    EXPECT_FALSE(tree()->findItem(n["b1"]).IsOk());
    expectItemsMatchNodes(tree()->GetRootItem());
    EXPECT_EQ(g_hostWindowsEnabled, (std::vector<bool>{false, true}));

    // A deletion report that rebuilds the control (as the controller does for a tree it drops
    // from the project) leaves nothing stale behind.
    m_frame->setModifiedCallback([this](TreeDataPtr node, bool removed) {
        if (removed && node->getType() == TREE_DATA_TREE) {
            m_project->removeTree(node);
            m_frame->updateControls();
        }
    });
    select(n["T1"]);
    tree()->SelectItem(tree()->findItem(n["a1"]));
    {
        MessageBoxAnswer yes(wxYES);
        EXPECT_TRUE(tree()->remove());
    }
    EXPECT_EQ(m_project->getTrees(), std::vector<TreeDataPtr>{n["T0"]});
    EXPECT_EQ(childrenOf("A"), "a2");
    expectItemsMatchNodes(tree()->GetRootItem());
}

TEST_F(TreeControlTest, KeysOtherThanDeleteAreConsumed) {
    buildSample();
    select(n["A"]);
    MessageBoxAnswer yes(wxYES);
    // Moving between items, starting a label edit, type-ahead and activation stay with us.
    for (int code : {int(WXK_DOWN), int(WXK_UP), int(WXK_RIGHT), int(WXK_LEFT), int(WXK_F2),
                     int(WXK_RETURN), int(WXK_SPACE), int('A'), int(WXK_BACK)}) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(tree());
        EXPECT_TRUE(tree()->ProcessWindowEvent(key)) << code;
        EXPECT_FALSE(key.GetSkipped()) << code;
    }
    EXPECT_EQ(tree()->getSelectionTreeData(), n["A"]);
    EXPECT_TRUE(yes.asked.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(childrenOf("T0"), "A");

    // Delete is consumed too, after its question.
    wxKeyEvent del(wxEVT_KEY_DOWN);
    del.m_keyCode = WXK_DELETE;
    EXPECT_TRUE(tree()->ProcessWindowEvent(del));
    EXPECT_FALSE(del.GetSkipped());
    EXPECT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(childrenOf("T0"), "");
}

TEST_F(TreeControlTest, EditElementForTreesAndOperations) {
    buildSample();
    // A tree: "active" switched off and a new name.
    answerDialog([](OrvaneParamsDlg& dialog) {
        panels_test::click(guiOf<OrvaneWidgets::BoolDescriptorGUI>(dialog, "active")->getCheckBox(),
                           false);
        panels_test::typeText(
            guiOf<OrvaneWidgets::StringDescriptorGUI>(dialog, "name")->getTextCtrl(), "Cut");
        panels_test::pressButton(dialog.getOkButton());
    });
    select(n["T0"]);
    EXPECT_TRUE(tree()->modify());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialogTitle, "Edit Element");
    EXPECT_EQ(dialogWidth, 300);
    EXPECT_EQ(m_extension->events,
              (std::vector<std::pair<std::string, std::string>>{{"item_modify", "active:0"}}));
    EXPECT_EQ(n["T0"]->getName(), "Cut");
    EXPECT_FALSE(n["T0"]->active());
    EXPECT_EQ(tree()->GetItemText(tree()->findItem(n["T0"])), "Cut");
    EXPECT_EQ(picks, std::vector<TreeDataPtr>{TreeDataPtr()});
    EXPECT_EQ(reports, (std::vector<std::pair<TreeDataPtr, bool>>{{n["T0"], false}}));
    EXPECT_EQ(g_hostWindowsEnabled, (std::vector<bool>{false, true}));

    // An operation, through the toolbar, while the items are rebuilt under the open dialog:
    // the label lands on the item that shows the node afterwards.
    m_extension->events.clear();
    answerDialog([this](OrvaneParamsDlg& dialog) {
        m_frame->updateControls();
        wxChoice* choice = dynamic_cast<wxChoice*>(
            guiOf<OrvaneWidgets::ChoiceDescriptorGUI>(dialog, "operation")->getChoice());
        panels_test::choose(choice, 2);
        panels_test::click(guiOf<OrvaneWidgets::BoolDescriptorGUI>(dialog, "show")->getCheckBox(),
                           true);
        panels_test::pressButton(dialog.getOkButton());
    });
    select(n["B"]);
    clickTool(ID_MODIFY);
    EXPECT_EQ(m_extension->events, (std::vector<std::pair<std::string, std::string>>{
                                       {"item_modify", "show:1 operation:difference"}}));
    EXPECT_EQ(tree()->GetItemText(tree()->findItem(n["B"])), "difference");
    EXPECT_TRUE(n["B"]->show());

    // Cancelled: no event, the node unchanged, still reported.
    m_extension->events.clear();
    reports.clear();
    answerDialog([](OrvaneParamsDlg& dialog) {
        panels_test::choose(dynamic_cast<wxChoice*>(
                                guiOf<OrvaneWidgets::ChoiceDescriptorGUI>(dialog, "operation")
                                    ->getChoice()),
                            0);
        panels_test::pressButton(dialog.getCancelButton());
    });
    select(n["B"]);
    EXPECT_TRUE(tree()->modify());
    EXPECT_TRUE(m_extension->events.empty());
    EXPECT_EQ(n["B"]->getName(), "difference");
    EXPECT_EQ(reports, (std::vector<std::pair<TreeDataPtr, bool>>{{n["B"], false}}));

    // Confirmed without changes: no event.
    answerDialog([](OrvaneParamsDlg& dialog) { panels_test::pressButton(dialog.getOkButton()); });
    EXPECT_TRUE(tree()->modify());
    EXPECT_TRUE(m_extension->events.empty());
}

TEST_F(TreeControlTest, EditingAnOperandStartsAPick) {
    buildSample();
    answerDialog([](OrvaneParamsDlg& dialog) { panels_test::pressButton(dialog.getOkButton()); });
    select(n["a1"]);
    EXPECT_TRUE(tree()->modify());
    // A double click on the tree: the waiting pick is cancelled, the dialog opens.
    select(n["T1"]);
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    tree()->ProcessWindowEvent(click);
    EXPECT_EQ(picks, (std::vector<TreeDataPtr>{n["a1"], TreeDataPtr()}));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(reports.size() == 1u && reports[0].first == n["T1"]);

    // Nothing focused: nothing happens.
    selectNothing();
    EXPECT_FALSE(tree()->modify());
    EXPECT_EQ(picks.size(), 2u);
}

TEST_F(TreeControlTest, RightClickSelectsTheItemUnderThePointerAndEditsIt) {
    buildSample();
    answerDialog([](OrvaneParamsDlg& dialog) { panels_test::pressButton(dialog.getCancelButton()); });
    select(n["A"]);
    tree()->SelectItem(tree()->findItem(n["b1"]));
    const auto rightClick = [this](const wxPoint& at) {
        wxMouseEvent click(wxEVT_RIGHT_DOWN);
        click.SetPosition(at);
        tree()->ProcessWindowEvent(click);
    };
    wxRect rect;
    ASSERT_TRUE(tree()->GetBoundingRect(tree()->findItem(n["a2"]), rect, true));
    rightClick(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    wxArrayTreeItemIds selected;
    EXPECT_EQ(tree()->GetSelections(selected), 1u);
    EXPECT_EQ(tree()->getSelectionTreeData(), n["a2"]);
    EXPECT_EQ(picks, std::vector<TreeDataPtr>{n["a2"]});
    // Empty space below the items: the item focused before is edited.
    select(n["C"]);
    rightClick(wxPoint(5, tree()->GetClientSize().y - 3));
    EXPECT_EQ(tree()->getSelectionTreeData(), n["C"]);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(TreeControlTest, AMoveTheRegistryRefusesPutsTheNodeBack) {
    // The deepest operation lies at the deepest level a project may have.
    const TreeDataPtr deep = addTree(TreeDataManager::max_load_depth - 1, 0);
    TreeDataPtr bottom = deep;
    while (!bottom->getChildren().empty())
        bottom = bottom->getChildren()[0];
    n["bottom"] = bottom;
    n["T1"] = addTree(0, 0);
    n["X"] = m_manager->createTreeData(TREE_DATA_OPERATION, n["T1"]);
    n["x1"] = m_manager->createTreeData(TREE_DATA_OPERAND, n["X"]);
    n["Y"] = m_manager->createTreeData(TREE_DATA_OPERATION, n["T1"]);
    m_frame->updateControls();

    EXPECT_TRUE(drag("X", "bottom"));
    EXPECT_EQ(childrenOf("T1"), "X Y");
    EXPECT_EQ(childrenOf("X"), "x1");
    EXPECT_EQ(n["X"]->getParent(), n["T1"]);
    EXPECT_TRUE(bottom->getChildren().empty());
    expectItemsMatchNodes(tree()->findItem(n["T1"]));
}
