// The file editor on real controls, its dialogs answered through the file-dialog seam: where the
// browse and clear buttons go, what the dialogs are asked, and what is stored and reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ci/math/vec.h>
#include <controls/graphic_layout.h>
#include <controls/text_ctrl.h>

#include "panels/params_panel.h"

#include "file_descriptor_gui.h"
#include "file_dialog_seam.h"
#include "numeric_descriptor_gui.h"
#include "resource_path.h"
#include "vector_descriptor_gui.h"

#include "editor_grid.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// Answers every dialog with `answer`, keeping the requests.
class DialogAnswers {
public:
    // The hook keeps a pointer to this object, so requests land in the instance that installed it.
    // The hook lasts as long as the object, which is why tests limit its life with a block.
    explicit DialogAnswers(int result, const wxString& path = wxString())
        : m_hook([this, result, path](const FileDialogRequest& request) {
              m_requests.push_back(request);
              FileDialogAnswer answer;
              answer.result = result;
              // A cancelled answer carries no path at all. An accepted one fills both the single
              // path and the list, so it serves code that reads either.
              if (result == wxID_OK) {
                  answer.path = path;
                  answer.paths.Add(path);
              }
              return answer;
          }) {}

    // Declared before the hook, so it is built first and destroyed last: while the hook is in
    // place there is a vector to record into.
    std::vector<FileDialogRequest> m_requests;

private:
    ScopedFileDialogHook m_hook;
};

// The browse and clear buttons of a file editor, in creation order.
std::vector<wxButton*> buttonsOf(wxWindow* parent) {
    // Searches the whole parent, so the buttons of editors built earlier are in the result too and
    // callers must index past them.
    std::vector<wxButton*> buttons;
    collect(parent, buttons);
    return buttons;
}

// Brings wide and UTF-8 texts to one form, so a test need not care which of the two an editor
// stored. The pointer form of any_cast gives null on a type mismatch instead of throwing, and an
// empty or non-text value ends as a marker that matches no expected path.
std::wstring textValue(const boost::any& v) {
    if (const std::wstring* w = boost::any_cast<std::wstring>(&v))
        return *w;
    if (const std::string* s = boost::any_cast<std::string>(&v))
        return wxString::FromUTF8(*s).ToStdWstring();
    return L"<not a text>";
}

class FileEditorTest : public EditorGrid {};

}  // namespace

