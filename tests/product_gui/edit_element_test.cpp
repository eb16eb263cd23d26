// The product's "Edit Element" dialog, opened as the tree control opens it, over the real
// descriptor lists and parameters of a tree node and of an operation node: what it shows, what
// typing and OK hand back, Cancel. Screenshots of both land in the build folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/stattext.h>

#include <carvex/tree_data.h>

#include "panels/basic_descriptor_guis.h"
#include "panels/params_dlg.h"
#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"
#include "panels/support.h"

using namespace OrvaneWidgets;
using namespace panels_test;
using carvexsketchup::TreeData;

namespace {

const long kEditElementStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX |
                               wxRESIZE_BORDER | wxCLIP_CHILDREN;

// Opens the dialog as the tree control does and runs it modally with `drive`; on OK `edited`
// receives the edited map.
int editElement(wxWindow* parent, const TreeData& node,
                std::function<void(OrvaneParamsDlg&)> drive, any_map& edited) {
    const ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, true, true, true, true};
    OrvaneParamsDlg dialog(parent, node.getDescriptors(), node.getParams(), kEditElementStyle,
                           style, wxString(), nullptr, nullptr, ButtonCallback());
    dialog.SetTitle(wxGetTranslation("Edit Element"));
    // -1 keeps the position and the height as they are; only the width is set, to the 300 that the
    // first test reads back.
    dialog.SetSize(-1, -1, 300, -1);
    // The captured references stay valid because runModal returns only after the modal loop has
    // ended.
    const int result = runModal(&dialog, [&]() { drive(dialog); });
    // On any other result `edited` is left alone, which lets the Cancel test check for an empty
    // map. The values must be read here, before the dialog goes out of scope.
    if (result == wxID_OK)
        edited = dialog.getParameters();
    return result;
}

// The texts come in creation order, so comparing the whole list checks the order of the rows as
// well as their wording. Only static texts count; a label drawn by a check box itself would not
// appear.
std::vector<wxString> labels(wxWindow* window) {
    std::vector<wxStaticText*> texts;
    collect(window, texts);
    std::vector<wxString> out;
    for (wxStaticText* t : texts)
        out.push_back(t->GetLabel());
    return out;
}

// An unknown `bind` throws std::out_of_range from `at`, while an editor of another class gives
// null. The pointer is taken out of the panel's smart pointer, so use it only while the dialog
// lives.
template <typename T>
T* guiOf(OrvaneParamsDlg& dialog, const std::string& bind) {
    return dynamic_cast<T*>(dialog.getParamsPanel()->getGUIs().at(bind).get());
}

// The test framework builds a new fixture, and so a new frame, for each test. Dialogs made in a
// test body are gone before their parent frame is.
class EditElementTest : public ::testing::Test {
protected:
    HostFrame m_host;
};

}  // namespace

