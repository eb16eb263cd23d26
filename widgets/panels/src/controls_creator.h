#pragma once
// Turns a descriptor list into controls inside one parameter panel: one descriptor GUI per bind
// group (built by the type factory for the group's active descriptor), a type choice above a
// group of alternatives, and tabbed nested maps on the pages of one notebook.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <wx/arrstr.h>
#include <wx/string.h>

#include <ci/any_map.h>

#include "panels/param_descriptor_gui.h"
#include "panels/params_panel.h"

class wxAuiNotebook;
class wxGridBagSizer;
class wxSizer;
class wxWindow;

namespace OrvaneWidgets {

class ChoiceControl;

class ControlsCreator {
public:
    ControlsCreator(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                    ChangedCallback changedCallback, ButtonCallback buttonCallback,
                    boost::shared_ptr<ci::UnitsManager> unitsManager,
                    const wxString& resourcesPath);

    // Builds the controls and returns bind -> GUI. `keepWindow` is null for a full build,
    // otherwise the type choice whose selection the user has just changed: it survives.
    const std::map<std::string, ParamDescriptorGUIPtr>&
    createGUI(const std::vector<any_map>& descriptors, const std::vector<std::vector<int>>& groups,
              const std::vector<int>& active, TypeChoiceTable& typeChoices, wxWindow* keepWindow);

    // The factory with this creator's callbacks, units manager and resources folder; the GUI
    // is initialised with this creator. Empty for types that have no GUI.
    ParamDescriptorGUIPtr createParamDescriptorGUI(const any_map& descriptor, int alternatives);
    static ParamDescriptorGUIPtr createParamDescriptorGUI(const ParamDescriptorGUIArgs& args,
                                                          const wxString& resourcesPath);

    // "parameter_map_style" "in_place" 0, "tabbed" 1, "popup" 2; otherwise `mode`.
    static int getSubPanelsModeStyle(const any_map& descriptor, int mode);

    void getChoicesStrings(const std::vector<any_map>& descriptors, const std::vector<int>& group,
                           wxArrayString& values, wxArrayString& labels, bool& needChoice,
                           bool& allMaps);
    // Makes a type choice when the group has two values or asks for one, else returns null.
    std::shared_ptr<ChoiceControl> addDescriptorChoices(const wxArrayString& values,
                                                        const wxArrayString& labels, int row,
                                                        wxWindow* page, bool needChoice,
                                                        bool allMaps);
    void addDescriptorChoice(wxWindow* choice, int row, wxWindow* page, bool allMaps);
    wxWindow* createSubPanelsNotebookPage(int row, int col, const any_map& descriptor);
    void addSubPanelsNotebookPage(const any_map& descriptor, wxWindow* page);

    // The value that names a descriptor among the alternatives of its bind in a type choice:
    // "__descriptor_name__" of a "parameter_map" (empty, no item, without one), else "type".
    static bool getChoiceValue(const any_map& descriptor, std::string& value);
    // The type choice that `choice` is the window of; null for any other window.
    ChoiceControl* getTypeChoiceControl(wxWindow* choice) const;

    // The window that receives the controls (the panel).
    wxWindow* getParent() const { return m_pParent; }
    // The notebook of tabbed nested maps; null until a build made its first tabbed page.
    wxAuiNotebook* getSubPanelsNotebook() const { return m_pSubPanelsNotebook; }
    // The "bind" of each notebook page, in page order.
    const std::vector<std::string>& getSubPanelsBinds() const { return m_subPanelsBinds; }
    // The colour theme every editor reads; empty unless one was set.
    boost::shared_ptr<OrvaneGraphicLayout> getGraphicLayout() const { return m_pGraphicLayout; }
    void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) {
        m_pGraphicLayout = layout;
    }
    // The resources folder handed to the list and map editors.
    const wxString& getResourcesPath() const { return m_resourcesPath; }
    void setResourcesPath(const wxString& resourcesPath) { m_resourcesPath = resourcesPath; }
    // What the editors made from now on receive.
    void setChangedCallback(ChangedCallback callback) { m_changedCallback = callback; }
    void setButtonCallback(ButtonCallback callback) { m_buttonCallback = callback; }
    void setUnitsManager(boost::shared_ptr<ci::UnitsManager> unitsManager) {
        m_pUnitsManager = unitsManager;
    }

private:
    // What one createGUI call builds from.
    struct Request {
        const std::vector<any_map>& descriptors;
        const std::vector<std::vector<int>>& groups;
        const std::vector<int>& active;
        TypeChoiceTable& typeChoices;
    };
    // Where a group's editor goes: its style, whether it is shown, the notebook page of a
    // tabbed nested map (null otherwise) and the grid row of a notebook made for it (-1).
    struct GroupPlace {
        ParamDescriptorGUIStyle style;
        bool visible;
        wxWindow* page;
        int notebookRow;
    };

    // The page rebuild: only the page of the changed type choice `choice` is built again.
    void rebuildChoicePage(const Request& request, wxWindow* page, wxWindow* choice);
    // The editor on its page, below the page's type choice.
    void createOnPage(ParamDescriptorGUI& gui, wxWindow* page, const any_map& d,
                      const ParamDescriptorGUIStyle& style);
    // Puts every type choice but the `rebuilt` one back into the panel's table.
    void keepOtherTypeChoices(const Request& request, wxWindow* rebuilt);
    // The full build and, with `partial`, the build that keeps the type choices of the grid.
    void buildGrid(const Request& request, bool partial);
    void clearGrid(bool partial);
    // Destroys the windows of the sizer's items but the type choices, which stay detached.
    void clearKeepingTypeChoices(wxSizer* sizer);
    // Group g's type choice and editor at (row, col), which then move past them.
    void addGroup(const Request& request, size_t g, bool partial, int& row, int& col);
    GroupPlace placeOf(const any_map& d, int row, int col);
    // Group g's type choice placed at `row`: the kept one of a partial build, else a new one
    // when the group has one; null without.
    wxWindow* groupChoice(const Request& request, size_t g, bool partial, wxWindow* page,
                          int row);

    // Forgets the type choices that sit on notebook pages (they go with the notebook).
    void forgetPageChoices();
    // Selects the item of the group's active descriptor (-1 when it has none).
    void selectActiveChoice(ChoiceControl& choice, const std::vector<any_map>& descriptors,
                            const std::vector<int>& group, int active);

    wxWindow* m_pParent;
    wxGridBagSizer* m_pSizer;
    ParamDescriptorGUIStyle m_style;
    boost::shared_ptr<OrvaneGraphicLayout> m_pGraphicLayout;
    wxAuiNotebook* m_pSubPanelsNotebook;
    std::vector<std::string> m_subPanelsBinds;
    ChangedCallback m_changedCallback;
    ButtonCallback m_buttonCallback;
    boost::shared_ptr<ci::UnitsManager> m_pUnitsManager;
    wxString m_resourcesPath;
    std::map<std::string, ParamDescriptorGUIPtr> m_guis;
    std::map<int, wxWindow*> m_groupChoices;
    std::map<wxWindow*, int> m_choiceGroups;
    // Every type choice control, by its window.
    std::map<wxWindow*, std::shared_ptr<ChoiceControl>> m_typeChoiceCtrls;
    std::map<wxWindow*, wxWindow*> m_choicePages;
    std::vector<boost::shared_ptr<wxString>> m_choiceClientStrings;
};

}  // namespace OrvaneWidgets
