/*
 * Builds a form of editors from a list of descriptor maps and keeps their values in nested maps.
 * m_parameterMapStack holds the whole set first, then one map for each nested level along
 * m_bindPath, and synchronizeParameterMapStack folds the deeper ones back into the root. Loading
 * runs from the descriptors through createGUI to the editors, whose completed values are stored;
 * an edit runs back through parameterChanged to the owner's callback. Linked panels form a tree
 * that is laid out from its topmost panel, and m_bBusy in an ancestor holds that layout back until
 * its own load is done. Paths of binds are followed one step at a time, through child panels and
 * dialogs.
 */
#include "panels/params_panel.h"

#include <algorithm>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>
#include <wx/wupdlock.h>

#include <ci/descriptors.h>
#include <ci/param.h>

#include "panels/params_dlg.h"

#include "choice_control.h"
#include "controls_creator.h"
#include "frozen_while_loading.h"
#include "parameter_map_descriptor_gui.h"
#include "params_panel_event.h"

namespace OrvaneWidgets {

namespace {

// Narrow and wide text both suit a "string" parameter, so a difference in width alone causes no
// rebuild.
bool isText(const boost::any& v) {
    return boost::any_cast<std::string>(&v) || boost::any_cast<std::wstring>(&v);
}

}  // namespace

// Gives the empty postfix and, when enabled, one numbered postfix per map entry: a map of two
// entries gives "", " 1" and " 2".
void generateMultimapPostfixes(const any_map& map, bool enabled,
                               std::vector<std::string>& postfixes) {
    postfixes.assign(1, std::string());
    if (!enabled)
        return;
    for (size_t i = 1; i <= map.size(); ++i)
        postfixes.push_back(" " + std::to_string(i));
}

// The stack starts with one empty map and resetParameterMapStack never goes below that, so
// parameterChanged can use its front() without a test.
OrvaneParamsPanel::OrvaneParamsPanel(wxWindow* parent, int id, const wxPoint& pos,
                                     const wxSize& size, long style, long flags, int flow,
                                     int subPanelMode, int controlBorder, int notebookBorder,
                                     const wxString& name, const ParamDescriptorGUIStyle& guiStyle,
                                     ButtonCallback buttonCallback)
    : wxPanel(parent, id, pos, size, style, name),
      m_parameterMapStack(1),
      m_mainSizer(nullptr),
      m_rowSizer(nullptr),
      m_gridSizer(nullptr),
      m_pParentParamsPanel(nullptr),
      m_pTreeCtrl(nullptr),
      m_bSelectingTreePath(false),
      m_buttonCallback(buttonCallback),
      m_bNotifyChanges(true),
      m_style(guiStyle),
      m_flags(flags),
      m_bNeedsLayout(false),
      m_bDeferLayout(false),
      m_bBusy(false),
      m_bLockSubPanelPages(false) {
    // The separate arguments win over the same fields of guiStyle. In flags, 1 is horizontal
    // centring, 2 vertical centring, 4 fixed-width tabs and 8 an empty map on type choice, so 5
    // means horizontal centring with fixed-width tabs.
    m_style.m_flow = flow;
    m_style.m_subPanelsMode = subPanelMode;
    m_style.m_controlsBorder = controlBorder;
    m_style.m_notebookBorder = notebookBorder;
    m_style.m_bCenterHorizontal = (flags & 1) != 0;
    m_style.m_bCenterVertical = (flags & 2) != 0;
    m_style.m_bFixedWidthTabs = (flags & 4) != 0;
    m_style.m_bEmptyMapOnTypeChoice = (flags & 8) != 0;

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_rowSizer = new wxBoxSizer(wxHORIZONTAL);
    // Tree mode: the tree of nested maps goes first in the row.
    if (m_style.m_treeMode == 1) {
        m_pTreeCtrl = new wxTreeCtrl(this, -1, wxDefaultPosition, wxDefaultSize,
                                     wxTR_DEFAULT_STYLE, wxDefaultValidator, "treeCtrl");
        m_pTreeCtrl->SetMinSize(wxSize(180, 200));
        m_pTreeCtrl->Bind(wxEVT_TREE_SEL_CHANGED, &OrvaneParamsPanel::OnTreeSelChanged, this);
        m_rowSizer->Add(m_pTreeCtrl, 0, wxEXPAND | wxALL, m_style.m_controlsBorder);
    }
    // Equal stretch spacers on both sides centre the grid, which then gets proportion 0; without
    // centring it takes the whole width with proportion 1.
    if (m_style.m_bCenterHorizontal)
        m_rowSizer->AddStretchSpacer(1);
    m_gridSizer = new wxGridBagSizer(0, 0);
    m_gridSizer->AddGrowableCol(0);
    m_gridSizer->SetFlexibleDirection(wxBOTH);
    m_gridSizer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_NONE);
    m_rowSizer->Add(m_gridSizer, m_style.m_bCenterHorizontal ? 0 : 1, wxEXPAND, 0);
    if (m_style.m_bCenterHorizontal)
        m_rowSizer->AddStretchSpacer(1);
    m_mainSizer->Add(m_rowSizer, 0, wxEXPAND, 0);
    SetSizer(m_mainSizer, true);
    Layout();
    m_mainSizer->Fit(this);

