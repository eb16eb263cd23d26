/*
 * Edits a parameter whose value is itself a map, in a nested parameter panel or in a dialog behind
 * a button, as the style's sub-panel mode says. A value enters through set, which checks it
 * against the sub-descriptors and hands it to the panel if there is one. Edits return through a
 * callback to changed, which collects the map from the panel or dialog and reports to the owner.
 * The dialog is made on first use by updateSubDlg and then reused, and m_subDlgWindow tells
 * whether it still exists.
 */
#include "parameter_map_descriptor_gui.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <ci/compare.h>
#include <ci/descriptors.h>
#include <ci/param.h>
#include <controls/graphic_layout.h>

#include "panels/params_dlg.h"
#include "panels/params_panel.h"

#include "controls_creator.h"
#include "layout_helpers.h"
#include "params_scrolled_dlg.h"

namespace OrvaneWidgets {

namespace {

// The style with the descriptor's own centring, where it gives one.
ParamDescriptorGUIStyle centredStyle(const any_map& descriptor, ParamDescriptorGUIStyle style) {
    // `style` is a copy, so the caller's style, used for the controls around the nested ones,
    // stays unchanged.
    ci::get_param<bool>("center_horizontal", descriptor, style.m_bCenterHorizontal);
    ci::get_param<bool>("center_vertical", descriptor, style.m_bCenterVertical);
    return style;
}

bool readOnly(const any_map& descriptor) {
    bool b = false;
    ci::get_param<bool>("read_only", descriptor, b);
    return b;
}

}  // namespace

// Shared by all map editors. When true, checkValue rebuilds the map from its active
// sub-descriptors; when false, it only fills in the held map.
bool ParameterMapDescriptorGUI::m_bValueCompleteCheck = true;

// The style given here is a placeholder until createGUI stores the real one, which updateSubDlg
// needs later.
ParameterMapDescriptorGUI::ParameterMapDescriptorGUI(const ParamDescriptorGUIArgs& args,
                                                     const wxString& resourcesPath)
    : ParamDescriptorGUI(args.withoutAlternatives()),
      m_resourcesPath(resourcesPath),
      m_pSubPanel(nullptr),
      m_pSubDlg(nullptr),
      m_style{0, 0, 0, 5, 5, true, true, true, true},
      m_pParentWindow(nullptr),
      m_pEditButton(nullptr) {}

ParameterMapDescriptorGUI::~ParameterMapDescriptorGUI() {
    // The dialog is a child of the window the controls were built in; when that window is gone,
    // so is the dialog.
    if (m_subDlgWindow && !m_subDlgWindow->IsBeingDeleted())
        m_subDlgWindow->Destroy();
}

// m_pSubDlg is a plain pointer that is not reset when the dialog goes away, so it should be read
// through this test.
OrvaneParamsWindow* ParameterMapDescriptorGUI::getSubDlg() const {
    return m_subDlgWindow ? m_pSubDlg : nullptr;
}

// Guarantees that `value` holds a map afterwards, then completes it in one of two ways, depending
// on m_bValueCompleteCheck.
void ParameterMapDescriptorGUI::checkValue(boost::any& value) const {
    if (!boost::any_cast<any_map>(&value)) {
        any_map def;
        ci::get_param<any_map>("default", m_descriptor, def);
        value = def;
    }
    any_map& held = boost::any_cast<any_map&>(value);
    std::vector<any_map> storage;
    const std::vector<any_map>& sub = *getSubDescriptors(m_descriptor, storage);
    const std::string name = ci::textOf(m_descriptor, ci::kDescriptorName);
    // Short way: the held map is completed in place and not rebuilt, unlike below.
    if (!m_bValueCompleteCheck) {
        if (!name.empty())
            held[ci::kDescriptorName] = name;
        ci::makeDefault(held, ci::ParameterMapVector(sub), true, false);
        return;
    }
    // Built from nothing, so that entries no active sub-descriptor names are dropped. A held map
    // with a, b and old, where only a and b are described, comes out with a and b.
    any_map result;
    if (!name.empty())
        result[ci::kDescriptorName] = name;
    const ci::ParameterMapVector view(sub);
    std::vector<std::vector<int>> groups;
    ci::groupDescriptorsByBind(view, groups);
    std::vector<int> ids;
    ci::getActiveDescriptorIDs(view, groups, held, ids);
    // The choice of active descriptors and the values both come from `held`, while results go to a
    // separate map, so checking one entry cannot influence the next.
    for (int id : ids)
        checkValue(held, result, sub[id]);
    // `held` refers to the map inside `value`; this assignment destroys that map, so `held` must
    // not be used after it.
    value = result;
}

// Creates a temporary editor just for its checkValue; it gets no callbacks and never builds
// controls. For a nested map this repeats the whole check one level down.
void ParameterMapDescriptorGUI::checkValue(const any_map& held, any_map& result,
                                           const any_map& subDescriptor) const {
    const std::string bind = ci::textOf(subDescriptor, "bind");
    ParamDescriptorGUIPtr gui = ControlsCreator::createParamDescriptorGUI(
        {subDescriptor, ChangedCallback(), ButtonCallback(), boost::shared_ptr<ci::UnitsManager>(),
         -1},
        wxString());
    // A sub-descriptor that yields no editor leaves no entry in the result.
    if (!gui) {
        result.erase(bind);
        return;
    }
    any_map::const_iterator it = held.find(bind);
    // A missing entry is passed as an empty value, which lets the editor put in its own default,
    // as this class does with its "default" map.
    boost::any value = it != held.end() ? it->second : boost::any();
    gui->checkValue(value);
    result[bind] = value;
}

// m_parameters keeps the checked map for changed to fall back on while there is neither panel nor
// dialog. An existing dialog is not touched here; updateSubDlg brings it up to date before it is
// used.
void ParameterMapDescriptorGUI::set(const boost::any& value) {
    m_value = value;
    checkValue(m_value);
    m_parameters = boost::any_cast<const any_map&>(m_value);
    if (m_pSubPanel)
        m_pSubPanel->setParametersInternal(m_parameters, true);
}

void ParameterMapDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_pSubPanel)
        corner = m_pSubPanel->GetPosition();
    else if (m_pEditButton)
        corner = m_pEditButton->GetPosition();
}

