/*
 * Builds a panel's parameter controls in one pass over groups of descriptors, where a group holds
 * the alternatives for one value and one of them is active. For a group, the static factory picks
 * an editor from the type keyword, placeOf decides between the panel's grid and a notebook page,
 * groupChoice puts a type choice above it if needed, and the editor then creates its controls
 * there. When the user switches a type choice, createGUI either rebuilds just the notebook page
 * holding that choice or rebuilds the grid around the surviving choices. The maps between groups,
 * choice windows, choice controls and pages are shared by these paths and have to be updated
 * together, since a later build uses them to tell which windows to keep.
 */
#include "controls_creator.h"

#include <wx/aui/auibook.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <ci/descriptors.h>
#include <ci/param.h>
#include <controls/graphic_layout.h>

#include "panels/basic_descriptor_guis.h"
#include "panels/params_panel.h"
#include "panels/string_descriptor_gui.h"

#include "choice_control.h"
#include "color_descriptor_guis.h"
#include "file_descriptor_gui.h"
#include "grid_descriptor_gui.h"
#include "layout_helpers.h"
#include "multi_map_descriptor_gui.h"
#include "numeric_descriptor_gui.h"
#include "parameter_map_descriptor_gui.h"
#include "parameter_vector_descriptor_gui.h"
#include "plot_descriptor_gui.h"
#include "string_list_descriptor_gui.h"
#include "vector_descriptor_gui.h"