    // Needs the grid sizer and the final style, so it is made last. The units manager has not been
    // set yet at this point; its setter passes it on later.
    m_controlsCreator.reset(new ControlsCreator(
        this, m_gridSizer, m_style,
        [this](const std::string& bind) { parameterChanged(bind); }, m_buttonCallback,
        m_unitsManager, m_resourcesPath));
    Bind(ORVANE_PARAMS_PANEL_EVT, &OrvaneParamsPanel::OnOrvaneParamsPanelEvent, this);
}

OrvaneParamsPanel::~OrvaneParamsPanel() {
    if (m_pTreeCtrl)
        m_pTreeCtrl->Unbind(wxEVT_TREE_SEL_CHANGED, &OrvaneParamsPanel::OnTreeSelChanged, this);
}

// Gives a null pointer for an unknown bind, so callers have to test the result.
ParamDescriptorGUIPtr OrvaneParamsPanel::guiOf(const std::string& bind) const {
    std::map<std::string, ParamDescriptorGUIPtr>::const_iterator it = m_guis.find(bind);
    return it != m_guis.end() ? it->second : ParamDescriptorGUIPtr();
}

// Replaces the form and its values. m_bBusy stops child panels from laying out the tree while they
// are being filled; this panel's own layoutStep looks only at its ancestors' flags, so it still
// works with the flag set.
void OrvaneParamsPanel::setDescriptors(const std::vector<any_map>& descriptors,
                                       const any_map& parameters) {
    const FrozenWhileLoading frozen(this, true);
    m_bBusy = true;
    setDescriptorsInternal(descriptors, parameters);
    // A copy, because setParametersInternal writes to topMap while it reads its argument.
    const any_map top = topMap();
    setParametersInternal(top, false);
    layoutStep();
    m_bBusy = false;
}

void OrvaneParamsPanel::setDescriptorsInternal(const std::vector<any_map>& descriptors,
                                               const any_map& parameters) {
    // Copies first: either argument may be one of this panel's own members.
    const any_map values = parameters;
    if (&descriptors != &m_descriptors)
        m_descriptors = descriptors;
    resetParameterMapStack();
    // selectiveCopy drops keys that no descriptor names. With default descriptors such keys must
    // survive, since generateDescriptorsFromDefault makes new descriptors from them.
    if (m_defaultDescriptors.empty())
        selectiveCopy(values, m_parameterMapStack.front(), ci::ParameterMapVector(m_descriptors),
                      false);
    else
        m_parameterMapStack.front() = values;
    generateTree();
    const any_map top = topMap();
    createGUI(m_levelDescriptors, top, nullptr);
    m_bNeedsLayout = true;
}

// Takes the map by value, because clearing topMap would otherwise empty the argument when a caller
// passes the panel's own map.
void OrvaneParamsPanel::setParameters(any_map parameters) {
    m_bBusy = true;
    topMap().clear();
    setParametersInternal(parameters, true);
    layoutStep();
    m_bBusy = false;
}

// The panel shares this map with the caller and writes edits back to it in parameterChanged. A
// null pointer ends the sharing and leaves the shown values alone.
void OrvaneParamsPanel::setParameters(boost::shared_ptr<any_map> parameters) {
    m_externalParameters = parameters;
    if (parameters)
        setParameters(any_map(*parameters));
}

// Loads the values of the shown level, rebuilding the controls first when a value does not fit its
// editor or a key needs a new descriptor. Each visible editor gets its value, or an empty one if
// there is none, and what it then reports is stored, so the map holds completed values. Invisible
// parameters have their value stored as it came.
void OrvaneParamsPanel::setParametersInternal(const any_map& parameters, bool freeze) {
    const FrozenWhileLoading frozen(this, freeze);
    const any_map* level = nullptr;
    bool rebuild = needRegeneration(parameters, &level);
    any_map values = level ? *level : any_map();
    // The |= makes this call run even when a rebuild is already due; with || the new keys would
    // get no descriptors.
    rebuild |= generateDescriptorsFromDefault(values);
    if (rebuild) {
        // level may point into parameters, and the rebuild resets the stack, so both the level's
        // values and the whole map are held as copies by now.
        const any_map copy = parameters;
        setDescriptorsInternal(m_descriptors, copy);
        Layout();
    }
    // Taken after the rebuild, which resizes the stack and could leave an earlier reference
    // dangling.
    any_map& top = topMap();
    for (const auto& entry : m_guis) {
        const std::string& bind = entry.first;
        const ParamDescriptorGUIPtr& gui = entry.second;
        bool visible = true;
        ci::get_param<bool>("visible", gui->getDescriptor(), visible);
        any_map::const_iterator v = values.find(bind);
        if (visible) {
            gui->set(v != values.end() ? v->second : boost::any());
            top[bind] = gui->get();
            if (ci::textOf(gui->getDescriptor(), "type") == "grid")
                m_bNeedsLayout = true;
        } else if (v != values.end()) {
            top[bind] = v->second;
        }
    }
    // The descriptor name belongs to no editor, so the loop above does not carry it over. It tells
    // which alternative a nested map was made for.
    std::string name;
    if (ci::get_param(ci::kDescriptorName, values, name))
        top[ci::kDescriptorName] = name;
}

