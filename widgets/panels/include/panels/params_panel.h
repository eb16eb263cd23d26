#pragma once
// The panel that edits one parameter map against a descriptor list. A controls creator lays one
// descriptor GUI per bind group into a grid; the panel keeps the values in a stack of maps (the
// root first, then one nested map per opened level, reached through the bind path), writes
// every change back into the root and tells its owner. Values that no longer fit the controls
// make it rebuild them.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/panel.h>
#include <wx/treebase.h>

#include <ci/any_map.h>
#include <ci/parameter_map_vector.h>
#include <controls/graphic_layout.h>

#include "panels/param_descriptor_gui.h"

class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxBoxSizer;
class wxGridBagSizer;
class wxTreeCtrl;
class wxTreeEvent;

namespace OrvaneWidgets {

class ControlsCreator;
class OrvaneParamsPanelEvent;

typedef boost::shared_ptr<ParamDescriptorGUI> ParamDescriptorGUIPtr;
// Type-choice control id -> (GUI of the choice's bind group, choice control).
typedef std::map<int, std::pair<ParamDescriptorGUIPtr, wxWindow*>> TypeChoiceTable;

// `postfixes` becomes {""}, followed when enabled by " 1" ... " N", N the map's entry count.
void generateMultimapPostfixes(const any_map& map, bool enabled, std::vector<std::string>& postfixes);

// A graphic layout that themes a window's children hands itself to the panel, which passes it
// on to the controls it creates.
class OrvaneParamsPanel : public wxPanel, public GraphicLayoutClient {
public:
    OrvaneParamsPanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                      long flags, int flow, int subPanelMode, int controlBorder, int notebookBorder,
                      const wxString& name, const ParamDescriptorGUIStyle& guiStyle,
                      ButtonCallback buttonCallback);
    ~OrvaneParamsPanel() override;

    void setDescriptors(const std::vector<any_map>& descriptors, const any_map& parameters);
    // Loads new values into the controls, rebuilding them when the values do not fit. Takes its
    // own copy, so the panel's own maps may be passed.
    void setParameters(any_map parameters);
    // Makes `parameters` the external map that every change is copied into, and loads it.
    void setParameters(boost::shared_ptr<any_map> parameters);
    // The loading and the descriptor steps without layout handling, for the editors that fill
    // a child panel while their owner lays out. The Windows build freezes the panel while it
    // loads when `freeze` is true, and while setDescriptors runs.
    void setParametersInternal(const any_map& parameters, bool freeze);
    void setDescriptorsInternal(const std::vector<any_map>& descriptors, const any_map& parameters);

    // Every control hands its value over; returns the root map.
    const any_map& syncParameters();
    // Change notification of the GUIs.
    void parameterChanged(const std::string& bind);
    void addDefaultDescriptor(const any_map& descriptor);

    void setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager);
    void setButtonCallback(ButtonCallback callback);
    void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) override;
    boost::shared_ptr<OrvaneGraphicLayout> getGraphicLayout() const;
    void setParentParamsPanel(OrvaneParamsPanel* parent);
    OrvaneParamsPanel* getParentParamsPanel() const { return m_pParentParamsPanel; }
    // The folder the list and map editors load their icons from, for this panel and its
    // controls creator.
    void setResourcesPath(const wxString& resourcesPath);

    // What the owner hears: every change (while notifications are on), a layout pass that
    // changed something, a type choice (it may answer with the parameters to load) and the
    // page of the sub-panel notebook.
    void setParamsChangedCallback(boost::function<void()> callback);
    void setNotifyChanges(bool notify) { m_bNotifyChanges = notify; }
    void setLayoutCallback(boost::function<void()> callback);
    void setTypeChangeCallback(
        boost::function<bool(const std::string& bind, any_map& parameters)> callback);
    void setPageChangedCallback(boost::function<void(int)> callback);
    // A panel that defers its layout starts no layout pass itself: its owner will.
    void setDeferLayout(bool defer) { m_bDeferLayout = defer; }
    bool isLayoutDeferred() const { return m_bDeferLayout; }

    void enableInputs(bool enable);
    void closeChildWindows();
    bool hasChildWindowsOpen() const;

    // Operations on the parameter at a bind path (first element a bind of this panel).
    bool showParameter(const std::vector<std::string>& path);
    bool getParameterTopLeft(const std::vector<std::string>& path, wxPoint& point) const;
    wxWindow* getParameterMainWidget(const std::vector<std::string>& path) const;
    bool selectInputContent(const std::vector<std::string>& path);

    void setSubpanelsNotebookSelection(int page);
    int getSubpanelsNotebookSelection() const;
    // The controls creator's notebook of tabbed nested maps reports its page changes here.
    void connectSubPanelsNotebook(wxAuiNotebook* notebook);
    // Page changes of the sub-panel notebooks of this panel and of every panel it is nested in
    // are refused while locked (the controls creator locks them while it adds pages).
    void lockSubPanelPages(bool lock);
    // An Edit button of a nested map in tree mode: a click opens the level of the bind that
    // the button's client object names.
    void connectEditSubParam(wxWindow* button);

    // Lays out the whole nest of panels from the topmost one.
    void parentLayout();

    const std::vector<any_map>& getDescriptors() const { return m_descriptors; }
    const any_map& rootMap() const { return m_parameterMapStack.front(); }
    const std::vector<std::string>& getBindPath() const { return m_bindPath; }
    const std::map<std::string, ParamDescriptorGUIPtr>& getGUIs() const { return m_guis; }
    const TypeChoiceTable& getTypeChoices() const { return m_typeChoices; }
    const ControlsCreator& getControlsCreator() const { return *m_controlsCreator; }
    ControlsCreator& getControlsCreator() { return *m_controlsCreator; }
    const ParamDescriptorGUIStyle& getStyle() const { return m_style; }
    long getFlags() const { return m_flags; }
    wxGridBagSizer* getGridSizer() const { return m_gridSizer; }
    // The tree of nested maps; null unless in tree mode.
    wxTreeCtrl* getTreeCtrl() const { return m_pTreeCtrl; }