void ParameterMapDescriptorGUI::enableInputs(bool enable) {
    if (m_pSubPanel)
        m_pSubPanel->enableInputs(enable);
    if (m_pEditButton)
        m_pEditButton->Enable(enable);
}

// A dialog that was made earlier and is now hidden counts as closed.
bool ParameterMapDescriptorGUI::hasSubDlgOpen() const {
    return m_subDlgWindow && m_subDlgWindow->IsShown();
}

void ParameterMapDescriptorGUI::closeChildWindows() {
    if (!hasSubDlgOpen())
        return;
    updateSubDlg();
    wxDialog* dialog = dynamic_cast<wxDialog*>(m_subDlgWindow.get());
    // A modal dialog is left alone, because the ShowModal call in OnEdit is still waiting for it.
    // A modeless one is hidden, not destroyed, so that it can be used again.
    if (dialog && dialog->IsShown() && !dialog->IsModal())
        dialog->Hide();
}

// Asks the controls creator first, then walks up the window chain from `parent`. The result can be
// null, for which createGUI uses flags of 0.
OrvaneParamsPanel* ParameterMapDescriptorGUI::owningPanel(wxWindow* parent) const {
    if (OrvaneParamsPanel* panel = dynamic_cast<OrvaneParamsPanel*>(getParentPanel()))
        return panel;
    for (wxWindow* w = parent; w; w = w->GetParent())
        if (OrvaneParamsPanel* panel = dynamic_cast<OrvaneParamsPanel*>(w))
            return panel;
    return nullptr;
}

