#include "carvex/window_test_seam.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "carvex/extension.h"
#include "carvex/extension_model.h"
#include "carvex/main_window.h"
#include "framework/host_interface.h"
#include "framework/ui_seams.h"
#include "panels/basic_descriptor_guis.h"
#include "panels/params_dlg.h"
#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"
#include "support/toolkit_window.h"

#ifdef _WIN32
#include "framework/my_app.h"
#include "windows/host_windows_win32.h"
#endif

namespace carvexsketchup {

namespace {

using OrvaneWidgets::OrvaneParamsDlg;

// The host's message-box types and answers for a yes/no question.
constexpr int hostYesNo = 4;
constexpr int hostYes = 6;

// The answer the next "Edit Element" dialog gets: values set through its controls, then OK; or
// Cancel.
struct EditAnswer {
    bool cancel = false;
    std::map<std::string, bool> truths;
    std::map<std::string, std::string> texts;
};

std::unique_ptr<EditAnswer> s_editAnswer;
// What the last dialog showed and how it ended: title, width, button id, problem.
std::string s_editTitle;
int s_editWidth = 0;
int s_editResult = 0;
std::string s_editProblem;

MainFrame* frame() {
    auto* model = dynamic_cast<ExtensionModel*>(Extension::active_model());
    MainFrame* window = model ? model->mainFrame() : nullptr;
    if (!window)
        throw std::runtime_error("no main window");
    return window;
}

TreeDataPtr nodeOf(VALUE id) {
    auto* model = dynamic_cast<ExtensionModel*>(Extension::active_model());
    const TreeDataPtr node =
        model ? model->treeDataManager()->getTreeDataByID(iface::to_int32(id)) : TreeDataPtr();
    if (!node)
        throw std::runtime_error("no node " + iface::to_s(id));
    return node;
}

wxTreeItemId itemOf(VALUE id) {
    const wxTreeItemId item = frame()->treeCtrl()->findItem(nodeOf(id));
    if (!item.IsOk())
        throw std::runtime_error("no item shows node " + iface::to_s(id));
    return item;
}

// Appends to a Ruby array. Values are gathered in Ruby arrays, where the garbage collector sees
// them, never in C++ memory, where it does not.
void push(VALUE array, VALUE value) { iface::call(array, "push", {value}); }

// Appends the items under `parent` to `out`, an array the garbage collector already sees: each
// new array is put into one it sees before it is filled.
void itemsUnder(TreeCtrl* tree, const wxTreeItemId& parent, VALUE out) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
         child = tree->GetNextChild(parent, cookie)) {
        const TreeDataPtr node = tree->getTreeData(child);
        const VALUE item = iface::array_new({});
        push(out, item);
        push(item, node ? iface::int_new(node->getID()) : iface::host_nil);
        push(item, iface::str_new(tree->GetItemText(child).utf8_string()));
        push(item, iface::to_host(tree->ItemHasChildren(child) && tree->IsExpanded(child)));
        const VALUE children = iface::array_new({});
        push(item, children);
        itemsUnder(tree, child, children);
    }
}

template <typename T>
T* guiOf(OrvaneParamsDlg& dialog, const std::string& bind) {
    const auto& guis = dialog.getParamsPanel()->getGUIs();
    const auto it = guis.find(bind);
    T* gui = it == guis.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    if (!gui)
        throw std::runtime_error("the dialog has no such editor: " + bind);
    return gui;
}

void send(wxWindow* control, wxEventType type, int value, const wxString& text) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    event.SetString(text);
    control->ProcessWindowEvent(event);
}

// Sets the answer's values through the dialog's controls and presses its button.
void driveDialog(OrvaneParamsDlg& dialog, const EditAnswer& answer) {
    for (const auto& truth : answer.truths) {
        wxCheckBox* box =
            guiOf<OrvaneWidgets::BoolDescriptorGUI>(dialog, truth.first)->getCheckBox();
        box->SetValue(truth.second);
        send(box, wxEVT_CHECKBOX, truth.second ? 1 : 0, wxString());
    }
    for (const auto& text : answer.texts) {
        const auto& guis = dialog.getParamsPanel()->getGUIs();
        const auto it = guis.find(text.first);
        if (it != guis.end()) {
            if (auto* choice = dynamic_cast<OrvaneWidgets::ChoiceDescriptorGUI*>(it->second.get())) {
                auto* control = dynamic_cast<wxChoice*>(choice->getChoice());
                const int index = choice->getSelection(text.second);
                if (!control || index < 0)
                    throw std::runtime_error("no choice " + text.second);
                control->SetSelection(index);
                send(control, wxEVT_CHOICE, index, control->GetString(index));
                continue;
            }
        }
        wxTextCtrl* field =
            guiOf<OrvaneWidgets::StringDescriptorGUI>(dialog, text.first)->getTextCtrl();
        field->SetFocus();
        field->SetValue(wxString::FromUTF8(text.second));
    }
    wxWindow* button = answer.cancel ? static_cast<wxWindow*>(dialog.getCancelButton())
                                     : static_cast<wxWindow*>(dialog.getOkButton());
    send(button, wxEVT_BUTTON, 0, wxString());
}