private:
    void createGUI(const std::vector<any_map>& descriptors, const any_map& values,
                   wxWindow* keepWindow);
    bool needRegeneration(const any_map& parameters, const any_map** levelValues) const;
    bool generateDescriptorsFromDefault(const any_map& values);
    void selectiveCopy(const any_map& source, any_map& target,
                       const ci::ParameterMapVector& descriptors, bool prefixMatch);
    void selectiveCopy(const any_map& source, any_map& target, const any_map& descriptor,
                       const std::string& key);
    // Writes every level of the map stack back into its parent.
    void synchronizeParameterMapStack();
    void resetParameterMapStack();
    // The recursive layout pass.
    static bool parentLayout(OrvaneParamsPanel* panel);
    // The parent-layout step that ends setDescriptors and setParameters.
    void layoutStep();
    ParamDescriptorGUIPtr guiOf(const std::string& bind) const;
    any_map& topMap() { return m_parameterMapStack.back(); }

    // Tree of nested maps (tree mode, params_panel_tree.cpp); without a tree these do nothing.
    void generateTree();
    void generateTree(const wxTreeItemId& parent, const ci::ParameterMapVector& descriptors,
                      const any_map& values);
    void generateTree(const wxTreeItemId& parent, const any_map& descriptor,
                      const any_map& values);
    void selectTreePath(const std::vector<std::string>& path);
    // Opens the nested level of the selected tree item.
    void OnTreeSelChanged(wxTreeEvent& event);
    // Edit button of a nested map in tree mode: the event's client object names the bind.
    void OnEditSubParam(wxCommandEvent& event);

    // Type choices and the sub-panel notebook.
    void connectTypeChoices();
    void disconnedTypeChoices();
    void OnTypeChoice(wxCommandEvent& event);
    void newTypeChoice(wxWindow* choiceControl, ParamDescriptorGUIPtr gui);
    void OnSubPanelsNotebookPageChanging(wxAuiNotebookEvent& event);
    void OnSubPanelsNotebookPageChanged(wxAuiNotebookEvent& event);
    void OnOrvaneParamsPanelEvent(OrvaneParamsPanelEvent& event);

    std::vector<any_map> m_descriptors;
    std::vector<any_map> m_levelDescriptors;
    std::vector<any_map> m_parameterMapStack;
    std::vector<std::string> m_bindPath;
    boost::shared_ptr<any_map> m_externalParameters;
    std::vector<any_map> m_defaultDescriptors;
    wxBoxSizer* m_mainSizer;
    wxBoxSizer* m_rowSizer;
    wxGridBagSizer* m_gridSizer;
    OrvaneParamsPanel* m_pParentParamsPanel;
    std::set<OrvaneParamsPanel*> m_childPanels;
    wxTreeCtrl* m_pTreeCtrl;
    wxTreeItemId m_lastTreeItem;
    bool m_bSelectingTreePath;
    boost::function<void()> m_paramsChangedCallback;
    ButtonCallback m_buttonCallback;
    bool m_bNotifyChanges;
    boost::function<void()> m_layoutCallback;
    boost::function<bool(const std::string& bind, any_map& parameters)> m_typeChangeCallback;
    boost::function<void(int)> m_pageChangedCallback;
    wxString m_resourcesPath;
    boost::shared_ptr<ci::UnitsManager> m_unitsManager;
    boost::shared_ptr<ControlsCreator> m_controlsCreator;
    std::map<std::string, ParamDescriptorGUIPtr> m_guis;
    TypeChoiceTable m_typeChoices;
    ParamDescriptorGUIStyle m_style;
    long m_flags;
    bool m_bNeedsLayout;
    bool m_bDeferLayout;
    bool m_bBusy;
    bool m_bLockSubPanelPages;
};

}  // namespace OrvaneWidgets
