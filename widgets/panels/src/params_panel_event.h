#pragma once
// The widget library's own command event: an editor queues it to itself to finish a change on
// the next pass of the event loop, after the toolkit notification it is inside has ended.
#include <wx/event.h>

namespace OrvaneWidgets {

class OrvaneParamsPanelEvent : public wxCommandEvent {
public:
    enum Command { VALUE_CHANGED = 1 };

    OrvaneParamsPanelEvent(Command command, int eventType, int id);
    OrvaneParamsPanelEvent(const OrvaneParamsPanelEvent& other);

    wxEvent* Clone() const override;

    Command getCommand() const { return m_command; }

private:
    Command m_command;
};

// Obtained once with wxNewEventType() when the library is loaded.
wxDECLARE_EVENT(ORVANE_PARAMS_PANEL_EVT, OrvaneParamsPanelEvent);

}  // namespace OrvaneWidgets