int runDialog(OrvaneParamsDlg& dialog) {
    s_editTitle = dialog.GetTitle().utf8_string();
    s_editWidth = dialog.GetSize().x;
    s_editProblem.clear();
    if (!s_editAnswer) {
        s_editProblem = "no answer was given for the dialog";
        return s_editResult = wxID_CANCEL;
    }
    const EditAnswer answer = *s_editAnswer;
    s_editAnswer.reset();
    // The answer is given once the dialog's modal loop runs: a dialog ended before its loop
    // started would wait for ever.
    const auto looping = [&dialog] {
        const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        return dialog.IsModal() && loop && loop->IsRunning();
    };
    bool driven = false;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (driven || !looping())
            return;
        driven = true;
        driver.Stop();
        try {
            driveDialog(dialog, answer);
        } catch (const std::exception& e) {
            s_editProblem = e.what();
            if (dialog.IsModal())
                dialog.EndModal(wxID_ABORT);
        }
    });
    driver.Start(10);
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&dialog, &driver](wxTimerEvent&) {
        s_editProblem = "the dialog did not end";
        driver.Stop();
        if (dialog.IsModal())
            dialog.EndModal(wxID_ABORT);
        else if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->Exit(wxID_ABORT);
    });
    watchdog.StartOnce(10000);
    s_editResult = dialog.ShowModal();
    watchdog.Stop();
    driver.Stop();
    return s_editResult;
}

// ---- Module functions ----

VALUE tools(VALUE) {
    return iface::entry("WindowTest.tools", iface::host_nil, [] {
        wxToolBar* bar = frame()->toolBar();
        bar->UpdateWindowUI();
        VALUE out = iface::array_new({});
        const iface::gc_root kept(&out);
        for (int id = ID_NEW_OBJECT; id <= ID_AUTO_UPDATE; ++id)
            push(out, iface::array_new({iface::int_new(id),
                                        iface::to_host(bar->GetToolEnabled(id)),
                                        iface::to_host(bar->GetToolState(id))}));
        return out;
    });
}

// A click on a tool as the toolbar sends it; false when the tool is disabled.
VALUE clickTool(VALUE, VALUE id) {
    return iface::entry("WindowTest.click_tool", iface::host_false, [id] {
        wxToolBar* bar = frame()->toolBar();
        const int tool = iface::to_int32(id);
        bar->UpdateWindowUI();
        if (!bar->FindById(tool) || !bar->GetToolEnabled(tool))
            return iface::host_false;
        bool checked = false;
        if (bar->FindById(tool)->CanBeToggled()) {
            checked = !bar->GetToolState(tool);
            bar->ToggleTool(tool, checked);
        }
        bar->OnLeftClick(tool, checked);
        return iface::host_true;
    });
}

// Selects the items of the nodes, the first one focused; an empty list clears the selection.
VALUE select(VALUE, VALUE ids) {
    return iface::entry("WindowTest.select", iface::host_false, [ids] {
        TreeCtrl* tree = frame()->treeCtrl();
        tree->UnselectAll();
        tree->ClearFocusedItem();
        const long count = iface::array_length(ids);
        for (long i = 0; i < count; ++i) {
            const wxTreeItemId item = itemOf(iface::array_at(ids, i));
            tree->SelectItem(item);
            if (i == 0)
                tree->SetFocusedItem(item);
        }
        return iface::host_true;
    });
}

// The items under the hidden root: [node id, label, expanded, children] each.
VALUE items(VALUE) {
    return iface::entry("WindowTest.items", iface::host_nil, [] {
        TreeCtrl* tree = frame()->treeCtrl();
        VALUE out = iface::array_new({});
        const iface::gc_root kept(&out);
        itemsUnder(tree, tree->GetRootItem(), out);
        return out;
    });
}

// A drag from one node's item dropped on another's (nil: on no item); answers whether the drag
// started.
VALUE drag(VALUE, VALUE from, VALUE to) {
    return iface::entry("WindowTest.drag", iface::host_nil, [from, to] {
        TreeCtrl* tree = frame()->treeCtrl();
        wxTreeEvent begin(wxEVT_TREE_BEGIN_DRAG, tree, itemOf(from));
        begin.Veto();  // the control sends it so: a drag must be allowed explicitly
        tree->ProcessWindowEvent(begin);
        wxTreeEvent end(wxEVT_TREE_END_DRAG, tree, iface::is_nil(to) ? wxTreeItemId() : itemOf(to));
        tree->ProcessWindowEvent(end);
        return iface::to_host(begin.IsAllowed());
    });
}