TEST_F(EditElementTest, TreeNameComesBackAsTypedWideText) {
    TreeData tree(carvexsketchup::TREE_DATA_TREE, 0);
    // The number given to the node ends up in its name. The name goes in as a narrow string, which
    // matters for the type check at the end.
    ASSERT_EQ(*held<std::string>(tree.getParams(), "name"), "Tree - 0");
    any_map edited;
    // The body runs inside the modal loop. A failed ASSERT leaves only this lambda, before OK is
    // pressed; the watchdog then ends the dialog with wxID_ABORT, and the check of the result
    // fails as well.
    const int result = editElement(m_host.get(), tree, [](OrvaneParamsDlg& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Edit Element");
        EXPECT_EQ(dialog.GetSize().x, 300);
        EXPECT_EQ(labels(dialog.getParamsPanel()),
                  (std::vector<wxString>{"Active", "Show result", "Name"}));
        StringDescriptorGUI* name = guiOf<StringDescriptorGUI>(dialog, "name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getTextCtrl()->GetValue(), "Tree - 0");
        EXPECT_TRUE(guiOf<BoolDescriptorGUI>(dialog, "active")->getCheckBox()->GetValue());
        EXPECT_TRUE(guiOf<BoolDescriptorGUI>(dialog, "show")->getCheckBox()->GetValue());
        EXPECT_TRUE(dialog.getOkButton()->IsShown());
        EXPECT_TRUE(saveScreenshot(&dialog, CARVEX_TEST_OUTPUT "/edit_element_tree.png"));

        // Typed without leaving the field, then OK.
        typeText(name->getTextCtrl(), wxString(L"R\u00f6hre 1"));
        click(guiOf<BoolDescriptorGUI>(dialog, "active")->getCheckBox(), false);
        // Only the button event is sent and no loss of focus, so OK itself has to collect the text
        // still pending in the field.
        pressButton(dialog.getOkButton());
    }, edited);
    // Must be fatal: without OK the map is empty and the lookups below would find nothing.
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(edited.size(), 3u);
    ASSERT_NE(held<bool>(edited, "active"), nullptr);
    EXPECT_FALSE(*held<bool>(edited, "active"));
    ASSERT_NE(held<bool>(edited, "show"), nullptr);
    EXPECT_TRUE(*held<bool>(edited, "show"));
    // An edited name comes back as a wide string, though it went in narrow; held<std::string>
    // would answer null here. The umlaut shows that text beyond ASCII survives.
    ASSERT_NE(held<std::wstring>(edited, "name"), nullptr);
    EXPECT_EQ(*held<std::wstring>(edited, "name"), L"R\u00f6hre 1");
}

TEST_F(EditElementTest, OperationChoiceComesBackAsItsValue) {
    TreeData operation(carvexsketchup::TREE_DATA_OPERATION, 1);
    any_map edited;
    const int result = editElement(m_host.get(), operation, [](OrvaneParamsDlg& dialog) {
        EXPECT_EQ(labels(dialog.getParamsPanel()),
                  (std::vector<wxString>{"Active", "Show result", "Operation"}));
        // `getChoice` is declared with a wider type than wxChoice, so the cast also checks which
        // control the editor uses.
        wxChoice* choice =
            dynamic_cast<wxChoice*>(guiOf<ChoiceDescriptorGUI>(dialog, "operation")->getChoice());
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->GetCount(), 4u);
        EXPECT_EQ(choice->GetString(3), "Symmetric Difference");
        EXPECT_EQ(choice->GetSelection(), 0);
        // An operation node starts with "show" off, unlike the tree node, so clicking it on is a
        // real change.
        EXPECT_FALSE(guiOf<BoolDescriptorGUI>(dialog, "show")->getCheckBox()->GetValue());
        // Item 2 must come back as the stored value "difference", not as its position or the label
        // in the list.
        choose(choice, 2);
        click(guiOf<BoolDescriptorGUI>(dialog, "show")->getCheckBox(), true);
        EXPECT_TRUE(saveScreenshot(&dialog, CARVEX_TEST_OUTPUT "/edit_element_operation.png"));
        pressButton(dialog.getOkButton());
    }, edited);
    ASSERT_EQ(result, wxID_OK);
    // Only the number of entries is compared with this map, as boost::any has no equality; the
    // values are checked one by one below.
    const any_map expected = {{"active", true}, {"show", true}, {"operation", std::string("difference")}};
    EXPECT_EQ(edited.size(), expected.size());
    EXPECT_TRUE(*held<bool>(edited, "active"));
    EXPECT_TRUE(*held<bool>(edited, "show"));
    ASSERT_NE(held<std::string>(edited, "operation"), nullptr);
    EXPECT_EQ(*held<std::string>(edited, "operation"), "difference");
}

TEST_F(EditElementTest, OkWithoutEditsHandsBackTheSameValues) {
    // Nothing touched: every value comes back as it went in, the narrow name included.
    for (carvexsketchup::TreeDataType type :
         {carvexsketchup::TREE_DATA_TREE, carvexsketchup::TREE_DATA_OPERATION}) {
        // The number 4 shows only in a tree's name; an operation has no "name" and is checked by
        // "operation" instead.
        TreeData node(type, 4);
        any_map edited;
        ASSERT_EQ(editElement(m_host.get(), node,
                              [](OrvaneParamsDlg& dialog) { pressButton(dialog.getOkButton()); },
                              edited),
                  wxID_OK);
        ASSERT_EQ(edited.size(), node.getParams().size());
        // Equal sizes together with each key being found exclude extra entries. The types are
        // compared in general, the values afterwards by name, because a boost::any can't be
        // compared without knowing its type.
        for (const auto& entry : node.getParams()) {
            ASSERT_EQ(edited.count(entry.first), 1u) << entry.first;
            EXPECT_EQ(edited.at(entry.first).type(), entry.second.type()) << entry.first;
        }
        if (type == carvexsketchup::TREE_DATA_TREE)
            EXPECT_EQ(*held<std::string>(edited, "name"), "Tree - 4");
        else
            EXPECT_EQ(*held<std::string>(edited, "operation"), "union");
        EXPECT_EQ(*held<bool>(edited, "active"), *held<bool>(node.getParams(), "active"));
        EXPECT_EQ(*held<bool>(edited, "show"), *held<bool>(node.getParams(), "show"));
    }
}