// Follows m_bindPath down to the shown level, then tells whether a value there needs other
// controls than the present ones. A bind missing on the way gives null level values and no
// rebuild; a value on the way that is not a map forces one.
bool OrvaneParamsPanel::needRegeneration(const any_map& parameters,
                                         const any_map** levelValues) const {
    const any_map* values = &parameters;
    for (const std::string& bind : m_bindPath) {
        any_map::const_iterator it = values->find(bind);
        if (it == values->end()) {
            values = nullptr;
            break;
        }
        const any_map* next = boost::any_cast<any_map>(&it->second);
        if (!next) {
            *levelValues = values;
            return true;
        }
        values = next;
    }
    *levelValues = values;
    if (!values)
        return false;

    // An editor built for "circle" cannot show a map named "square", so that asks for a rebuild. A
    // map without a name passes this loop, but the next one turns it down for a "parameter_map".
    for (const auto& entry : m_guis) {
        std::string descriptorName;
        if (!ci::get_param(ci::kDescriptorName, entry.second->getDescriptor(), descriptorName))
            continue;
        any_map::const_iterator it = values->find(entry.first);
        if (it == values->end() || it->second.empty())
            continue;
        const any_map* map = boost::any_cast<any_map>(&it->second);
        if (!map)
            return true;
        std::string valueName;
        if (ci::get_param(ci::kDescriptorName, *map, valueName) && valueName != descriptorName)
            return true;
    }

    for (const auto& entry : *values) {
        const std::string& key = entry.first;
        const boost::any& value = entry.second;
        if (key == ci::kDescriptorName || value.empty())
            continue;
        // A bind that has a "none" alternative is left out of the type check below.
        bool none = false;
        for (const any_map& d : m_descriptors)
            if (ci::textOf(d, "bind") == key && ci::textOf(d, "type") == "none")
                none = true;
        if (none)
            continue;
        ParamDescriptorGUIPtr gui = guiOf(key);
        if (!gui)
            continue;
        const any_map& d = gui->getDescriptor();
        const std::string type = ci::textOf(d, "type");
        bool fits = true;
        if (type == "none") {
        } else if (type == "parameter_map") {
            const any_map* map = boost::any_cast<any_map>(&value);
            std::string mine, theirs;
            // Both names must be present and equal, which is stricter than the loop above.
            fits = map && ci::get_param(ci::kDescriptorName, *map, theirs) &&
                   ci::get_param(ci::kDescriptorName, d, mine) && mine == theirs;
        } else if (type == "multi_map") {
            fits = boost::any_cast<any_map>(&value) != nullptr;
        } else if (type == "grid") {
            fits = boost::any_cast<std::vector<any_map>>(&value) ||
                   boost::any_cast<std::vector<boost::any>>(&value);
        } else if (type == "parameter_vector") {
            fits = boost::any_cast<std::vector<boost::any>>(&value) != nullptr;
        } else if (type == "string") {
            fits = isText(value);
        } else {
            // The types must match exactly: an int does not fit a default of type double. A
            // descriptor of such a type needs a "default" for its values to fit.
            any_map::const_iterator def = d.find("default");
            fits = def != d.end() && def->second.type() == value.type();
        }
        if (!fits)
            return true;
    }
    return false;
}

// Gives each key without a descriptor a copy of the first default descriptor whose "default" has
// the type of the key's value. With a template whose default is the double 0.0, the entry "gain" =
// 0.5 becomes a parameter with bind and name "gain". The result tells setParametersInternal to
// rebuild.
bool OrvaneParamsPanel::generateDescriptorsFromDefault(const any_map& values) {
    if (m_defaultDescriptors.empty())
        return false;
    bool added = false;
    for (const auto& entry : values) {
        // A key that already has a descriptor keeps it.
        bool described = false;
        for (const any_map& d : m_descriptors)
            if (ci::textOf(d, "bind") == entry.first)
                described = true;
        if (described)
            continue;
        for (const any_map& t : m_defaultDescriptors) {
            any_map::const_iterator def = t.find("default");
            if (def == t.end() || def->second.type() != entry.second.type())
                continue;
            any_map d = t;
            d["name"] = std::wstring(entry.first.begin(), entry.first.end());
            d["bind"] = entry.first;
            m_descriptors.push_back(d);
            added = true;
            break;
        }
    }
    return added;
}

// Refills target with only what the descriptors name. With prefixMatch, used inside a "multi_map",
// one descriptor takes every key that begins with its bind: "item" takes "item 1" and "item 2".
void OrvaneParamsPanel::selectiveCopy(const any_map& source, any_map& target,
                                      const ci::ParameterMapVector& descriptors, bool prefixMatch) {
    target.clear();
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const any_map& d = descriptors[static_cast<int>(i)];
        const std::string bind = ci::textOf(d, "bind");
        if (!prefixMatch) {
            selectiveCopy(source, target, d, bind);
            continue;
        }
        for (const auto& entry : source)
            if (entry.first.compare(0, bind.size(), bind) == 0)
                selectiveCopy(source, target, d, entry.first);
    }
}