// Has to run before the panel gets its descriptors, as both panel modes do. The callback holds a
// bare `this`, so the panel must not report once this editor is gone.
void ParameterMapDescriptorGUI::setUpChildPanel(OrvaneParamsPanel* owner) {
    m_pSubPanel->setParentParamsPanel(owner);
    m_pSubPanel->setResourcesPath(m_resourcesPath);
    m_pSubPanel->setParamsChangedCallback([this]() { changed(); });
    m_pSubPanel->setUnitsManager(m_pUnitsManager);
}

void ParameterMapDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                          const ParamDescriptorGUIStyle& style, int row,
                                          int col) {
    // Kept because the dialog is built later, in updateSubDlg, with this parent and style.
    m_pParentWindow = parent;
    m_style = style;
    std::vector<any_map> storage;
    const std::vector<any_map> sub = *getSubDescriptors(m_descriptor, storage);
    wxSize size;
    getSize(m_descriptor, "size", size);
    const ParamDescriptorGUIStyle local = centredStyle(m_descriptor, style);
    OrvaneParamsPanel* owner = owningPanel(parent);
    const long flags = owner ? owner->getFlags() : 0;
    const int border = style.m_controlsBorder;
    std::wstring name;
    ci::get_param("name", m_descriptor, name);

    if (style.m_subPanelsMode == 0) {
        m_pSubPanel = new OrvaneParamsPanel(parent, -1, wxDefaultPosition, size, wxTAB_TRAVERSAL,
                                            flags, style.m_flow, 0, style.m_controlsBorder,
                                            style.m_notebookBorder, "OrvaneParamsPanel", local,
                                            m_buttonCallback);
        setUpChildPanel(owner);
        // The child takes over the owner's deferred layout while its controls are being made; the
        // deferral is lifted right after, whether or not there were descriptors.
        if (owner && owner->isLayoutDeferred())
            m_pSubPanel->setDeferLayout(true);
        if (!sub.empty())
            m_pSubPanel->setDescriptors(sub, any_map());
        m_pSubPanel->setDeferLayout(false);
        wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, parent, name);
        if (boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout())
            layout->initControl(box->GetStaticBox());
        box->GetStaticBox()->Move(-1000, -1000);
        addToGrid(sizer, box, wxGBPosition(row, col), wxGBSpan(1, 4), wxEXPAND | wxALL, border);
        box->Add(m_pSubPanel, 0, wxEXPAND | wxALL, border);
        m_usedRows = 1;
        m_usedCols = 4;
    } else if (style.m_subPanelsMode == 1) {
        // The panel goes into the parent's own sizer, not the grid, so `row` and `col` play no
        // part and the parent must already have a sizer.
        wxSizer* pageSizer = parent->GetSizer();
        if (style.m_bCenterVertical)
            pageSizer->AddStretchSpacer(1);
        m_pSubPanel = new OrvaneParamsPanel(parent, -1, wxDefaultPosition, size, wxTAB_TRAVERSAL,
                                            flags, style.m_flow, style.m_subPanelsMode,
                                            style.m_controlsBorder, style.m_notebookBorder,
                                            "OrvaneParamsPanel", local, m_buttonCallback);
        // The label joins name and type: "Filter" with the type name "Median" reads "Filter -
        // Median".
        std::wstring label = name, typeName;
        if (ci::get_param("type_name", m_descriptor, typeName))
            label += L" - " + typeName;
        m_pSubPanel->SetLabel(label);
        setUpChildPanel(owner);
        if (!sub.empty())
            m_pSubPanel->setDescriptorsInternal(sub, any_map());
        pageSizer->Add(m_pSubPanel, 0, wxEXPAND | wxALL, border);
        if (style.m_bCenterVertical)
            pageSizer->AddStretchSpacer(1);
        m_usedRows = 1;
        m_usedCols = 4;
    } else if (style.m_subPanelsMode == 2) {
        // The controls may be built again while a dialog from an earlier build is on screen. It is
        // hidden but kept for the next edit.
        if (wxDialog* dialog = dynamic_cast<wxDialog*>(m_subDlgWindow.get()))
            if (dialog->IsShown())
                dialog->Hide();
        // A lone button carries the parameter's name and sits in the first column. Otherwise a
        // label shows the name and an "Edit" button follows two columns on.
        const bool justButton = ci::textOf(m_descriptor, "control_type") == "just_button";
        int buttonCol = col;
        wxString text = name;
        if (!justButton) {
            addLabel(m_descriptor, getGraphicLayout(), parent, sizer, style, row, col,
                     false, false, 1, nullptr, true);
            buttonCol = col + 2;
            text = wxGetTranslation("Edit");
        }
        m_pEditButton = new wxButton(parent, -1, text, wxPoint(0, -100), wxDefaultSize,
                                     wxBU_EXACTFIT, wxDefaultValidator, "button");
        addToGrid(sizer, m_pEditButton, wxGBPosition(row, buttonCol), wxGBSpan(1, 1),
                  wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, border);
        if (boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout())
            layout->initControl(m_pEditButton);
        if (style.m_treeMode == 1 && owner) {
            // The bind travels with the button, so that the handler can tell which parameter was
            // clicked. The button owns the client object and deletes it.
            m_pEditButton->SetClientObject(
                new wxStringClientData(wxString::FromUTF8(ci::textOf(m_descriptor, "bind"))));
            // The owning panel opens the nested level in its tree.
            owner->connectEditSubParam(m_pEditButton);
        } else {
            m_pEditButton->Bind(wxEVT_BUTTON, &ParameterMapDescriptorGUI::OnEdit, this);
        }
        m_usedRows = 1;
        m_usedCols = 3;
    }
}