namespace OrvaneWidgets {

namespace {

bool isMapType(const std::string& type) { return ci::parameterIsMapType(type); }

}  // namespace

// The parent and sizer are kept as plain pointers and must outlive this object, while the style is
// copied, so later changes to the caller's style have no effect here. The graphic layout starts
// empty; it has to be set before a build for the notebook, its pages and the type choices to
// receive it.
ControlsCreator::ControlsCreator(wxWindow* parent, wxGridBagSizer* sizer,
                                 const ParamDescriptorGUIStyle& style,
                                 ChangedCallback changedCallback, ButtonCallback buttonCallback,
                                 boost::shared_ptr<ci::UnitsManager> unitsManager,
                                 const wxString& resourcesPath)
    : m_pParent(parent),
      m_pSizer(sizer),
      m_style(style),
      m_pSubPanelsNotebook(nullptr),
      m_changedCallback(changedCallback),
      m_buttonCallback(buttonCallback),
      m_pUnitsManager(unitsManager),
      m_resourcesPath(resourcesPath) {}

// Unlike the static overload, this one also calls init with this creator, so code that calls the
// static overload directly gets an editor that has not been initialised.
ParamDescriptorGUIPtr ControlsCreator::createParamDescriptorGUI(const any_map& descriptor,
                                                                int alternatives) {
    ParamDescriptorGUIPtr gui = createParamDescriptorGUI(
        {descriptor, m_changedCallback, m_buttonCallback, m_pUnitsManager, alternatives},
        m_resourcesPath);
    if (gui)
        gui->init(this);
    return gui;
}

ParamDescriptorGUIPtr ControlsCreator::createParamDescriptorGUI(const ParamDescriptorGUIArgs& args,
                                                                const wxString& resourcesPath) {
    // A null result and the base editor mean different things to addGroup: a null editor leaves no
    // entry in m_guis and takes no grid row, while the base editor of an unknown keyword is
    // registered under its bind like any other.
    const std::string type = ci::textOf(args.descriptor, "type");
    ParamDescriptorGUIPtr gui;
    if (type == "string") {
        gui.reset(new StringDescriptorGUI(args, false));
    } else if (type == "irregular_spectrum") {
        // no editor for this type
    } else if (type == "bool") {
        gui.reset(new BoolDescriptorGUI(args));
    } else if (type == "choice") {
        gui.reset(new ChoiceDescriptorGUI(args));
    } else if (type == "separator") {
        gui.reset(new SeparatorDescriptorGUI(args));
    } else if (type == "string_list") {
        gui.reset(new StringListDescriptorGUI(args, resourcesPath));
    } else if (type == "parameter_map") {
        gui.reset(new ParameterMapDescriptorGUI(args, resourcesPath));
    } else if (type == "parameter_vector") {
        gui.reset(new ParameterVectorDescriptorGUI(args, resourcesPath));
    } else if (type == "multi_map") {
        gui.reset(new MultiMapDescriptorGUI(args, resourcesPath));
    } else if (type == "plot") {
        gui.reset(new PlotDescriptorGUI(args, false));
    } else if (type == "grid") {
        gui.reset(new GridDescriptorGUI(args));
    } else if (type == "float") {
        gui.reset(new FloatDescriptorGUI(args, false));
    } else if (type == "double") {
        gui.reset(new DoubleDescriptorGUI(args, false));
    } else if (type == "int") {
        gui.reset(new IntDescriptorGUI(args, false));
    } else if (type == "point2" || type == "vec2") {
        gui.reset(new FloatVec2DescriptorGUI(args));
    } else if (type == "vec3") {
        gui.reset(new FloatVec3DescriptorGUI(args));
    } else if (type == "file") {
        gui.reset(new FileDescriptorGUI(args));
    } else if (type == "color") {
        gui.reset(new ColorDescriptorGUI(args));
    } else if (type == "gained_color") {
        gui.reset(new GainedColorDescriptorGUI(args));
    } else if (type == "blackbody") {
        gui.reset(new BlackbodyDescriptorGUI(args));
    } else {
        // An unknown keyword gets the base editor, which shows nothing and passes its value
        // through.
        gui.reset(new ParamDescriptorGUI(args));
    }
    return gui;
}

// The descriptor's own style wins over the panel's mode: with mode 1, "popup" gives 2, while a
// descriptor with no style or an unrecognised word keeps 1.
int ControlsCreator::getSubPanelsModeStyle(const any_map& descriptor, int mode) {
    const std::string style = ci::textOf(descriptor, "parameter_map_style");
    if (style == "in_place")
        return 0;
    if (style == "tabbed")
        return 1;
    if (style == "popup")
        return 2;
    return mode;
}

// False comes back only for a "parameter_map" without a name. A "multi_map" without one falls
// through to its type keyword and still gets an item.
bool ControlsCreator::getChoiceValue(const any_map& descriptor, std::string& value) {
    const std::string type = ci::textOf(descriptor, "type");
    if (type == "parameter_map")
        return ci::get_param(ci::kDescriptorName, descriptor, value);
    // A "multi_map" alternative is named like a "parameter_map" one when it carries a name of
    // its own: the panel finds map alternatives by that name.
    if (type == "multi_map" && ci::get_param(ci::kDescriptorName, descriptor, value))
        return true;
    value = type;
    return true;
}

void ControlsCreator::getChoicesStrings(const std::vector<any_map>& descriptors,
                                        const std::vector<int>& group, wxArrayString& values,
                                        wxArrayString& labels, bool& needChoice, bool& allMaps) {
    // The flags are worked out before unnamed maps are skipped, so a map that gets no item can
    // still ask for a choice and still counts towards allMaps. A "multi_map" clears allMaps,
    // because only "parameter_map" is accepted, and an empty group gives false.
    needChoice = false;
    allMaps = !group.empty();
    for (int index : group) {
        const any_map& d = descriptors[index];
        const std::string type = ci::textOf(d, "type");
        bool need = false;
        if (ci::get_param<bool>("__need_type_choice__", d, need) && need)
            needChoice = true;
        if (type != "parameter_map")
            allMaps = false;
        std::string value;
        if (!getChoiceValue(d, value))
            continue;
        std::wstring label;
        // An explicit "type_name" is used as the label; without one, the type keyword is turned
        // into its display form in place, in a copy, so the keyword itself is left unchanged.
        if (!ci::get_param("type_name", d, label)) {
            std::string shown = type;
            ci::getParametersDisplayTypeName(shown);
            label = wxString::FromUTF8(shown).ToStdWstring();
        }
        // Value and label are added as a pair, so index i means the same alternative in both
        // arrays; addDescriptorChoices relies on this when it attaches values to items by index.
        values.Add(wxString::FromUTF8(value));
        labels.Add(label);
    }
}

std::shared_ptr<ChoiceControl> ControlsCreator::addDescriptorChoices(
    const wxArrayString& values, const wxArrayString& labels, int row, wxWindow* page,
    bool needChoice, bool allMaps) {
    // One value leaves nothing to choose, so a control is made for it only when a descriptor set
    // "__need_type_choice__". The count is of named alternatives: a group of three with two
    // unnamed maps has one value and gets no choice by default.
    if (values.size() < 2 && !needChoice)
        return nullptr;
    // The control is created above the visible area and stays there until a sizer positions it.
    std::shared_ptr<ChoiceControl> choice =
        ChoiceControl::create(page ? page : m_pParent, wxNewId(), wxPoint(0, -100),
                              wxDefaultSize, labels, m_pGraphicLayout);
    for (size_t i = 0; i < values.size(); ++i) {
        // The item keeps only a raw pointer to its string, so m_choiceClientStrings must own the
        // string for as long as the control can be used. Holding shared pointers means the strings
        // stay put when the vector grows. They are released in a full build, after the windows are
        // destroyed.
        boost::shared_ptr<wxString> s(new wxString(values[i]));
        m_choiceClientStrings.push_back(s);
        choice->setClientData(static_cast<unsigned int>(i), s.get());
    }
    addDescriptorChoice(choice->getWindow(), row, page, allMaps);
    return choice;
}

void ControlsCreator::addDescriptorChoice(wxWindow* choice, int row, wxWindow* page, bool allMaps) {
    // On a page, row and allMaps play no part: inserting at index 0 puts the choice above whatever
    // the page's sizer already holds.
    if (page) {
        page->GetSizer()->Insert(0, choice, 0, wxEXPAND | wxALL, m_style.m_controlsBorder);
        page->Layout();
        return;
    }
    // A choice among maps only spans all four columns from column 0; any other choice takes column
    // 1 alone and leaves column 0 free beside it.
    if (allMaps)
        addToGrid(m_pSizer, choice, wxGBPosition(row, 0), wxGBSpan(1, 4),
                  wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, m_style.m_controlsBorder);
    else
        addToGrid(m_pSizer, choice, wxGBPosition(row, 1), wxGBSpan(1, 1),
                  wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, m_style.m_controlsBorder);
}

wxWindow* ControlsCreator::createSubPanelsNotebookPage(int row, int col, const any_map& descriptor) {
    // One notebook serves all tabbed maps of a build, so row and col matter only for the first
    // one. The new page is returned without being added to the notebook; addSubPanelsNotebookPage
    // does that once the content exists.
    if (!m_pSubPanelsNotebook) {
        long style = wxCLIP_CHILDREN | wxAUI_NB_SCROLL_BUTTONS;
        if (m_style.m_bFixedWidthTabs)
            style |= wxAUI_NB_TAB_FIXED_WIDTH;
        m_pSubPanelsNotebook =
            new wxAuiNotebook(m_pParent, -1, wxDefaultPosition, wxDefaultSize, style);
        if (OrvaneParamsPanel* panel = dynamic_cast<OrvaneParamsPanel*>(m_pParent))
            panel->connectSubPanelsNotebook(m_pSubPanelsNotebook);
        if (m_pGraphicLayout)
            m_pGraphicLayout->initControl(m_pSubPanelsNotebook);
        addToGrid(m_pSizer, m_pSubPanelsNotebook, wxGBPosition(row, col), wxGBSpan(1, 4),
                  wxEXPAND | wxALL, m_style.m_notebookBorder);
    }
    bool scrolled = false;
    ci::get_param<bool>("scrolled", descriptor, scrolled);
    wxWindow* page;
    if (scrolled)
        page = new wxScrolledWindow(m_pSubPanelsNotebook, -1, wxDefaultPosition, wxDefaultSize,
                                    wxVSCROLL | wxHSCROLL | wxCLIP_CHILDREN | wxTAB_TRAVERSAL,
                                    "panel");
    else
        page = new wxPanel(m_pSubPanelsNotebook, -1, wxDefaultPosition, wxDefaultSize,
                           wxCLIP_CHILDREN | wxTAB_TRAVERSAL, "panel");
    if (m_pGraphicLayout)
        m_pGraphicLayout->initControl(page);
    // The page needs its sizer at once, because addDescriptorChoice and createOnPage fetch it with
    // GetSizer and use it without a null check.
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    return page;
}

void ControlsCreator::addSubPanelsNotebookPage(const any_map& descriptor, wxWindow* page) {
    std::wstring text;
    ci::get_param("name", descriptor, text);
    OrvaneParamsPanel* panel = dynamic_cast<OrvaneParamsPanel*>(m_pParent);
    // The lock covers both the new page and its bind, so when the panel is unlocked, entry i of
    // m_subPanelsBinds belongs to page i again.
    if (panel)
        panel->lockSubPanelPages(true);
    m_pSubPanelsNotebook->AddPage(page, text, false, wxBitmapBundle());
    m_subPanelsBinds.push_back(ci::textOf(descriptor, "bind"));
    if (panel)
        panel->lockSubPanelPages(false);
}

void ControlsCreator::forgetPageChoices() {
    // Only the bookkeeping goes here; the windows are destroyed later together with the notebook.
    // Dropping the group entry is what makes groupChoice create a new choice instead of returning
    // a pointer to a destroyed window.
    for (const auto& entry : m_choicePages) {
        wxWindow* choice = entry.first;
        std::map<wxWindow*, int>::iterator g = m_choiceGroups.find(choice);
        if (g != m_choiceGroups.end()) {
            m_groupChoices.erase(g->second);
            m_choiceGroups.erase(g);
        }
        m_typeChoiceCtrls.erase(choice);
    }
    m_choicePages.clear();
}

void ControlsCreator::selectActiveChoice(ChoiceControl& choice,
                                         const std::vector<any_map>& descriptors,
                                         const std::vector<int>& group, int active) {
    // The item of the active alternative is found by its position in the group, so that two
    // alternatives of one type keyword stay apart; alternatives without an item (a map without
    // a name) are not counted, so that the positions of the items after them stay right.
    int selection = -1, item = 0;
    // For example, with group {4, 7, 9}, where 4 is an unnamed map and 9 is active, 4 is skipped,
    // 7 is item 0 and 9 becomes item 1, although it is third in the group.
    for (int index : group) {
        std::string value;
        if (!getChoiceValue(descriptors[index], value))
            continue;
        if (index == active) {
            selection = item;
            break;
        }
        ++item;
    }
    // An active alternative without an item, or a position past the control's count, leaves
    // nothing selected.
    choice.setSelection(selection < static_cast<int>(choice.getCount()) ? selection : -1);
}

// The control stays owned by m_typeChoiceCtrls, so the returned pointer is good only until a build
// drops that entry.
ChoiceControl* ControlsCreator::getTypeChoiceControl(wxWindow* choice) const {
    std::map<wxWindow*, std::shared_ptr<ChoiceControl>>::const_iterator it =
        m_typeChoiceCtrls.find(choice);
    return it != m_typeChoiceCtrls.end() ? it->second.get() : nullptr;
}

const std::map<std::string, ParamDescriptorGUIPtr>& ControlsCreator::createGUI(
    const std::vector<any_map>& descriptors, const std::vector<std::vector<int>>& groups,
    const std::vector<int>& active, TypeChoiceTable& typeChoices, wxWindow* keepWindow) {
    // The request holds references to the arguments and must not be kept beyond this call.
    const Request request{descriptors, groups, active, typeChoices};
    // A choice listed in m_choicePages sits on a notebook page, and only that page is rebuilt. Any
    // other non-null window leads to a partial grid build, and null to a full one. The returned
    // map is the member itself, so the next build changes what the caller sees through it.
    std::map<wxWindow*, wxWindow*>::iterator onPage =
        keepWindow ? m_choicePages.find(keepWindow) : m_choicePages.end();
    if (onPage != m_choicePages.end())
        rebuildChoicePage(request, onPage->second, keepWindow);
    else
        buildGrid(request, keepWindow != nullptr);
    return m_guis;
}

void ControlsCreator::clearKeepingTypeChoices(wxSizer* sizer) {
    // Only type choices that are direct items of the sizer survive; a nested sizer loses all its
    // windows. Clear(false) then removes the items without destroying the kept windows, which
    // belong to no sizer until addDescriptorChoice puts them back.
    for (wxSizerItem* item : sizer->GetChildren())
        if (!(item->IsWindow() && m_typeChoiceCtrls.count(item->GetWindow())))
            item->DeleteWindows();
    sizer->Clear(false);
}

void ControlsCreator::rebuildChoicePage(const Request& request, wxWindow* page,
                                        wxWindow* choice) {
    // The choice was just detached along with the old content, so it has to go back in before the
    // new editor is created below it.
    clearKeepingTypeChoices(page->GetSizer());
    addDescriptorChoice(choice, 0, page, false);
    std::map<wxWindow*, int>::iterator g = m_choiceGroups.find(choice);
    const int group = g != m_choiceGroups.end() ? g->second : 0;
    if (group < 0 || group >= static_cast<int>(request.active.size()))
        return;
    const any_map& d = request.descriptors[request.active[group]];
    ParamDescriptorGUIStyle style = m_style;
    style.m_flow = 0;
    style.m_subPanelsMode = getSubPanelsModeStyle(d, m_style.m_subPanelsMode);
    ParamDescriptorGUIPtr gui =
        createParamDescriptorGUI(d, request.groups[group].size() >= 2 ? 1 : -1);
    if (gui) {
        createOnPage(*gui, page, d, style);
        // Here m_guis is not cleared: the editors of other groups stay, and an entry is replaced
        // only if the new descriptor has the same bind. keepOtherTypeChoices depends on those
        // remaining entries.
        m_guis[ci::textOf(d, "bind")] = gui;
        request.typeChoices[choice->GetId()] = std::make_pair(gui, choice);
    }
    keepOtherTypeChoices(request, choice);
}

void ControlsCreator::keepOtherTypeChoices(const Request& request, wxWindow* rebuilt) {
    // The panel listens again to the choices in its table only: every other choice, which a
    // page rebuild leaves as it is, goes back in with its group's editor.
    for (const auto& entry : m_groupChoices) {
        // The rebuilt choice is skipped because it has already been entered with its new editor,
        // and a group index outside the active list has no descriptor to look up.
        if (entry.second == rebuilt || entry.first < 0 ||
            entry.first >= static_cast<int>(request.active.size()))
            continue;
        const std::map<std::string, ParamDescriptorGUIPtr>::const_iterator kept =
            m_guis.find(ci::textOf(request.descriptors[request.active[entry.first]], "bind"));
        if (kept != m_guis.end())
            request.typeChoices[entry.second->GetId()] = std::make_pair(kept->second, entry.second);
    }
}

void ControlsCreator::createOnPage(ParamDescriptorGUI& gui, wxWindow* page, const any_map& d,
                                   const ParamDescriptorGUIStyle& style) {
    // A tabbed nested map fills the page's own sizer; any other editor is a child of the page
    // too and so needs a grid there, below the choice (the panel's grid holds the notebook, not
    // the page's content).
    if (isMapType(ci::textOf(d, "type")) && style.m_subPanelsMode == 1) {
        gui.createGUI(page, m_pSizer, style, 1, 0);
    } else {
        // Column 0 takes the spare width when the page grows. The editor starts at row 0 of this
        // grid, whereas a tabbed map starts at row 1, because the grid itself already lies below
        // the choice in the page's sizer.
        wxGridBagSizer* grid = new wxGridBagSizer(0, 0);
        grid->AddGrowableCol(0);
        grid->SetFlexibleDirection(wxBOTH);
        grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_NONE);
        page->GetSizer()->Add(grid, 0, wxEXPAND, 0);
        gui.createGUI(page, grid, style, 0, 0);
        // No child panel takes the page to its new size in the panel's layout pass, which
        // sizes the notebook from its pages.
        page->GetSizer()->Fit(page);
    }
    page->Layout();
}