// The user edits an item's label in place and types `text` (nil: presses Escape); answers
// whether the edit started and whether the control kept the typed label.
VALUE rename(VALUE, VALUE id, VALUE text) {
    return iface::entry("WindowTest.rename", iface::host_nil, [id, text] {
        TreeCtrl* tree = frame()->treeCtrl();
        const wxTreeItemId item = itemOf(id);
        wxTreeEvent begin(wxEVT_TREE_BEGIN_LABEL_EDIT, tree, item);
        tree->ProcessWindowEvent(begin);
        if (!begin.IsAllowed())
            return iface::array_new({iface::host_false, iface::host_false});
        wxTreeEvent end(wxEVT_TREE_END_LABEL_EDIT, tree, item);
        if (iface::is_nil(text))
            end.SetEditCanceled(true);
        else
            end.SetLabel(wxString::FromUTF8(iface::to_string(text)));
        tree->ProcessWindowEvent(end);
        const bool kept = !end.IsEditCancelled() && end.IsAllowed();
        // The control takes the typed text as the label unless the edit was refused.
        if (kept)
            tree->SetItemText(item, end.GetLabel());
        return iface::array_new({iface::host_true, iface::to_host(kept)});
    });
}

VALUE key(VALUE, VALUE code) {
    return iface::entry("WindowTest.key", iface::host_false, [code] {
        TreeCtrl* tree = frame()->treeCtrl();
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = iface::to_int32(code);
        event.SetEventObject(tree);
        tree->ProcessWindowEvent(event);
        return iface::host_true;
    });
}

// A right click on a node's item, or on empty space below the items (nil).
VALUE rightClick(VALUE, VALUE id) {
    return iface::entry("WindowTest.right_click", iface::host_false, [id] {
        TreeCtrl* tree = frame()->treeCtrl();
        wxPoint point(5, tree->GetClientSize().y - 3);
        if (!iface::is_nil(id)) {
            wxRect rect;
            if (!tree->GetBoundingRect(itemOf(id), rect, true))
                throw std::runtime_error("the item is not on screen");
            point = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
        }
        wxMouseEvent event(wxEVT_RIGHT_DOWN);
        event.SetPosition(point);
        event.SetEventObject(tree);
        tree->ProcessWindowEvent(event);
        return iface::host_true;
    });
}

VALUE doubleClick(VALUE) {
    return iface::entry("WindowTest.double_click", iface::host_false, [] {
        TreeCtrl* tree = frame()->treeCtrl();
        wxMouseEvent event(wxEVT_LEFT_DCLICK);
        event.SetEventObject(tree);
        tree->ProcessWindowEvent(event);
        return iface::host_true;
    });
}

// The next "Edit Element" dialog: a Hash of values to set through its controls before OK, or
// nil to press Cancel.
VALUE answerEdit(VALUE, VALUE answers) {
    return iface::entry("WindowTest.answer_edit", iface::host_false, [answers] {
        std::unique_ptr<EditAnswer> answer(new EditAnswer);
        answer->cancel = iface::is_nil(answers);
        if (!answer->cancel) {
            const VALUE pairs = iface::call(answers, "to_a");
            for (long i = 0; i < iface::array_length(pairs); ++i) {
                const VALUE pair = iface::array_at(pairs, i);
                const std::string key = iface::to_s(iface::array_at(pair, 0));
                const VALUE value = iface::array_at(pair, 1);
                if (value == iface::host_true || value == iface::host_false)
                    answer->truths[key] = iface::is_true(value);
                else
                    answer->texts[key] = iface::to_s(value);
            }
        }
        s_editAnswer = std::move(answer);
        frame()->treeCtrl()->setDialogRunner(runDialog);
        return iface::host_true;
    });
}

// [title, width, button id, problem] of the last dialog; nil before the first.
VALUE lastEdit(VALUE) {
    return iface::entry("WindowTest.last_edit", iface::host_nil, [] {
        if (s_editTitle.empty())
            return iface::host_nil;
        return iface::array_new({iface::str_new(s_editTitle), iface::int_new(s_editWidth),
                                 iface::int_new(s_editResult), iface::str_new(s_editProblem)});
    });
}

VALUE close(VALUE) {
    return iface::entry("WindowTest.close", iface::host_false, [] {
        frame()->Close();
        return iface::host_true;
    });
}

VALUE shown(VALUE) {
    return iface::entry("WindowTest.shown", iface::host_false,
                        [] { return iface::to_host(frame()->IsShown()); });
}

