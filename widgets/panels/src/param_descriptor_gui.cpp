/*
 * Supplies the common state and default behaviour of the parameter editors. The constructor copies
 * the descriptor and callbacks, init attaches the controls creator, and the parent panel and
 * layout are looked up through it. Most virtual methods do nothing here, so a derived editor
 * overrides just those it needs.
 */
#include "panels/param_descriptor_gui.h"

#include "controls_creator.h"

namespace OrvaneWidgets {

bool ParamDescriptorGUI::m_bUseCustomControls = false;

// Works on a copy, so the caller's arguments keep their alternatives; -1 stands for none.
ParamDescriptorGUIArgs ParamDescriptorGUIArgs::withoutAlternatives() const {
    ParamDescriptorGUIArgs args = *this;
    args.alternatives = -1;
    return args;
}

ParamDescriptorGUI::ParamDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : m_descriptor(args.descriptor),
      m_changedCallback(args.changedCallback),
      m_buttonCallback(args.buttonCallback),
      m_pUnitsManager(args.unitsManager),
      m_usedRows(0),
      m_usedCols(0),
      m_alternatives(args.alternatives),
      m_pControlsCreator(nullptr),
      m_bCustomControls(false) {}

ParamDescriptorGUI::~ParamDescriptorGUI() {}

void ParamDescriptorGUI::init(ControlsCreator* creator) { m_pControlsCreator = creator; }

// Null until init has been given a creator, so callers need a fallback, as
// ParameterMapDescriptorGUI::owningPanel has.
wxWindow* ParamDescriptorGUI::getParentPanel() const {
    return m_pControlsCreator ? m_pControlsCreator->getParent() : nullptr;
}

boost::shared_ptr<OrvaneGraphicLayout> ParamDescriptorGUI::getGraphicLayout() const {
    return m_pControlsCreator ? m_pControlsCreator->getGraphicLayout()
                              : boost::shared_ptr<OrvaneGraphicLayout>();
}

const boost::any& ParamDescriptorGUI::get() const { return m_value; }

void ParamDescriptorGUI::checkValue(boost::any& value) const {}

void ParamDescriptorGUI::set(const boost::any& value) { m_value = value; }

void ParamDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {}

wxWindow* ParamDescriptorGUI::getMainWidget() const { return nullptr; }

void ParamDescriptorGUI::enableInputs(bool enable) {}

void ParamDescriptorGUI::selectInputContent(bool select) {}

void ParamDescriptorGUI::closeChildWindows() {}

bool ParamDescriptorGUI::hasSubDlgOpen() const { return false; }

void ParamDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                   const ParamDescriptorGUIStyle& style, int row, int col) {}

// The callback receives the bind but not the value, so an override must update m_value before it
// calls this. The bind is empty when the descriptor has none.
void ParamDescriptorGUI::changed() {
    std::string bind;
    ci::get_param("bind", m_descriptor, bind);
    m_changedCallback(bind);
}

}  // namespace OrvaneWidgets
