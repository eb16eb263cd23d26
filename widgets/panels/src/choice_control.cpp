/*
 * Puts wxChoice and OrvaneComboBox behind the ChoiceControl interface. One template forwards the
 * item calls, explicit specialisations supply what differs between the two, and create picks the
 * kind and wraps the new control.
 */
#include "choice_control.h"

#include <wx/choice.h>

#include <controls/combo_box.h>
#include <controls/graphic_layout.h>

#include "panels/param_descriptor_gui.h"

namespace OrvaneWidgets {

namespace {

// Both kinds offer the item calls of the toolkit's item containers under the same names; they
// differ in the event that reports a pick and in the popup.
template <typename Control>
class ChoiceOf : public ChoiceControl {
public:
    explicit ChoiceOf(Control* control) : m_control(control) {}

    wxWindow* getWindow() const override { return m_control; }
    bool isCustom() const override;
    int getSelection() const override { return m_control->GetSelection(); }
    void setSelection(int n) override { m_control->SetSelection(n); }
    unsigned int getCount() const override { return m_control->GetCount(); }
    void* getClientData(unsigned int n) const override { return m_control->GetClientData(n); }
    void setClientData(unsigned int n, void* data) override { m_control->SetClientData(n, data); }
    void closePopup() override;

protected:
    wxEventType selectionEventType() const override;

private:
    Control* m_control;
};

// isCustom, closePopup and selectionEventType have no general body, so a further control type
// needs its own three specialisations to link. They must also stay above create, whose make_shared
// calls instantiate the class.
template <>
bool ChoiceOf<wxChoice>::isCustom() const {
    return false;
}
template <>
void ChoiceOf<wxChoice>::closePopup() {}
template <>
wxEventType ChoiceOf<wxChoice>::selectionEventType() const {
    // bindSelection binds to this type, so it must be the event the control really sends; with
    // another one the handler would never run.
    return wxEVT_CHOICE;
}

template <>
bool ChoiceOf<OrvaneComboBox>::isCustom() const {
    return true;
}
template <>
void ChoiceOf<OrvaneComboBox>::closePopup() {
    m_control->closePopup();
}
template <>
wxEventType ChoiceOf<OrvaneComboBox>::selectionEventType() const {
    return wxEVT_COMBOBOX;
}

}  // namespace

std::shared_ptr<ChoiceControl> ChoiceControl::create(
    wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const wxArrayString& items,
    const boost::shared_ptr<OrvaneGraphicLayout>& layout) {
    // The switch is read on each call, so controls made before it changes keep their kind. The
    // layout plays no part in this branch.
    if (!ParamDescriptorGUI::m_bUseCustomControls)
        return std::make_shared<ChoiceOf<wxChoice>>(
            new wxChoice(parent, id, pos, size, items, 0, wxDefaultValidator, "choice"));
    OrvaneComboBox* combo =
        new OrvaneComboBox(parent, id, pos, size, items, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    // Without a layout the combo box is still made and simply stays unthemed.
    if (layout)
        layout->initControl(combo);
    return std::make_shared<ChoiceOf<OrvaneComboBox>>(combo);
}

}  // namespace OrvaneWidgets