// Raises the window and lets it paint; answers its place on the screen [x, y, width, height].
VALUE paint(VALUE) {
    return iface::entry("WindowTest.paint", iface::host_nil, [] {
        MainFrame* window = frame();
        carvex_test::raiseAndPaint(window);
        const wxRect rect = window->GetScreenRect();
        return iface::int_array_new({rect.x, rect.y, rect.width, rect.height});
    });
}

// Benchmarks: the time the extension spends inside its calls into the host, counted from zero
// from `time_host_calls(true)` on (iface::time_host_calls); `host_call_seconds` answers it.
VALUE timeHostCalls(VALUE, VALUE on) {
    return iface::entry("WindowTest.time_host_calls", iface::host_false, [on] {
        iface::time_host_calls(iface::is_true(on));
        return iface::host_true;
    });
}

VALUE hostCallSeconds(VALUE) {
    return iface::entry("WindowTest.host_call_seconds", iface::host_nil,
                        [] { return iface::float_new(iface::host_call_seconds()); });
}

// The entry whose next call fails ("" none), armed by `fault_next` (a processor fault) or
// `throw_next` (a C++ exception that the product does not catch).
std::string g_fault_entry;
bool g_fault_throws = false;
int* volatile g_nowhere = nullptr;

VALUE armFault(const char* seam, VALUE entry, bool throws) {
    return iface::entry(seam, iface::host_false, [entry, throws] {
        const std::string name = iface::to_s(entry);
        if (name != "run" && name != "picked")
            return iface::host_false;
        g_fault_entry = name;
        g_fault_throws = throws;
        return iface::host_true;
    });
}

VALUE faultNext(VALUE, VALUE entry) { return armFault("WindowTest.fault_next", entry, false); }
VALUE throwNext(VALUE, VALUE entry) { return armFault("WindowTest.throw_next", entry, true); }

#ifdef _WIN32
// What the system does when the host's UI thread is about to go idle in the foreground: the
// foreground-idle hook runs (wine never calls it). Answers the number of passes of the event
// pump so far, or nil when no hook is installed.
VALUE foregroundIdle(VALUE) {
    return iface::entry("WindowTest.foreground_idle", iface::host_nil, [] {
        if (!iface::win32::call_foreground_idle_hook())
            return iface::host_nil;
        return iface::int_new(static_cast<long long>(wxGetApp().passes()));
    });
}
#endif

}  // namespace

void faultIfArmed(const char* entry) {
    if (g_fault_entry.empty() || g_fault_entry != entry)
        return;
    g_fault_entry.clear();
    if (g_fault_throws)
        throw std::logic_error(std::string("a test failure in \"") + entry + "\"");
    *g_nowhere = 1;
}

void installWindowTestSeam(VALUE module) {
    // Yes/no questions go to the host's message box, whose answer a test presets; every other
    // box goes where it went before.
    auto previous = std::make_shared<iface::message_box_hook>();
    *previous = iface::set_message_box_hook(
        [previous](const std::string& message, const std::string& caption, long style) {
            if ((style & wxYES_NO) != wxYES_NO)
                return (*previous)(message, caption, style);
            const VALUE answer = iface::call(iface::top_constant("UI"), "messagebox",
                                             {iface::str_new(caption + "\n" + message),
                                              iface::int_new(hostYesNo)});
            return iface::is_integer(answer) && iface::to_int32(answer) == hostYes
                       ? static_cast<int>(wxYES)
                       : static_cast<int>(wxNO);
        });
    const std::string name = iface::to_s(iface::call(module, "name"));
    iface::eval("module " + name + "; module WindowTest; end; end");
    const VALUE seam = iface::const_get(module, "WindowTest");
    iface::define_module_function(seam, "tools", &tools);
    iface::define_module_function(seam, "click_tool", &clickTool);
    iface::define_module_function(seam, "select", &select);
    iface::define_module_function(seam, "items", &items);
    iface::define_module_function(seam, "drag", &drag);
    iface::define_module_function(seam, "rename", &rename);
    iface::define_module_function(seam, "key", &key);
    iface::define_module_function(seam, "right_click", &rightClick);
    iface::define_module_function(seam, "double_click", &doubleClick);
    iface::define_module_function(seam, "answer_edit", &answerEdit);
    iface::define_module_function(seam, "last_edit", &lastEdit);
    iface::define_module_function(seam, "close", &close);
    iface::define_module_function(seam, "shown", &shown);
    iface::define_module_function(seam, "paint", &paint);
    iface::define_module_function(seam, "fault_next", &faultNext);
    iface::define_module_function(seam, "throw_next", &throwNext);
    iface::define_module_function(seam, "time_host_calls", &timeHostCalls);
    iface::define_module_function(seam, "host_call_seconds", &hostCallSeconds);
#ifdef _WIN32
    iface::define_module_function(seam, "foreground_idle", &foregroundIdle);
#endif
}

}  // namespace carvexsketchup