// Copies one key under one descriptor: a plain value as it is, a nested map by descending into its
// sub-descriptors. A missing key, or a map parameter whose value is no map, leaves target
// unchanged.
void OrvaneParamsPanel::selectiveCopy(const any_map& source, any_map& target,
                                      const any_map& descriptor, const std::string& key) {
    any_map::const_iterator it = source.find(key);
    if (it == source.end())
        return;
    const std::string type = ci::textOf(descriptor, "type");
    if (!ci::parameterIsMapType(type)) {
        target[key] = it->second;
        return;
    }
    const any_map* value = boost::any_cast<any_map>(&it->second);
    if (!value)
        return;
    const std::string mine = ci::textOf(descriptor, ci::kDescriptorName);
    const std::string theirs = ci::textOf(*value, ci::kDescriptorName);
    // Several descriptors can share a bind as alternatives. For a value named "square" and the
    // alternatives circle and square, circle fills the entry first and square then refills it; in
    // the other order circle is skipped here. If no name matches, the first alternative keeps the
    // entry.
    if (mine != theirs && target.count(key))
        return;
    // The reference cast below throws unless the entry holds a map, so one is put there first.
    if (!target.count(key) || !boost::any_cast<any_map>(&target[key]))
        target[key] = any_map();
    any_map& nested = boost::any_cast<any_map&>(target[key]);
    selectiveCopy(*value, nested, ci::getParameterSubDefinitions(descriptor), type == "multi_map");
    // Written after the nested copy, which begins by clearing its target and would wipe the name.
    nested[ci::kDescriptorName] = mine;
}

// Makes each visible editor take over the state of its controls, stores what it reports and folds
// the levels into the root, which it returns by reference.
const any_map& OrvaneParamsPanel::syncParameters() {
    // Copies: a GUI's change notification may rebuild the map of GUIs.
    const std::map<std::string, ParamDescriptorGUIPtr> guis = m_guis;
    for (const auto& entry : guis) {
        // An invisible parameter has no control to read: it keeps the value that was loaded.
        bool visible = true;
        ci::get_param<bool>("visible", entry.second->getDescriptor(), visible);
        if (!visible)
            continue;
        // Must precede get(): editors with a child panel, such as the vector editor, update their
        // value in changed().
        entry.second->changed();
        topMap()[entry.first] = entry.second->get();
    }
    synchronizeParameterMapStack();
    return rootMap();
}

// Works from the deepest level up. With the path {"a", "b"}, map 2 goes into map 1 under "b", then
// map 1 into map 0 under "a"; the other way round, the root would get an outdated map 1. The stack
// must be one longer than m_bindPath, and a lone root map needs no work.
void OrvaneParamsPanel::synchronizeParameterMapStack() {
    for (int k = static_cast<int>(m_parameterMapStack.size()) - 2; k >= 0; --k)
        m_parameterMapStack[k][m_bindPath[k]] = m_parameterMapStack[k + 1];
}

// Returns to the root level. The descriptors, the stack and the path describe the same level and
// so are reset together. Deeper maps are dropped without being folded in, so their edits are lost
// unless synchronizeParameterMapStack ran before.
void OrvaneParamsPanel::resetParameterMapStack() {
    m_levelDescriptors = m_descriptors;
    if (m_parameterMapStack.empty())
        m_parameterMapStack.resize(1);
    else
        m_parameterMapStack.resize(1);
    m_bindPath.clear();
}

// Stores the editor's new value and brings the root up to date before anyone is told. An unknown
// bind stores nothing but still synchronizes and notifies.
void OrvaneParamsPanel::parameterChanged(const std::string& bind) {
    ParamDescriptorGUIPtr gui = guiOf(bind);
    if (gui)
        topMap()[bind] = gui->get();
    synchronizeParameterMapStack();
    // The external map is current before the owner hears of the change.
    if (m_externalParameters && m_externalParameters.get() != &m_parameterMapStack.front())
        *m_externalParameters = m_parameterMapStack.front();
    // m_bNotifyChanges silences only the callback; the maps above are updated either way.
    if (m_paramsChangedCallback && m_bNotifyChanges)
        m_paramsChangedCallback();
}

void OrvaneParamsPanel::addDefaultDescriptor(const any_map& descriptor) {
    m_defaultDescriptors.push_back(descriptor);
}

// Groups the descriptors that share a bind and lets the values decide which one of them is active,
// then has the creator make the editors for those.
void OrvaneParamsPanel::createGUI(const std::vector<any_map>& descriptors, const any_map& values,
                                  wxWindow* keepWindow) {
    // The old child panels are forgotten here; new ones add themselves through
    // setParentParamsPanel.
    m_childPanels.clear();
    const ci::ParameterMapVector view(descriptors);
    std::vector<std::vector<int>> groups;
    ci::groupDescriptorsByBind(view, groups);
    std::vector<int> ids;
    ci::getActiveDescriptorIDs(view, groups, values, ids);
    // Has to come before the creator refills m_typeChoices, because the old table is needed to
    // find the controls to unbind.
    disconnedTypeChoices();
    m_guis = m_controlsCreator->createGUI(descriptors, groups, ids, m_typeChoices, keepWindow);
    connectTypeChoices();
}

// Lays out the whole tree once, from its topmost panel. If an ancestor is busy this does nothing,
// since that ancestor runs its own step when its load ends.
void OrvaneParamsPanel::layoutStep() {
    OrvaneParamsPanel* topmost = this;
    for (OrvaneParamsPanel* p = m_pParentParamsPanel; p; p = p->m_pParentParamsPanel) {
        if (p->m_bBusy)
            return;
        topmost = p;
    }
    if (m_bDeferLayout)
        return;
    topmost->Freeze();
    const bool changed = parentLayout(topmost);
    topmost->Thaw();
    // Only the topmost panel's callback is used, and only if something was laid out. It runs after
    // Thaw, so the owner can resize its window to the new content.
    if (changed && topmost->m_layoutCallback)
        topmost->m_layoutCallback();
}

