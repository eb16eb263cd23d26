/*
 * Defines the panel's event type and an event whose copies keep their command.
 */
#include "params_panel_event.h"

namespace OrvaneWidgets {

wxDEFINE_EVENT(ORVANE_PARAMS_PANEL_EVT, OrvaneParamsPanelEvent);

OrvaneParamsPanelEvent::OrvaneParamsPanelEvent(Command command, int eventType, int id)
    : wxCommandEvent(eventType, id), m_command(command) {}

OrvaneParamsPanelEvent::OrvaneParamsPanelEvent(const OrvaneParamsPanelEvent& other)
    : wxCommandEvent(other), m_command(other.m_command) {}

// wxPostEvent() queues this copy; the inherited Clone() would yield a plain wxCommandEvent without
// m_command.
wxEvent* OrvaneParamsPanelEvent::Clone() const { return new OrvaneParamsPanelEvent(*this); }

}  // namespace OrvaneWidgets
