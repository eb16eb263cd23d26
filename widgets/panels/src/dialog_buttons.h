#pragma once
// The row of OK and Cancel buttons that both parameter dialogs show below their panel.
#include <vector>

#include <boost/shared_ptr.hpp>

#include <ci/any_map.h>

class wxButton;
class wxPanel;
class wxStdDialogButtonSizer;
class wxWindow;

namespace OrvaneWidgets {

class OrvaneGraphicLayout;

// A panel in `dialog` holding the OK and Cancel buttons (stock labels) between two spacers.
wxPanel* createButtonsPanel(wxWindow* dialog, wxStdDialogButtonSizer*& buttonsSizer,
                            wxButton*& okButton, wxButton*& cancelButton);

// Hides the row when every descriptor is read-only (and so for an empty list); themes it when
// a layout is set.
void finishButtonsRow(wxPanel* buttonsPanel, wxStdDialogButtonSizer* buttonsSizer,
                      const std::vector<any_map>& descriptors,
                      const boost::shared_ptr<OrvaneGraphicLayout>& layout);

}  // namespace OrvaneWidgets