void OrvaneParamsPanel::parentLayout() { layoutStep(); }

// Goes depth first, because a panel's size depends on the final sizes of its children. Returns
// whether this panel was laid out, which in turn makes its parent do the same.
bool OrvaneParamsPanel::parentLayout(OrvaneParamsPanel* panel) {
    int maxW = -1, maxH = -1;
    for (OrvaneParamsPanel* c : panel->m_childPanels) {
        if (parentLayout(c)) {
            panel->m_bNeedsLayout = true;
            // The windows between the child and this panel have sizers of their own and must be
            // fitted from the inside out.
            for (wxWindow* w = c; w && w != panel; w = w->GetParent()) {
                w->Layout();
                if (w->GetSizer())
                    w->GetSizer()->Fit(w);
            }
        }
        const wxSize s = c->GetSize();
        maxW = std::max(maxW, s.x);
        maxH = std::max(maxH, s.y);
    }
    // With no changed child and no request of its own, the panel keeps its layout.
    if (!panel->m_bNeedsLayout)
        return false;
    if (wxAuiNotebook* nb = panel->m_controlsCreator->getSubPanelsNotebook()) {
        for (wxWindow* child : nb->GetChildren()) {
            const wxSize s = child->GetSize();
            maxW = std::max(maxW, s.x);
            maxH = std::max(maxH, s.y);
        }
        // Room for the largest page, whichever is shown. Pages of 200x100 and 150x180 with tabs 24
        // high give 200 x (180 + 24 + 2) = 200x206.
        nb->SetMinSize(wxSize(maxW, maxH + nb->GetTabCtrlHeight() + 2));
        nb->InvalidateBestSize();
        nb->Layout();
    }
    panel->InvalidateBestSize();
    panel->Layout();
    panel->m_bNeedsLayout = false;
    return true;
}

// Replacing a manager rebuilds the controls with the current values. A first manager is only
// passed on, so it should be set before setDescriptors, as createParamsPanel does.
void OrvaneParamsPanel::setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) {
    const bool had = static_cast<bool>(m_unitsManager);
    m_unitsManager = unitsManager;
    m_controlsCreator->setUnitsManager(unitsManager);
    if (had)
        setDescriptors(m_descriptors, any_map(rootMap()));
}

void OrvaneParamsPanel::setButtonCallback(ButtonCallback callback) {
    m_buttonCallback = callback;
    m_controlsCreator->setButtonCallback(callback);
}

void OrvaneParamsPanel::setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) {
    m_controlsCreator->setGraphicLayout(layout);
    if (layout)
        layout->initControl(static_cast<wxWindow*>(this));
}

boost::shared_ptr<OrvaneGraphicLayout> OrvaneParamsPanel::getGraphicLayout() const {
    return m_controlsCreator->getGraphicLayout();
}

// Links both ways: layoutStep climbs by the parent pointer, and parentLayout descends through
// m_childPanels. The child also takes over the parent's graphic layout.
void OrvaneParamsPanel::setParentParamsPanel(OrvaneParamsPanel* parent) {
    m_pParentParamsPanel = parent;
    if (parent) {
        parent->m_childPanels.insert(this);
        setGraphicLayout(parent->m_controlsCreator->getGraphicLayout());
    }
}

void OrvaneParamsPanel::setResourcesPath(const wxString& resourcesPath) {
    m_resourcesPath = resourcesPath;
    m_controlsCreator->setResourcesPath(resourcesPath);
}

void OrvaneParamsPanel::setParamsChangedCallback(boost::function<void()> callback) {
    m_paramsChangedCallback = callback;
}

void OrvaneParamsPanel::setLayoutCallback(boost::function<void()> callback) {
    m_layoutCallback = callback;
}

void OrvaneParamsPanel::setTypeChangeCallback(
    boost::function<bool(const std::string& bind, any_map& parameters)> callback) {
    m_typeChangeCallback = callback;
}

void OrvaneParamsPanel::setPageChangedCallback(boost::function<void(int)> callback) {
    m_pageChangedCallback = callback;
}

void OrvaneParamsPanel::enableInputs(bool enable) {
    for (const auto& entry : m_guis)
        entry.second->enableInputs(enable);
}

// Dialogs can belong to this panel's own editors or to those of panels nested in it, so both are
// gone through.
void OrvaneParamsPanel::closeChildWindows() {
    for (const auto& entry : m_guis)
        entry.second->closeChildWindows();
    for (OrvaneParamsPanel* c : m_childPanels)
        c->closeChildWindows();
}

bool OrvaneParamsPanel::hasChildWindowsOpen() const {
    for (const auto& entry : m_guis)
        if (entry.second->hasSubDlgOpen())
            return true;
    return false;
}

