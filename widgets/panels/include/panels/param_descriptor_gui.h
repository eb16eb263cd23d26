#pragma once
// The descriptor GUI: the editor of one parameter in a parameter panel. It owns a copy of its
// descriptor, places its controls into the panel's grid when asked, shows a value handed to it
// and reports edits by calling the changed callback with the descriptor's "bind".
//
// This base class is also the editor of every type keyword that has no editor of its own: it
// shows nothing and occupies no cell, keeps whatever value it is given and still reports its
// bind.
#include <map>
#include <string>

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/event.h>
#include <wx/gdicmn.h>

#include <ci/any_map.h>
#include <ci/param.h>

class wxWindow;
class wxGridBagSizer;

namespace ci {
class UnitsManager;
}

namespace OrvaneWidgets {

class ControlsCreator;
class OrvaneGraphicLayout;
class ParamDescriptorGUI;

// Layout style of a parameter panel and of the editors in it.
struct ParamDescriptorGUIStyle {
    // 0: editors go down the rows; 1: across the columns; other: all at the same cell.
    int m_flow;
    // Nested maps: 0 in place, 1 tabbed (notebook page), 2 pop-up.
    int m_subPanelsMode;
    // 1: nested maps are opened from a tree beside the grid.
    int m_treeMode;
    int m_controlsBorder;
    int m_notebookBorder;
    bool m_bCenterHorizontal;
    bool m_bCenterVertical;
    bool m_bFixedWidthTabs;
    // A type choice that switches to another nested-map alternative starts it empty.
    bool m_bEmptyMapOnTypeChoice;
};

typedef boost::function<void(const std::string& bind)> ChangedCallback;
typedef boost::function<void(const std::string& bind, ParamDescriptorGUI* gui)> ButtonCallback;

// What every editor is made from. Editors that never sit below a type choice (the separator and
// those that take the resources folder) ignore `alternatives`.
struct ParamDescriptorGUIArgs {
    // The parameter's descriptor; the editor keeps a copy.
    std::map<std::string, boost::any> descriptor;
    ChangedCallback changedCallback;
    // May be empty.
    ButtonCallback buttonCallback;
    // May be empty: then no number is converted between units.
    boost::shared_ptr<ci::UnitsManager> unitsManager;
    // 1 when the descriptor's bind group offers alternatives (a type choice sits above), else -1.
    int alternatives = -1;

    // The same arguments with `alternatives` -1.
    ParamDescriptorGUIArgs withoutAlternatives() const;
};

class ParamDescriptorGUI : public wxEvtHandler {
public:
    explicit ParamDescriptorGUI(const ParamDescriptorGUIArgs& args);
    virtual ~ParamDescriptorGUI();

    // The creator that made this editor; the editors read the graphic layout through it.
    void init(ControlsCreator* creator);
    // The creator's parent window, or null without a creator.
    wxWindow* getParentPanel() const;

    virtual const boost::any& get() const;
    // Replaces a value of the wrong type by the descriptor's default (editors override).
    virtual void checkValue(boost::any& value) const;
    virtual void set(const boost::any& value);
    virtual void getTopLeftCorner(wxPoint& corner) const;
    virtual wxWindow* getMainWidget() const;
    virtual void enableInputs(bool enable);
    virtual void selectInputContent(bool select);
    virtual void closeChildWindows();
    virtual bool hasSubDlgOpen() const;
    virtual void createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                           const ParamDescriptorGUIStyle& style, int row, int col);
    // Tells the changed callback the descriptor's bind; the receiver reads get().
    virtual void changed();

    const std::map<std::string, boost::any>& getDescriptor() const { return m_descriptor; }
    int getUsedRows() const { return m_usedRows; }
    int getUsedCols() const { return m_usedCols; }
    // True once the editor has built one of the widget library's own controls.
    bool hasCustomControls() const { return m_bCustomControls; }

    // Library switch: build the widget library's own controls instead of standard ones.
    static bool m_bUseCustomControls;

protected:
    // The creator's colour theme; empty without a creator or without a theme.
    boost::shared_ptr<OrvaneGraphicLayout> getGraphicLayout() const;

    std::map<std::string, boost::any> m_descriptor;
    ChangedCallback m_changedCallback;
    ButtonCallback m_buttonCallback;
    boost::shared_ptr<ci::UnitsManager> m_pUnitsManager;
    int m_usedRows;
    int m_usedCols;
    // 1 when the bind group offers alternatives (a type choice sits above), else -1.
    int m_alternatives;
    boost::any m_value;
    ControlsCreator* m_pControlsCreator;
    bool m_bCustomControls;
};

// A value that does not hold a T becomes the descriptor's "default" read as T (numbers
// converted), or `fallback` without a readable default.
template <typename T>
void checkValue(boost::any& value, const std::map<std::string, boost::any>& descriptor,
                T fallback) {
    if (boost::any_cast<T>(&value))
        return;
    T v = fallback;
    ci::get_param<T>("default", descriptor, v);
    value = v;
}

}  // namespace OrvaneWidgets