TEST_F(EditElementTest, CancelAndTheCloseBoxEndWithCancel) {
    TreeData tree(carvexsketchup::TREE_DATA_TREE, 2);
    any_map edited;
    // 5101 is the number behind wxID_CANCEL, so the button and the close box end with the same
    // result. The typed text makes sure there is an edit to throw away.
    EXPECT_EQ(editElement(m_host.get(), tree, [](OrvaneParamsDlg& dialog) {
        typeText(guiOf<StringDescriptorGUI>(dialog, "name")->getTextCtrl(), "discarded");
        pressButton(dialog.getCancelButton());
    }, edited), 5101);
    EXPECT_EQ(editElement(m_host.get(), tree, [](OrvaneParamsDlg& dialog) { dialog.Close(); },
                          edited),
              wxID_CANCEL);
    // Both runs share this map, and neither may have written to it.
    EXPECT_TRUE(edited.empty());
    // The dialog works on its own values: the text typed before Cancel has not reached the node.
    EXPECT_EQ(*held<std::string>(tree.getParams(), "name"), "Tree - 2");
}

TEST_F(EditElementTest, ButtonRowHiddenWhenEverythingIsReadOnly) {
    const ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, true, true, true, true};
    std::vector<any_map> list = TreeData::getDescriptors(carvexsketchup::TREE_DATA_TREE);
    // Each descriptor gets a real bool. The lists below are copies, each changed in one entry, so
    // a single editable row is enough to bring the buttons back.
    for (any_map& d : list)
        d["read_only"] = true;
    struct Case {
        const char* what;
        std::vector<any_map> descriptors;
        bool buttons;
    };
    std::vector<any_map> oneEditable = list;
    oneEditable[1].erase("read_only");
    std::vector<any_map> notATruthValue = list;
    // An int 1 is not a bool, so it doesn't count as read-only and the buttons stay.
    notATruthValue[2]["read_only"] = 1;
    const std::vector<Case> cases = {{"all read-only", list, false},
                                     {"one without read_only", oneEditable, true},
                                     {"read_only not a truth value", notATruthValue, true},
                                     {"empty list", {}, false}};
    for (const Case& c : cases) {
        // The dialog is built but never shown. That is enough, since IsShown on a button reports
        // the button's own flag and not whether its parent is on the screen.
        OrvaneParamsDlg dialog(m_host.get(), c.descriptors, any_map(), kEditElementStyle, style,
                               wxString(), nullptr, nullptr, ButtonCallback());
        EXPECT_EQ(dialog.getOkButton()->IsShown(), c.buttons) << c.what;
        EXPECT_EQ(dialog.getCancelButton()->IsShown(), c.buttons) << c.what;
        EXPECT_EQ(dialog.GetTitle(), "Parameters") << c.what;
    }
    // Read-only editors: the check box is disabled, the text not editable.
    OrvaneParamsDlg dialog(m_host.get(), list, any_map(), kEditElementStyle, style, wxString(),
                           nullptr, nullptr, ButtonCallback());
    // The two editors lock in different ways: the check box is disabled as a whole, while the text
    // control only refuses edits.
    EXPECT_FALSE(guiOf<BoolDescriptorGUI>(dialog, "active")->getCheckBox()->IsEnabled());
    EXPECT_FALSE(guiOf<StringDescriptorGUI>(dialog, "name")->getTextCtrl()->IsEditable());
}

TEST_F(EditElementTest, DialogOwnedThroughTheInterfaceIsDestroyedWhole) {
    const ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, true, true, true, true};
    TreeData tree(carvexsketchup::TREE_DATA_TREE, 3);
    // Held through the interface on purpose: the delete below must reach the dialog's destructor
    // through this type.
    OrvaneParamsWindow* window =
        new OrvaneParamsDlg(m_host.get(), tree.getDescriptors(), tree.getParams(),
                            kEditElementStyle, style, wxString(), nullptr, nullptr,
                            ButtonCallback());
    // A cast across to the window side of the object, taken before the delete because it needs a
    // living object.
    wxWindow* asWindow = dynamic_cast<wxWindow*>(window);
    ASSERT_NE(asWindow, nullptr);
    EXPECT_EQ(*held<std::string>(window->getParameters(), "name"), "Tree - 3");
    // wxWidgets lists its top-level windows here, which shows from outside whether the dialog
    // still exists.
    EXPECT_NE(wxTopLevelWindows.Find(asWindow), nullptr);
    delete window;
    // After the delete the pointer is only compared as an address and never followed. An entry
    // left behind would mean that the window part was not destroyed.
    EXPECT_EQ(wxTopLevelWindows.Find(asWindow), nullptr);
}