// Path operations. The first bind names a parameter of this panel; a nested map goes on in its
// editor's child panel (tabbed) or in its dialog (pop-up).
namespace {

// None means the path cannot be followed. Leaf ends the walk, and the callers ignore any binds
// left after it.
enum class PathStep { None, Leaf, Tabbed, Popup };

// What the first element of `path` names in a panel: a plain parameter, a tabbed nested map
// (its page selected, its child panel in `sub`) or a pop-up nested map (its editor in `map`).
// `notebookAt` receives the notebook's position for a tabbed map found on the way.
PathStep resolvePathStep(const std::map<std::string, ParamDescriptorGUIPtr>& guis,
                         const ControlsCreator& creator, const std::vector<std::string>& path,
                         ParamDescriptorGUIPtr& gui, ParameterMapDescriptorGUI*& map,
                         OrvaneParamsPanel*& sub, wxPoint* notebookAt) {
    if (path.empty())
        return PathStep::None;
    std::map<std::string, ParamDescriptorGUIPtr>::const_iterator it = guis.find(path[0]);
    if (it == guis.end() || !it->second)
        return PathStep::None;
    gui = it->second;
    if (ci::textOf(gui->getDescriptor(), "type") != "parameter_map")
        return PathStep::Leaf;
    map = dynamic_cast<ParameterMapDescriptorGUI*>(gui.get());
    const std::string style = ci::textOf(gui->getDescriptor(), "parameter_map_style");
    // A nested map that is neither "popup" nor "tabbed" ends in None below, so paths do not lead
    // into maps shown in place.
    if (style == "popup")
        return map ? PathStep::Popup : PathStep::None;
    if (style != "tabbed")
        return PathStep::None;
    wxAuiNotebook* nb = creator.getSubPanelsNotebook();
    if (!nb)
        return PathStep::None;
    if (notebookAt)
        *notebookAt += nb->GetPosition();
    const std::vector<std::string>& binds = creator.getSubPanelsBinds();
    std::vector<std::string>::const_iterator page = std::find(binds.begin(), binds.end(), path[0]);
    if (page == binds.end())
        return PathStep::None;
    // The list of binds runs parallel to the notebook's pages, so a position in one is a page in
    // the other. The page is switched even for the const queries, getParameterTopLeft and
    // getParameterMainWidget.
    nb->SetSelection(static_cast<size_t>(page - binds.begin()));
    sub = map ? map->getSubPanel() : nullptr;
    return sub ? PathStep::Tabbed : PathStep::None;
}

// Needs a path of at least one bind. resolvePathStep gives None for an empty path, so the callers
// never get here with one.
std::vector<std::string> restOf(const std::vector<std::string>& path) {
    return std::vector<std::string>(path.begin() + 1, path.end());
}

}  // namespace

bool OrvaneParamsPanel::showParameter(const std::vector<std::string>& path) {
    ParamDescriptorGUIPtr gui;
    ParameterMapDescriptorGUI* map = nullptr;
    OrvaneParamsPanel* sub = nullptr;
    switch (resolvePathStep(m_guis, *m_controlsCreator, path, gui, map, sub, nullptr)) {
    case PathStep::Leaf:
        return true;
    case PathStep::Tabbed:
        return path.size() == 1 || sub->showParameter(restOf(path));
    case PathStep::Popup: {
        // Creates the dialog if need be, so getSubDlg has something to return. The rest of the
        // path is resolved inside it first, and a path that leads nowhere opens nothing.
        map->updateSubDlg();
        OrvaneParamsWindow* dialog = map->getSubDlg();
        if (!dialog || (path.size() > 1 && !dialog->showParameter(restOf(path))))
            return false;
        // The dialog opens on the next pass of the event loop, so true is returned before it is
        // visible.
        map->showSubDlg();
        return true;
    }
    default:
        return false;
    }
}

// Adds offsets to point, which the caller must have set to its starting position. A notebook at
// (5, 40), a child panel at (2, 3) and a corner at (10, 8) move (0, 0) to (17, 51). When the
// result is false, part of the way may already have been added.
bool OrvaneParamsPanel::getParameterTopLeft(const std::vector<std::string>& path,
                                            wxPoint& point) const {
    ParamDescriptorGUIPtr gui;
    ParameterMapDescriptorGUI* map = nullptr;
    OrvaneParamsPanel* sub = nullptr;
    switch (resolvePathStep(m_guis, *m_controlsCreator, path, gui, map, sub, &point)) {
    case PathStep::Leaf: {
        // Starts at (0, 0), so an editor that leaves corner untouched adds nothing.
        wxPoint corner;
        gui->getTopLeftCorner(corner);
        point += corner;
        return true;
    }
    case PathStep::Tabbed:
        point += sub->GetPosition();
        return path.size() == 1 || sub->getParameterTopLeft(restOf(path), point);
    case PathStep::Popup:
        // A pop-up map ends the walk at its Edit button, whatever binds are left, because its
        // parameters lie in another window.
        if (map->getEditButton())
            point += map->getEditButton()->GetPosition();
        return true;
    default:
        return false;
    }
}

wxWindow* OrvaneParamsPanel::getParameterMainWidget(const std::vector<std::string>& path) const {
    ParamDescriptorGUIPtr gui;
    ParameterMapDescriptorGUI* map = nullptr;
    OrvaneParamsPanel* sub = nullptr;
    switch (resolvePathStep(m_guis, *m_controlsCreator, path, gui, map, sub, nullptr)) {
    case PathStep::Leaf:
        return gui->getMainWidget();
    case PathStep::Tabbed:
        return path.size() == 1 ? sub : sub->getParameterMainWidget(restOf(path));
    case PathStep::Popup: {
        // The widgets inside a dialog exist only once the dialog does, so it is created here
        // without being shown.
        map->updateSubDlg();
        OrvaneParamsWindow* dialog = map->getSubDlg();
        if (!dialog)
            return nullptr;
        return path.size() == 1 ? dynamic_cast<wxWindow*>(dialog)
                                : dialog->getParameterMainWidget(restOf(path));
    }
    default:
        return nullptr;
    }
}