void ControlsCreator::buildGrid(const Request& request, bool partial) {
    // The selected page is read before clearGrid, which drops the notebook pointer. It is restored
    // by index, and only if the new notebook still has that many pages: page 2 is not reselected
    // when just two pages remain.
    const int selectedPage = m_pSubPanelsNotebook ? m_pSubPanelsNotebook->GetSelection() : -1;
    clearGrid(partial);
    int row = 0, col = 0;
    for (size_t g = 0; g < request.groups.size() && g < request.active.size(); ++g)
        addGroup(request, g, partial, row, col);
    if (m_pSubPanelsNotebook && selectedPage != -1 &&
        selectedPage < static_cast<int>(m_pSubPanelsNotebook->GetPageCount()))
        m_pSubPanelsNotebook->SetSelection(selectedPage);
}

void ControlsCreator::clearGrid(bool partial) {
    if (partial) {
        // The type choices on notebook pages are destroyed with the notebook below; their
        // groups get new ones, as in a full build.
        forgetPageChoices();
    }
    m_pSubPanelsNotebook = nullptr;
    m_subPanelsBinds.clear();
    // A full build destroys the windows first and then empties every map that points to them. A
    // partial build keeps the maps for choices in the grid, so groupChoice can find them again by
    // group index; this requires the groups to come in the same order as before.
    if (!partial) {
        m_pSizer->Clear(true);
        m_groupChoices.clear();
        m_choiceGroups.clear();
        m_typeChoiceCtrls.clear();
        m_choicePages.clear();
        m_choiceClientStrings.clear();
    } else {
        clearKeepingTypeChoices(m_pSizer);
    }
    m_guis.clear();
}

