#pragma once
// Helpers the descriptor GUIs share: reading layout keys from a descriptor and creating the
// label and the text control that almost every editor has. Controls are created at (0, -100),
// outside the visible area, until the grid places them.
#include <map>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/gbsizer.h>
#include <wx/gdicmn.h>

#include "panels/param_descriptor_gui.h"

class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace OrvaneWidgets {

typedef std::map<std::string, boost::any> Descriptor;

// The label from "name"; false, nothing created, without one.
bool addLabel(const Descriptor& descriptor, boost::shared_ptr<OrvaneGraphicLayout> layout,
              wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style, int row,
              int col, bool rightAlign, bool centerHorizontal, int colSpan, wxStaticText** outLabel,
              bool addToSizer);

// A size from a wxSize, a ci::math::vec2<int> or a list of exactly two ints; else (-1, -1).
void getSize(const Descriptor& descriptor, const std::string& key, wxSize& size);

// The descriptor's "size" when it holds a wxSize or a ci::math::vec2<int>, otherwise (-1, -1).
wxSize getDescriptorSize(const Descriptor& descriptor);

// A text control: single-line, right-aligned and sending Enter up to a height of 50, multi-line
// above. Returns the text control itself (with custom controls its holder may differ).
wxTextCtrl* addTextControl(const Descriptor& descriptor,
                           boost::shared_ptr<OrvaneGraphicLayout> layout, wxWindow* parent,
                           wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style, int row,
                           int col, bool useSizeWidth, bool setToolTip, bool addToSizer);

// The nested descriptor list, as a vector of descriptors (converted into `storage` when the
// descriptor keeps it as a list of values).
const std::vector<Descriptor>* getSubDescriptors(const Descriptor& descriptor,
                                                 std::vector<Descriptor>& storage);

// "span" as a wxGBSpan, a ci::math::vec2<int> (rows, columns) or a list of two ints; each
// positive member replaces the caller's value.
void getSpan(const Descriptor& descriptor, wxGBSpan& span);

// Adds a window or sizer to a grid; the flags are first stripped of the bits that the
// toolkit's grid sizers refuse (centring in both directions together with wxEXPAND).
wxSizerItem* addToGrid(wxGridBagSizer* sizer, wxWindow* window, const wxGBPosition& pos,
                       const wxGBSpan& span, int flags, int border);
wxSizerItem* addToGrid(wxGridBagSizer* sizer, wxSizer* child, const wxGBPosition& pos,
                       const wxGBSpan& span, int flags, int border);

// Flags for a box sizer: beside wxEXPAND, which fills the cross direction, the toolkit refuses
// alignment flags, so they go.
int boxFlags(int flags);

}  // namespace OrvaneWidgets
