#pragma once
// A drop-down list of texts behind one interface: the toolkit's wxChoice, or the library's own
// OrvaneComboBox while ParamDescriptorGUI::m_bUseCustomControls is set. The kind is chosen once,
// when the control is made. The control belongs to its parent window; the adapter only refers
// to it and must not be used once the control is gone.
#include <memory>

#include <boost/shared_ptr.hpp>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

namespace OrvaneWidgets {

class OrvaneGraphicLayout;

class ChoiceControl {
public:
    // Makes the control in `parent` with `items`. The combo box is borderless, named "panel"
    // and themed by `layout` when one is set; the standard choice is named "choice".
    static std::shared_ptr<ChoiceControl> create(
        wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
        const wxArrayString& items, const boost::shared_ptr<OrvaneGraphicLayout>& layout);

    virtual ~ChoiceControl() {}

    virtual wxWindow* getWindow() const = 0;
    // True for the library's own combo box.
    virtual bool isCustom() const = 0;
    virtual int getSelection() const = 0;
    virtual void setSelection(int n) = 0;
    virtual unsigned int getCount() const = 0;
    // Untyped client data of item n; the control does not own it.
    virtual void* getClientData(unsigned int n) const = 0;
    virtual void setClientData(unsigned int n, void* data) = 0;
    // Closes the popup list when it is open (the standard choice has none of its own).
    virtual void closePopup() = 0;

    // Binds `handler` of `object` to the command event by which the control reports a pick
    // (wxEVT_CHOICE or wxEVT_COMBOBOX); unbindSelection removes that binding again.
    template <typename Class, typename Object>
    void bindSelection(void (Class::*handler)(wxCommandEvent&), Object* object) {
        getWindow()->Bind(wxEventTypeTag<wxCommandEvent>(selectionEventType()), handler, object);
    }
    template <typename Class, typename Object>
    void unbindSelection(void (Class::*handler)(wxCommandEvent&), Object* object) {
        getWindow()->Unbind(wxEventTypeTag<wxCommandEvent>(selectionEventType()), handler, object);
    }

protected:
    virtual wxEventType selectionEventType() const = 0;
};

}  // namespace OrvaneWidgets