void ControlsCreator::addGroup(const Request& request, size_t g, bool partial, int& row,
                               int& col) {
    // The order matters: placeOf may create the page that the choice and editor use as their
    // parent, the choice moves row down before the editor is placed, and the page joins the
    // notebook only when its content is complete.
    const any_map& d = request.descriptors[request.active[g]];
    ParamDescriptorGUIPtr gui =
        createParamDescriptorGUI(d, request.groups[g].size() >= 2 ? 1 : -1);
    if (!gui)
        return;
    m_guis[ci::textOf(d, "bind")] = gui;
    GroupPlace place = placeOf(d, row, col);
    if (wxWindow* choice = groupChoice(request, g, partial, place.page, row)) {
        request.typeChoices[choice->GetId()] = std::make_pair(gui, choice);
        ++row;
    }
    if (place.visible)
        gui->createGUI(place.page ? place.page : m_pParent, m_pSizer, place.style, row, col);
    if (place.page)
        addSubPanelsNotebookPage(d, place.page);
    // Advancing follows the panel's own flow, not the editor's style, where placeOf sets the flow
    // to 0. If a notebook was made at row 3 and row is still 3 after the editor's rows are added,
    // it becomes 4, so the next group does not land on the notebook's cells.
    if (m_style.m_flow == 0)
        row += gui->getUsedRows();
    else if (m_style.m_flow == 1)
        col += gui->getUsedCols();
    // The notebook holds a grid row of its own: what follows goes below it.
    if (m_style.m_flow == 0 && place.notebookRow >= 0 && row <= place.notebookRow)
        row = place.notebookRow + 1;
}