bool OrvaneParamsPanel::selectInputContent(const std::vector<std::string>& path) {
    ParamDescriptorGUIPtr gui;
    ParameterMapDescriptorGUI* map = nullptr;
    OrvaneParamsPanel* sub = nullptr;
    switch (resolvePathStep(m_guis, *m_controlsCreator, path, gui, map, sub, nullptr)) {
    case PathStep::Leaf:
        gui->selectInputContent(true);
        return true;
    case PathStep::Tabbed:
        return path.size() == 1 || sub->selectInputContent(restOf(path));
    case PathStep::Popup:
        return true;
    default:
        return false;
    }
}

void OrvaneParamsPanel::setSubpanelsNotebookSelection(int page) {
    wxAuiNotebook* nb = m_controlsCreator ? m_controlsCreator->getSubPanelsNotebook() : nullptr;
    if (nb && page != nb->GetSelection())
        nb->SetSelection(page);
}

// Gives -1 without a notebook or pages, and page 0 when there are pages but none is selected.
int OrvaneParamsPanel::getSubpanelsNotebookSelection() const {
    wxAuiNotebook* nb = m_controlsCreator ? m_controlsCreator->getSubPanelsNotebook() : nullptr;
    if (!nb)
        return -1;
    if (nb->GetPageCount() == 0)
        return -1;
    const int sel = nb->GetSelection();
    return sel < 0 ? 0 : sel;
}

void OrvaneParamsPanel::connectSubPanelsNotebook(wxAuiNotebook* notebook) {
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGING,
                   &OrvaneParamsPanel::OnSubPanelsNotebookPageChanging, this);
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED,
                   &OrvaneParamsPanel::OnSubPanelsNotebookPageChanged, this);
}

// Also locks every ancestor, since a page change further up would hide this panel as well. It is a
// flag and not a count: the first unlock releases the whole chain.
void OrvaneParamsPanel::lockSubPanelPages(bool lock) {
    for (OrvaneParamsPanel* p = this; p; p = p->m_pParentParamsPanel)
        p->m_bLockSubPanelPages = lock;
}

// The table is keyed by control id, which is how OnTypeChoice finds the editor an event belongs
// to.
void OrvaneParamsPanel::connectTypeChoices() {
    for (const auto& entry : m_typeChoices)
        if (ChoiceControl* choice = m_controlsCreator->getTypeChoiceControl(entry.second.second))
            choice->bindSelection(&OrvaneParamsPanel::OnTypeChoice, this);
}

void OrvaneParamsPanel::disconnedTypeChoices() {
    for (const auto& entry : m_typeChoices)
        if (ChoiceControl* choice = m_controlsCreator->getTypeChoiceControl(entry.second.second))
            choice->unbindSelection(&OrvaneParamsPanel::OnTypeChoice, this);
    m_typeChoices.clear();
}

void OrvaneParamsPanel::OnTypeChoice(wxCommandEvent& event) {
    event.Skip();
    TypeChoiceTable::iterator it = m_typeChoices.find(event.GetId());
    if (it == m_typeChoices.end())
        return;
    if (event.GetSelection() != -1) {
        // Copies: the rebuild replaces the table.
        wxWindow* choice = it->second.second;
        ParamDescriptorGUIPtr gui = it->second.first;
        newTypeChoice(choice, gui);
    }
}

