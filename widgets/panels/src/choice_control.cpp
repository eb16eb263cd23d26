#include "choice_control.h"

#include <wx/choice.h>

#include <controls/combo_box.h>
#include <controls/graphic_layout.h>

#include "panels/param_descriptor_gui.h"

namespace OrvaneWidgets {

namespace {

class StandardChoice : public ChoiceControl {
public:
    explicit StandardChoice(wxChoice* choice) : m_choice(choice) {}

    wxWindow* getWindow() const override { return m_choice; }
    bool isCustom() const override { return false; }
    int getSelection() const override { return m_choice->GetSelection(); }
    void setSelection(int n) override { m_choice->SetSelection(n); }
    unsigned int getCount() const override { return m_choice->GetCount(); }
    void* getClientData(unsigned int n) const override { return m_choice->GetClientData(n); }
    void setClientData(unsigned int n, void* data) override { m_choice->SetClientData(n, data); }
    void closePopup() override {}

protected:
    wxEventType selectionEventType() const override { return wxEVT_CHOICE; }

private:
    wxChoice* m_choice;
};

class CustomChoice : public ChoiceControl {
public:
    explicit CustomChoice(OrvaneComboBox* combo) : m_combo(combo) {}

    wxWindow* getWindow() const override { return m_combo; }
    bool isCustom() const override { return true; }
    int getSelection() const override { return m_combo->GetSelection(); }
    void setSelection(int n) override { m_combo->SetSelection(n); }
    unsigned int getCount() const override { return m_combo->GetCount(); }
    void* getClientData(unsigned int n) const override { return m_combo->GetClientData(n); }
    void setClientData(unsigned int n, void* data) override { m_combo->SetClientData(n, data); }
    void closePopup() override { m_combo->closePopup(); }

protected:
    wxEventType selectionEventType() const override { return wxEVT_COMBOBOX; }

private:
    OrvaneComboBox* m_combo;
};

}  // namespace

std::shared_ptr<ChoiceControl> ChoiceControl::create(
    wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const wxArrayString& items,
    const boost::shared_ptr<OrvaneGraphicLayout>& layout) {
    if (!ParamDescriptorGUI::m_bUseCustomControls)
        return std::make_shared<StandardChoice>(
            new wxChoice(parent, id, pos, size, items, 0, wxDefaultValidator, "choice"));
    OrvaneComboBox* combo =
        new OrvaneComboBox(parent, id, pos, size, items, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    if (layout)
        layout->initControl(combo);
    return std::make_shared<CustomChoice>(combo);
}

}  // namespace OrvaneWidgets