// Takes the map from the first source there is: the nested panel, then a living dialog, then the
// map last given to set.
void ParameterMapDescriptorGUI::changed() {
    if (m_pSubPanel)
        m_value = m_pSubPanel->rootMap();
    else if (OrvaneParamsWindow* dialog = getSubDlg())
        m_value = dialog->getParameters();
    else
        m_value = m_parameters;
    // A dialog's panel keeps only the described binds: the map's own name comes back here, so
    // that the owner still finds the alternative that describes it.
    const std::string name = ci::textOf(m_descriptor, ci::kDescriptorName);
    if (!name.empty())
        boost::any_cast<any_map&>(m_value)[ci::kDescriptorName] = name;
    ParamDescriptorGUI::changed();
}

void ParameterMapDescriptorGUI::updateSubDlg() {
    // The pointer form of the cast gives null instead of throwing, so a value that is not a map,
    // such as one never set, opens as an empty map.
    const any_map* heldMap = boost::any_cast<any_map>(&m_value);
    const any_map held = heldMap ? *heldMap : any_map();
    if (OrvaneParamsWindow* dialog = getSubDlg()) {
        if (readOnly(m_descriptor))
            return;
        // Equal contents leave the dialog untouched; it is refilled only when the held map
        // differs.
        if (!ci::equal(boost::any(held), boost::any(dialog->getParameters()), m_descriptor))
            dialog->setParameters(held);
        return;
    }
    std::vector<any_map> storage;
    const std::vector<any_map> sub = *getSubDescriptors(m_descriptor, storage);
    const ParamDescriptorGUIStyle style = centredStyle(m_descriptor, m_style);
    bool scrolled = false;
    ci::get_param<bool>("scrolled", m_descriptor, scrolled);
    const long windowStyle = wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU |
                             wxMAXIMIZE_BOX | wxRESIZE_BORDER;
    OrvaneParamsPanel* parentPanel = dynamic_cast<OrvaneParamsPanel*>(m_pParentWindow);
    boost::shared_ptr<OrvaneGraphicLayout> layout =
        parentPanel ? parentPanel->getGraphicLayout() : boost::shared_ptr<OrvaneGraphicLayout>();
    // Two views of one object are kept: `window` as a wxDialog for title and size, m_pSubDlg for
    // the parameters. The two dialog classes are set up alike from here on.
    wxDialog* window = nullptr;
    if (scrolled) {
        OrvaneParamsScrolledDlg* dialog =
            new OrvaneParamsScrolledDlg(m_pParentWindow, sub, held, windowStyle, style,
                                        m_resourcesPath, m_pUnitsManager, layout, m_buttonCallback);
        m_pSubDlg = dialog;
        window = dialog;
    } else {
        OrvaneParamsDlg* dialog =
            new OrvaneParamsDlg(m_pParentWindow, sub, held, windowStyle, style, m_resourcesPath,
                                m_pUnitsManager, layout, m_buttonCallback);
        m_pSubDlg = dialog;
        window = dialog;
    }
    // Without this, getSubDlg would return null and changed would report the old m_parameters
    // instead of the dialog's edits.
    m_subDlgWindow = window;
    // Edits reach the owner while the dialog is still open, which is why OnEdit has to undo them
    // on cancel.
    m_pSubDlg->setParamsChangedCallback([this]() { changed(); });
    std::wstring title;
    if (!ci::get_param("type_name", m_descriptor, title))
        ci::get_param("name", m_descriptor, title);
    window->SetTitle(title);
    const wxSize size = getDescriptorSize(m_descriptor);
    // The -1 coordinates leave the position as it is; OnEdit places the dialog.
    window->SetSize(-1, -1, size.x, size.y, wxSIZE_AUTO);
}