TEST_F(FileEditorTest, ButtonsFollowTheTextControl) {
    struct Case {
        const char* what;
        any_map extra;
        int alternatives;
        int text, browse, clear, usedCols;
        bool enabled;
    };
    // A type choice takes column 1 and moves the rest one to the right: the text goes from 1 to 2,
    // the clear button from 3 to 4, and the columns used from 4 to 5. Being read-only changes no
    // position, only whether the buttons are enabled.
    const std::vector<Case> cases = {
        {"plain", {}, -1, 1, 2, 3, 4, true},
        {"under a type choice", {}, 1, 2, 3, 4, 5, true},
        {"read only", {{"read_only", true}}, -1, 1, 2, 3, 4, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows of earlier cases stay on the panel. For the third case four buttons already exist,
        // so its own pair is at 4 and 5.
        const size_t before = buttonsOf(m_panel).size();
        auto gui = build<FileDescriptorGUI>(editorDescriptor("file", "f", L"File", c.extra),
                                            c.alternatives, row);
        ASSERT_TRUE(gui);
        const std::vector<wxButton*> buttons = buttonsOf(m_panel);
        // Stops the test here if a button is missing, as the two lines below index without a
        // check.
        ASSERT_EQ(buttons.size(), before + 2);
        wxButton* browse = buttons[before];
        wxButton* clear = buttons[before + 1];
        EXPECT_EQ(cellOf(gui->getLabel()), wxGBPosition(row, 0));
        EXPECT_EQ(cellOf(gui->getTextCtrl()), wxGBPosition(row, c.text));
        EXPECT_EQ(cellOf(browse), wxGBPosition(row, c.browse));
        EXPECT_EQ(cellOf(clear), wxGBPosition(row, c.clear));
        EXPECT_EQ(clear->GetLabel(), "X");
        // The browse picture comes from the resources folder, joined to its name.
        EXPECT_TRUE(browse->GetBitmap().IsOk());
        EXPECT_EQ(browse->IsEnabled(), c.enabled);
        EXPECT_EQ(clear->IsEnabled(), c.enabled);
        EXPECT_EQ(gui->getUsedCols(), c.usedCols);
        ++row;
    }
    // The shown path of a read-only editor still follows the value.
    auto shown = build<FileDescriptorGUI>(
        editorDescriptor("file", "r", L"R", {{"read_only", true}}), -1, row);
    // Read-only holds back the user's buttons, not loading through `set`.
    shown->set(std::string("/tmp/a.png"));
    EXPECT_EQ(shown->getTextCtrl()->GetValue(), "/tmp/a.png");
}

TEST_F(FileEditorTest, DialogsAreAskedAndAnswered) {
    struct Case {
        const char* what;
        any_map extra;
        FileDialogRequest::Kind kind;
        // Whether the dialog gets the editor's panel as its parent; the folder dialog is expected
        // to get none.
        bool parented;
        const char* message;
        const char* wildcard;
        long style;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"every file", {}, FileDialogRequest::File, true, "Select a file", "all files (*.*)|*.*",
         wxFD_OPEN, "filedlg"},
        {"PNG files only", {{"extensions", std::wstring(L"PNG files (*.png)|*.png")}},
         FileDialogRequest::File, true, "Select a file", "PNG files (*.png)|*.png", wxFD_OPEN,
         "filedlg"},
        {"folder", {{"control_type", std::string("folder")}}, FileDialogRequest::Folder, false,
         "Select a directory", "", wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST, "wxDirCtrl"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before ended with a reported pick, which would spoil the check that a cancel
        // reports nothing.
        m_reported.clear();
        auto gui = build<FileDescriptorGUI>(editorDescriptor("file", "f", L"File", c.extra), -1,
                                            row++);
        gui->set(std::wstring(L"/old/path"));
        // `row` has already moved on, and each editor adds two buttons with browse first. In the
        // second case `row` is 2, so the index is 2.
        wxButton* browse = buttonsOf(m_panel)[2 * (row - 1)];
        {
            // The block removes this hook before the accepting one is installed, so the two never
            // overlap.
            DialogAnswers cancel(wxID_CANCEL);
            pressButton(browse);
            ASSERT_EQ(cancel.m_requests.size(), 1u);
            const FileDialogRequest& r = cancel.m_requests[0];
            EXPECT_EQ(r.kind, c.kind);
            EXPECT_EQ(r.parent, c.parented ? static_cast<wxWindow*>(m_panel) : nullptr);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(r.wildcard, c.wildcard);
            EXPECT_EQ(r.style, c.style);
            EXPECT_EQ(r.name, c.name);
            // A cancel must leave the loaded path alone, not replace it with the answer's empty
            // one.
            EXPECT_EQ(gui->getTextCtrl()->GetValue(), "/old/path");
            EXPECT_TRUE(m_reported.empty());
        }
        DialogAnswers ok(wxID_OK, "/new/place");
        pressButton(browse);
        EXPECT_EQ(gui->getTextCtrl()->GetValue(), "/new/place");
        EXPECT_EQ(textValue(gui->get()), L"/new/place");
        // Exactly one entry: neither the load nor the cancelled dialog counts as an edit.
        EXPECT_EQ(m_reported, std::vector<std::string>{"f"});
    }
}

// With "update_on_text" set, a button that rewrites the text could be reported both as a text
// change and as a press. Clear, pick, clear, clear must still give four reports, and the load
// none.
TEST_F(FileEditorTest, EveryPickAndClearIsStoredAndReportedOnce) {
    auto gui = build<FileDescriptorGUI>(
        editorDescriptor("file", "f", L"File", {{"update_on_text", true}}));
    wxButton* browse = buttonsOf(m_panel)[0];
    wxButton* clear = buttonsOf(m_panel)[1];
    gui->set(std::string("a.png"));

    pressButton(clear);
    EXPECT_EQ(gui->getTextCtrl()->GetValue(), "");
    EXPECT_EQ(textValue(gui->get()), L"");
    // The path last loaded, picked again after a clear, is the value again.
    {
        DialogAnswers ok(wxID_OK, "a.png");
        pressButton(browse);
    }
    EXPECT_EQ(textValue(gui->get()), L"a.png");
    pressButton(clear);
    pressButton(clear);  // already empty: still reported
    EXPECT_EQ(textValue(gui->get()), L"");
    EXPECT_EQ(m_reported, (std::vector<std::string>{"f", "f", "f", "f"}));
}

TEST_F(FileEditorTest, MissingBrowsePictureLeavesAWorkingButton) {
    // Set before the build, so that the editor is made while the folder has no picture to offer.
    m_creator.setResourcesPath("/nonexistent/resources");
    auto gui = build<FileDescriptorGUI>(editorDescriptor("file", "f", L"File"));
    wxButton* browse = buttonsOf(m_panel)[0];
    EXPECT_FALSE(browse->GetBitmap().IsOk());
    DialogAnswers ok(wxID_OK, "/picked.png");
    pressButton(browse);
    EXPECT_EQ(textValue(gui->get()), L"/picked.png");
    EXPECT_EQ(m_reported, std::vector<std::string>{"f"});
}

TEST_F(FileEditorTest, PanelHandsOnThePickedPath) {
    ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
    // The host frame is the parent and so deletes the panel; the test must not.
    OrvaneParamsPanel* panel = new OrvaneParamsPanel(
        m_host.get(), -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 0, 0, 0, 5, 5,
        "OrvaneParamsPanel", style, ButtonCallback());
    int notified = 0;
    // Installed before the descriptors are set, so the final count of two also shows that filling
    // the panel notifies nobody.
    panel->setParamsChangedCallback([&notified]() { ++notified; });
    panel->setDescriptors({editorDescriptor("file", "texture", L"Texture"),
                           editorDescriptor("file", "folder", L"Folder",
                                            {{"control_type", std::string("folder")}}),
                           editorDescriptor("float", "scale", L"Scale")},
                          {{"texture", std::string("old.png")}, {"scale", 2.0f}});
    std::vector<wxButton*> buttons;
    collect(panel, buttons);
    // Two file editors with two buttons each; the float editor adds none. Index 0 is therefore the
    // texture's browse button and index 2 the folder's.
    ASSERT_EQ(buttons.size(), 4u);
    // Built in list order: the texture's buttons, then the folder's.
    {
        DialogAnswers ok(wxID_OK, "/data/wood.png");
        pressButton(buttons[0]);
        ASSERT_EQ(ok.m_requests.size(), 1u);
        EXPECT_EQ(ok.m_requests[0].kind, FileDialogRequest::File);
    }
    {
        DialogAnswers ok(wxID_OK, "/data");
        pressButton(buttons[2]);
        ASSERT_EQ(ok.m_requests.size(), 1u);
        EXPECT_EQ(ok.m_requests[0].kind, FileDialogRequest::Folder);
    }
    const any_map& root = panel->rootMap();
    // The folder had no starting value, yet its pick puts it among the three keys, while the
    // untouched scale keeps its loaded 2.0.
    EXPECT_EQ(root.size(), 3u);
    EXPECT_EQ(textValue(root.at("texture")), L"/data/wood.png");
    EXPECT_EQ(textValue(root.at("folder")), L"/data");
    EXPECT_EQ(*held<float>(root, "scale"), 2.0f);
    EXPECT_EQ(notified, 2);
}

// An empty folder adds no separator, a trailing slash is not doubled, a relative folder stays
// relative, and an absolute name ignores the folder.
TEST(ResourcePath, JoinsTheFolderAndTheName) {
    EXPECT_EQ(resourceFilePath("", "Icons/a.png"), "Icons/a.png");
    EXPECT_EQ(resourceFilePath("/opt/ext", "Icons/a.png"), "/opt/ext/Icons/a.png");
    EXPECT_EQ(resourceFilePath("/opt/ext/", "Icons/a.png"), "/opt/ext/Icons/a.png");
    EXPECT_EQ(resourceFilePath("rel/res", "Icons/a.png"), "rel/res/Icons/a.png");
    EXPECT_EQ(resourceFilePath("/opt/ext", "/abs/a.png"), "/abs/a.png");
}

// With the library switch and a graphic layout the editors build the library's text controls
// and themed buttons; edits reach the map as with the standard controls.
TEST_F(FileEditorTest, EditorsWithTheLibrarysControls) {
    ParamDescriptorGUI::m_bUseCustomControls = true;
    // The switch is static and so shared by all editors in the process. A failed ASSERT returns
    // from the test early, and the destructor still turns the switch off for the tests that
    // follow.
    struct SwitchBack {
        ~SwitchBack() { ParamDescriptorGUI::m_bUseCustomControls = false; }
    } switchBack;
    OrvaneGraphicLayout::Settings theme;
    theme.m_backgroundColour = wxColour(40, 42, 46);
    theme.m_foregroundColour = wxColour(220, 221, 222);
    theme.m_labelColour = wxColour(160, 170, 180);
    theme.m_buttonColour = wxColour(64, 66, 72);
    boost::shared_ptr<OrvaneGraphicLayout> layout = boost::make_shared<OrvaneGraphicLayout>(theme);
    ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
    OrvaneParamsPanel* panel = new OrvaneParamsPanel(
        m_host.get(), -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 0, 0, 0, 5, 5,
        "OrvaneParamsPanel", style, ButtonCallback());
    // Given before the descriptors, so the layout is known when the editors are made.
    panel->setGraphicLayout(layout);
    panel->setDescriptors(
        {editorDescriptor("float", "f", L"F",
                          {{"min", 0.0f}, {"max", 1.0f}, {"control_type", std::string("slider")},
                           {"unit", std::wstring(L"cm")}}),
         editorDescriptor("vec2", "v", L"V"), editorDescriptor("file", "path", L"Path")},
        {{"f", 0.5f}, {"path", std::string("a.png")}});
    auto* f = dynamic_cast<FloatDescriptorGUI*>(panel->getGUIs().at("f").get());
    auto* v = dynamic_cast<FloatVec2DescriptorGUI*>(panel->getGUIs().at("v").get());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(dynamic_cast<OrvaneTextCtrl*>(f->getTextCtrl()), nullptr);
    EXPECT_EQ(v->getNameLabel()->GetForegroundColour(), layout->getSettings().m_labelColour);
    typeText(f->getTextCtrl(), "0.25");
    // Typing alone is not relied on to store the value; leaving the field commits it.
    leave(f->getTextCtrl());
    typeText(v->getComponents()[1]->getTextCtrl(), "3");
    leave(v->getComponents()[1]->getTextCtrl());
    std::vector<wxButton*> buttons;
    collect(panel, buttons);
    // Only the file editor has buttons, and the themed ones are still found as wxButton. Index 1
    // is its clear button.
    ASSERT_EQ(buttons.size(), 2u);
    pressButton(buttons[1]);
    const any_map& root = panel->rootMap();
    EXPECT_EQ(*held<float>(root, "f"), 0.25f);
    // The vector had no starting value; editing its second component alone is enough to put a
    // whole vector in the map.
    EXPECT_EQ(held<ci::math::vec2<float>>(root, "v")->y(), 3.0f);
    EXPECT_EQ(textValue(root.at("path")), L"");
}

// An editor spanning cells keeps its controls in one box beside the label: the extras follow
// the text control there.
TEST_F(FileEditorTest, SpanningEditorsKeepTheirExtrasInTheirBox) {
    // One row by two columns.
    const any_map span{{"span", wxGBSpan(1, 2)}};
    auto file = build<FileDescriptorGUI>(editorDescriptor("file", "f", L"File", span), -1, 0);
    // The box is the sizer that holds the text control.
    wxBoxSizer* fileBox = dynamic_cast<wxBoxSizer*>(file->getTextCtrl()->GetContainingSizer());
    ASSERT_NE(fileBox, nullptr);
    EXPECT_EQ(fileBox->GetItemCount(), 3u);
    // The label's column plus the two spanned ones. The three controls share the box, so the two
    // buttons take no grid columns of their own.
    EXPECT_EQ(file->getUsedCols(), 3);

    any_map numeric = span;
    numeric["control_type"] = std::string("slider");
    numeric["unit"] = std::wstring(L"cm");
    numeric["callback_button"] = std::wstring(L"...");
    auto number = build<FloatDescriptorGUI>(editorDescriptor("float", "n", L"N", numeric), -1, 1);
    wxBoxSizer* numberBox =
        dynamic_cast<wxBoxSizer*>(number->getTextCtrl()->GetContainingSizer());
    ASSERT_NE(numberBox, nullptr);
    wxSizerItemList& items = numberBox->GetChildren();
    // In the box the slider comes before the unit label, the reverse of their order in separate
    // grid cells.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1]->GetWindow(), static_cast<wxWindow*>(number->getSlider()));
    EXPECT_EQ(items[2]->GetWindow(), static_cast<wxWindow*>(number->getUnitLabel()));
    EXPECT_EQ(items[3]->GetWindow(), static_cast<wxWindow*>(number->getCallbackButton()));
    EXPECT_EQ(number->getUsedCols(), 7);
}