// Switches a parameter to another of its alternatives: finds the chosen descriptor, puts a
// starting value for it into the maps, rebuilds and reloads the controls, and reports the change
// at the end.
void OrvaneParamsPanel::newTypeChoice(wxWindow* choiceControl, ParamDescriptorGUIPtr gui) {
    ChoiceControl* choice = m_controlsCreator->getTypeChoiceControl(choiceControl);
    if (!choice || !gui)
        return;
    const std::string bind = ci::textOf(gui->getDescriptor(), "bind");
    const std::string current = ci::textOf(gui->getDescriptor(), ci::kDescriptorName);
    const int sel = choice->getSelection();
    if (sel < 0)
        return;
    // Each entry of the choice carries a string naming its alternative: a descriptor name for a
    // map, a type for a plain parameter. Entries without one are ignored.
    const wxString* data =
        static_cast<const wxString*>(choice->getClientData(static_cast<unsigned int>(sel)));
    if (!data)
        return;
    const std::string chosen = data->utf8_string();

    const any_map* alternative = nullptr;
    // Maps are matched by descriptor name and plain parameters by bind and type. Choosing the map
    // that is already shown finds no alternative, and nothing is rebuilt.
    for (const any_map& d : m_levelDescriptors) {
        const std::string type = ci::textOf(d, "type");
        if (ci::parameterIsMapType(type)) {
            const std::string name = ci::textOf(d, ci::kDescriptorName);
            if (d.count(ci::kDescriptorName) && name == chosen && name != current) {
                alternative = &d;
                break;
            }
        } else if (ci::textOf(d, "bind") == bind && type == chosen) {
            alternative = &d;
            break;
        }
    }
    if (!alternative)
        return;
    const any_map chosenDescriptor = *alternative;

    any_map& top = topMap();
    if (ci::parameterIsMapType(ci::textOf(chosenDescriptor, "type"))) {
        any_map params;
        // Carries the old nested values over, so binds that both alternatives have keep their
        // values. The nested editor's check leaves out the rest.
        if (!m_style.m_bEmptyMapOnTypeChoice) {
            const any_map& from = m_externalParameters ? *m_externalParameters : top;
            any_map::const_iterator prev = from.find(bind);
            if (prev != from.end())
                if (const any_map* m = boost::any_cast<any_map>(&prev->second))
                    params = *m;
        }
        // Replaces the old alternative's name that came with the copied values; needRegeneration
        // compares this name with the editor's.
        params[ci::kDescriptorName] = ci::textOf(chosenDescriptor, ci::kDescriptorName);
        top[bind] = params;
        if (m_externalParameters)
            (*m_externalParameters)[bind] = params;
    } else {
        any_map::const_iterator def = chosenDescriptor.find("default");
        const boost::any value = def != chosenDescriptor.end() ? def->second : boost::any();
        top[bind] = value;
        if (m_externalParameters)
            (*m_externalParameters)[bind] = value;
    }
    // The choice was written to the external map above, so copying that map over the shown level
    // does not undo it.
    if (m_externalParameters)
        for (const auto& entry : *m_externalParameters)
            top[entry.first] = entry.second;

#ifdef _WIN32
    // The rebuild and the reload are drawn once, when they are done.
    wxWindowUpdateLocker frozen(this);
#endif
    m_bBusy = true;
    // Folds the new value into the root, which is read again below as the map to reload.
    synchronizeParameterMapStack();
    generateTree();
    if (m_pTreeCtrl) {
        // The shown level is selected again in the new tree without being reopened.
        m_bSelectingTreePath = true;
        selectTreePath(m_bindPath);
        m_bSelectingTreePath = false;
    }
    // Holds back this panel's own layout steps while its controls are replaced; setParameters runs
    // one when the values are in.
    m_bDeferLayout = true;
    const any_map values = topMap();
    // The choice control is handed over as the window to keep, because its own selection event is
    // still being handled.
    createGUI(m_levelDescriptors, values, choiceControl);
    m_bNeedsLayout = true;
    m_bDeferLayout = false;
    any_map parameters;
    // The callback can supply the values to load by returning true. Otherwise the current root map
    // is loaded again.
    if (!m_typeChangeCallback || !m_typeChangeCallback(bind, parameters))
        parameters = rootMap();
    setParameters(parameters);
    m_bBusy = false;
    // Comes last, when maps and controls agree. The bind is looked up again, because the rebuild
    // has replaced the editor that gui points to.
    parameterChanged(bind);
}

// A veto keeps the current page; lockSubPanelPages sets the flag.
void OrvaneParamsPanel::OnSubPanelsNotebookPageChanging(wxAuiNotebookEvent& event) {
    if (m_bLockSubPanelPages)
        event.Veto();
    else
        event.Skip();
}

void OrvaneParamsPanel::OnSubPanelsNotebookPageChanged(wxAuiNotebookEvent& event) {
    // Notebook events travel up through the parent windows, so those of a nested panel's notebook
    // arrive here too and are ignored.
    if (event.GetEventObject() != m_controlsCreator->getSubPanelsNotebook())
        return;
    if (m_pageChangedCallback)
        m_pageChangedCallback(event.GetSelection());
    // A non-modal dialog of a nested parameter follows the user to the same parameter on the
    // new page.
    const int page = event.GetSelection();
    const std::vector<std::string>& pageBinds = m_controlsCreator->getSubPanelsBinds();
    // Copies, here and for each child's editors, so that a rebuild set off by updating a dialog
    // cannot invalidate the loops.
    const std::set<OrvaneParamsPanel*> children = m_childPanels;
    for (OrvaneParamsPanel* child : children) {
        const std::map<std::string, ParamDescriptorGUIPtr> guis = child->m_guis;
        for (const auto& entry : guis) {
            ParameterMapDescriptorGUI* map =
                dynamic_cast<ParameterMapDescriptorGUI*>(entry.second.get());
            if (!map || !map->getSubDlg())
                continue;
            map->updateSubDlg();
            wxDialog* dialog = dynamic_cast<wxDialog*>(map->getSubDlg());
            // A modal dialog has its own event loop waiting for it, so only non-modal ones are
            // moved.
            if (!dialog || !dialog->IsShown() || dialog->IsModal())
                continue;
            // Hidden even if the new page has no parameter to match it. If "offset" was open and
            // the new page has an "offset" map too, that one's own dialog is opened instead.
            dialog->Hide();
            if (page < 0 || page >= static_cast<int>(pageBinds.size()))
                continue;
            ParamDescriptorGUIPtr owner = guiOf(pageBinds[page]);
            ParameterMapDescriptorGUI* pageMap =
                dynamic_cast<ParameterMapDescriptorGUI*>(owner.get());
            if (!pageMap || !pageMap->getSubPanel())
                continue;
            const std::string bind = ci::textOf(map->getDescriptor(), "bind");
            for (const auto& candidate : pageMap->getSubPanel()->m_guis) {
                ParameterMapDescriptorGUI* same =
                    dynamic_cast<ParameterMapDescriptorGUI*>(candidate.second.get());
                if (same && ci::textOf(same->getDescriptor(), "bind") == bind) {
                    same->showSubDlg();
                    break;
                }
            }
        }
    }
    event.Skip();
}

void OrvaneParamsPanel::OnOrvaneParamsPanelEvent(OrvaneParamsPanelEvent& event) { event.Skip(); }

}  // namespace OrvaneWidgets
