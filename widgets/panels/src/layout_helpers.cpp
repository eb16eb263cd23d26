/*
 * Turns loosely typed descriptor entries into sizes, spans, labels and text controls for the
 * parameter editors. The readers look a key up in the map and try the accepted value types one
 * after another, so an entry of another type is treated much like a missing one. The two control
 * builders read their texts and sizes through those readers, create the control and, when asked,
 * place it with addToGrid, which filters the sizer flags first. Nothing is kept between calls;
 * results go back through return values and the callers' output arguments.
 */
#include "layout_helpers.h"

#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <controls/graphic_layout.h>
#include <controls/text_ctrl.h>

#include <ci/bind_path.h>
#include <ci/descriptors.h>
#include <ci/math/vec.h>
#include <ci/parameter_map_vector.h>

namespace OrvaneWidgets {

namespace {

// wxEXPAND with centring in both directions leaves nothing to expand: the toolkit refuses the
// combination, so the horizontal centring goes.
int gridFlags(int flags) {
    // Bottom and right alignment count here just as centring does. For example wxEXPAND |
    // wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL loses wxALIGN_RIGHT, while wxEXPAND with a vertical
    // alignment alone passes unchanged.
    if ((flags & wxEXPAND) && (flags & (wxALIGN_BOTTOM | wxALIGN_CENTER_VERTICAL)) &&
        (flags & (wxALIGN_RIGHT | wxALIGN_CENTER_HORIZONTAL)))
        flags &= ~(wxALIGN_RIGHT | wxALIGN_CENTER_HORIZONTAL);
    return flags;
}

// Gives a pointer into the descriptor's own entry, so it is valid only while that entry lives
// unchanged. Both elements must hold exactly int, because any_cast does not convert: a list of two
// doubles gives null, as does a list of three ints.
const std::vector<boost::any>* intPair(const Descriptor& descriptor, const std::string& key) {
    Descriptor::const_iterator it = descriptor.find(key);
    if (it == descriptor.end())
        return nullptr;
    const std::vector<boost::any>* v = boost::any_cast<std::vector<boost::any>>(&it->second);
    if (!v || v->size() != 2 || !boost::any_cast<int>(&(*v)[0]) || !boost::any_cast<int>(&(*v)[1]))
        return nullptr;
    return v;
}

}  // namespace

wxSizerItem* addToGrid(wxGridBagSizer* sizer, wxWindow* window, const wxGBPosition& pos,
                       const wxGBSpan& span, int flags, int border) {
    return sizer->Add(window, pos, span, gridFlags(flags), border);
}

wxSizerItem* addToGrid(wxGridBagSizer* sizer, wxSizer* child, const wxGBPosition& pos,
                       const wxGBSpan& span, int flags, int border) {
    return sizer->Add(child, pos, span, gridFlags(flags), border);
}

// Border bits survive: wxEXPAND | wxALIGN_RIGHT | wxALL becomes wxEXPAND | wxALL. Without wxEXPAND
// the flags come back untouched.
int boxFlags(int flags) {
    if (flags & wxEXPAND)
        flags &= ~(wxALIGN_RIGHT | wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM |
                   wxALIGN_CENTER_VERTICAL);
    return flags;
}

bool addLabel(const Descriptor& descriptor, boost::shared_ptr<OrvaneGraphicLayout> layout,
              wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style, int row,
              int col, bool rightAlign, bool centerHorizontal, int colSpan, wxStaticText** outLabel,
              bool addToSizer) {
    std::wstring text;
    ci::get_param("name", descriptor, text);
    // A missing or empty name ends here, before outLabel is written, so a caller must not rely on
    // outLabel after false.
    if (text.empty())
        return false;
    std::wstring tooltip;
    ci::get_param("tooltip", descriptor, tooltip);
    wxSize size;
    getSize(descriptor, "label_size", size);
    wxStaticText* label = new wxStaticText(parent, -1, text, wxPoint(0, -100), size,
                                           rightAlign ? wxALIGN_RIGHT : 0, "staticText");
    label->SetToolTip(tooltip);
    if (addToSizer) {
        int flags = wxALIGN_CENTER_VERTICAL | wxALL;
        if (rightAlign)
            flags |= wxALIGN_RIGHT;
        if (centerHorizontal)
            flags |= wxALIGN_CENTER_HORIZONTAL;
        addToGrid(sizer, label, wxGBPosition(row, col), wxGBSpan(1, colSpan > 0 ? colSpan : 1),
                  flags, style.m_controlsBorder);
    }
    if (layout)
        label->SetForegroundColour(layout->getSettings().m_labelColour);
    if (outLabel)
        *outLabel = label;
    return true;
}

void getSize(const Descriptor& descriptor, const std::string& key, wxSize& size) {
    // The caller's size is overwritten first, so a missing key or an unknown type gives
    // wxDefaultSize and not the value passed in. getSpan works the other way round.
    size = wxDefaultSize;
    Descriptor::const_iterator it = descriptor.find(key);
    if (it == descriptor.end())
        return;
    if (const wxSize* s = boost::any_cast<wxSize>(&it->second)) {
        size = *s;
    } else if (const ci::math::vec2<int>* v = boost::any_cast<ci::math::vec2<int>>(&it->second)) {
        size = wxSize(v->x(), v->y());
    } else if (const std::vector<boost::any>* p = intPair(descriptor, key)) {
        size = wxSize(boost::any_cast<int>((*p)[0]), boost::any_cast<int>((*p)[1]));
    }
}

// Stricter than getSize: a list of two ints is not accepted here and gives (-1, -1).
wxSize getDescriptorSize(const Descriptor& descriptor) {
    Descriptor::const_iterator it = descriptor.find("size");
    if (it != descriptor.end()) {
        if (const wxSize* size = boost::any_cast<wxSize>(&it->second))
            return *size;
        if (const ci::math::vec2<int>* size = boost::any_cast<ci::math::vec2<int>>(&it->second))
            return wxSize(size->x(), size->y());
    }
    return wxSize(-1, -1);
}

wxTextCtrl* addTextControl(const Descriptor& descriptor,
                           boost::shared_ptr<OrvaneGraphicLayout> layout, wxWindow* parent,
                           wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style, int row,
                           int col, bool useSizeWidth, bool setToolTip, bool addToSizer) {
    std::wstring tooltip;
    ci::get_param("tooltip", descriptor, tooltip);
    wxSize size;
    getSize(descriptor, "size", size);
    if (!useSizeWidth)
        size.x = -1;
    bool readOnly = false;
    ci::get_param<bool>("read_only", descriptor, readOnly);
    // The height alone picks the style. Without a "size" it is -1, which is below the limit, so
    // the control is single-line; a height of 51 already makes it multi-line.
    const long textStyle = size.y <= 50 ? (wxTE_PROCESS_ENTER | wxTE_RIGHT) : wxTE_MULTILINE;
    wxTextCtrl* text = nullptr;
    wxWindow* holder = nullptr;
    if (ParamDescriptorGUI::m_bUseCustomControls && layout) {
        // The library's own text control inside the holder panel that the layout makes.
        OrvaneTextCtrl* custom = nullptr;
        holder = layout->createOrvaneTextCtrl(parent, &custom, textStyle, size);
        custom->Move(0, -100);
        text = custom;
    } else {
        text = new wxTextCtrl(parent, -1, wxEmptyString, wxPoint(0, -100), size, textStyle,
                              wxDefaultValidator, "text");
        holder = text;
    }
    if (setToolTip)
        text->SetToolTip(tooltip);
    text->SetEditable(!readOnly);
    // The sizer has to manage the holder, since a custom text control sits inside that panel and
    // cannot be laid out apart from it.
    if (addToSizer)
        addToGrid(sizer, holder, wxGBPosition(row, col), wxGBSpan(1, 1),
                  wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, style.m_controlsBorder);
    return text;
}

// The result is never null but may point to `storage`, so `storage` must outlive each use of it. A
// descriptor with neither kind of list yields `storage` as the caller passed it.
const std::vector<Descriptor>* getSubDescriptors(const Descriptor& descriptor,
                                                 std::vector<Descriptor>& storage) {
    ci::ParameterMapVector sub = ci::getParameterSubDefinitions(descriptor);
    if (sub.mapVector())
        return sub.mapVector();
    if (sub.anyVector())
        ci::copy(*sub.anyVector(), storage);
    return &storage;
}

void getSpan(const Descriptor& descriptor, wxGBSpan& span) {
    Descriptor::const_iterator it = descriptor.find("span");
    if (it == descriptor.end())
        return;
    // -1 marks a member as not given, so the checks at the end skip it. With a list {0, 3} the row
    // span stays the caller's and the column span becomes 3. A wxGBSpan is taken whole, without
    // these checks.
    int rows = -1, cols = -1;
    if (const wxGBSpan* s = boost::any_cast<wxGBSpan>(&it->second)) {
        span = *s;
        return;
    } else if (const ci::math::vec2<int>* v = boost::any_cast<ci::math::vec2<int>>(&it->second)) {
        rows = v->x();
        cols = v->y();
    } else if (const std::vector<boost::any>* p = intPair(descriptor, "span")) {
        rows = boost::any_cast<int>((*p)[0]);
        cols = boost::any_cast<int>((*p)[1]);
    }
    if (rows > 0)
        span.SetRowspan(rows);
    if (cols > 0)
        span.SetColspan(cols);
}

}  // namespace OrvaneWidgets