ControlsCreator::GroupPlace ControlsCreator::placeOf(const any_map& d, int row, int col) {
    GroupPlace place{m_style, true, nullptr, -1};
    place.style.m_flow = 0;
    ci::get_param<bool>("visible", d, place.visible);
    if (!isMapType(ci::textOf(d, "type")))
        return place;
    // A map with no sub-definitions has nothing to show, so it is hidden and gets no notebook
    // page, even in tabbed mode.
    if (ci::getParameterSubDefinitions(d).empty()) {
        place.visible = false;
    } else if (place.visible) {
        place.style.m_subPanelsMode = getSubPanelsModeStyle(d, place.style.m_subPanelsMode);
        if (ci::textOf(d, "control_type") == "tree")
            place.style.m_treeMode = 1;
        // The row is noted before the page is created, since creating it also makes the notebook.
        // Only the group that brings the notebook into being gets a notebookRow; later tabbed
        // groups keep -1.
        if (place.style.m_subPanelsMode == 1) {
            if (!m_pSubPanelsNotebook)
                place.notebookRow = row;
            place.page = createSubPanelsNotebookPage(row, col, d);
        }
    }
    return place;
}

wxWindow* ControlsCreator::groupChoice(const Request& request, size_t g, bool partial,
                                       wxWindow* page, int row) {
    wxArrayString values, labels;
    bool needChoice = false, allMaps = false;
    getChoicesStrings(request.descriptors, request.groups[g], values, labels, needChoice,
                      allMaps);
    // A kept choice is put back as it is, with its items and the user's selection untouched. In a
    // full build the lookup is skipped and a new choice is made if the group needs one.
    std::map<int, wxWindow*>::iterator kept =
        partial ? m_groupChoices.find(static_cast<int>(g)) : m_groupChoices.end();
    if (kept != m_groupChoices.end()) {
        addDescriptorChoice(kept->second, row, page, allMaps);
        return kept->second;
    }
    std::shared_ptr<ChoiceControl> made =
        addDescriptorChoices(values, labels, row, page, needChoice, allMaps);
    if (!made)
        return nullptr;
    wxWindow* choice = made->getWindow();
    // Both directions are recorded, because rebuildChoicePage goes from window to group while
    // partial builds go from group to window. The entry in m_typeChoiceCtrls keeps the control
    // alive and protects its window in clearKeepingTypeChoices; the one in m_choicePages sends
    // later changes of this choice to the page rebuild.
    m_groupChoices[static_cast<int>(g)] = choice;
    m_choiceGroups[choice] = static_cast<int>(g);
    m_typeChoiceCtrls[choice] = made;
    if (page)
        m_choicePages[choice] = page;
    selectActiveChoice(*made, request.descriptors, request.groups[g], request.active[g]);
    return choice;
}

}  // namespace OrvaneWidgets