// Queues a click instead of calling OnEdit, so the dialog opens on a later event-loop pass, and a
// button connected to the owning panel's tree works too. QueueEvent takes ownership of the event.
void ParameterMapDescriptorGUI::showSubDlg() {
    if (!m_pEditButton)
        return;
    wxCommandEvent* event = new wxCommandEvent(wxEVT_BUTTON, 0);
    event->SetEventObject(m_pEditButton);
    m_pEditButton->GetEventHandler()->QueueEvent(event);
}

void ParameterMapDescriptorGUI::OnEdit(wxCommandEvent& event) {
    event.Skip();
    // Must come first: it creates the dialog if needed and loads the held map, which the snapshot
    // below relies on.
    updateSubDlg();
    wxDialog* dialog = dynamic_cast<wxDialog*>(m_subDlgWindow.get());
    if (!dialog)
        return;
    if (m_pEditButton) {
        // To the right of the button, its bottom level with the button's, never above the
        // screen's top.
        const wxRect button = m_pEditButton->GetScreenRect();
        const int screenHeight = wxDisplay(m_pEditButton).GetGeometry().GetHeight();
        const int height = dialog->GetSize().y;
        // A button whose bottom is at 600 puts a dialog 400 high at y = 200. With the bottom at
        // 300 the result would be -100, so it is raised to 0.
        const int y = std::max(0, std::min(button.y + button.height, screenHeight) - height);
        dialog->Move(button.x + button.width, y);
    }
    // Taken before the dialog is shown, as the state to return to on cancel.
    const any_map saved = m_pSubDlg->getParameters();
    // A read-only dialog is modeless and there is nothing to take back, so control returns at
    // once; closeChildWindows hides it later.
    if (readOnly(m_descriptor)) {
        dialog->Show(true);
        return;
    }
    if (dialog->ShowModal() == wxID_OK) {
        changed();
    } else if (!ci::equal(boost::any(saved), boost::any(m_pSubDlg->getParameters()),
                          m_descriptor)) {
        // Edits passed on while the dialog was open are taken back in the owner too.
        m_pSubDlg->setParameters(saved);
        // Runs after the old map is back in the dialog, because changed reads the map from there.
        // A cancel without edits reports nothing.
        changed();
    }
    m_pSubDlg->closeChildWindows();
}

}  // namespace OrvaneWidgets
