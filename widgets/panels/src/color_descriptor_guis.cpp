/*
 * Edits a colour, a colour with a gain, and a black-body temperature with a gain, showing the
 * colour in a themed swatch or the toolkit's picker. The colour editor is the base of the other
 * two; its event handlers update the control, write m_value and call the virtual changed(). The
 * derived editors override changed() to rebuild their pair from the controls and number fields
 * before reporting it. The control must therefore show the new colour before changed() runs. The
 * control holds bytes while the parameter holds floats, so a colour read back from it comes in
 * steps of 1/255.
 */
#include "color_descriptor_guis.h"

#include <cmath>

#include <wx/clrpicker.h>
#include <wx/colordlg.h>
#include <wx/colourdata.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <ci/image/blackbody.h>
#include <ci/param.h>
#include <controls/color_ctrl.h>
#include <controls/color_panel.h>
#include <controls/graphic_layout.h>

#include "controls_creator.h"
#include "layout_helpers.h"
#include "numeric_descriptor_gui.h"

namespace OrvaneWidgets {

namespace {

typedef ci::math::vec4<float> Color;
// Colour first, gain second. any_cast matches types exactly, so a pair with a double for the gain
// would not be accepted as this type.
typedef std::pair<Color, float> GainedColor;
// Temperature first, gain second.
typedef std::pair<float, float> Blackbody;

const int kMainFlags = wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL;
// The pop-up picker keeps this far above the bottom of the screen.
const int kScreenBottomMargin = 50;

ColourDialogHook& colourDialogHook() {
    // A function-local static is built on first use, so the hook can be set from other static
    // initialisers whatever their order.
    static ColourDialogHook hook;
    return hook;
}

// Keeps the low eight bits and does not clamp: 255 stays 255 but 256 becomes 0, so callers need
// channels from 0 to 1.
unsigned char channelByte(int c) { return static_cast<unsigned char>(c & 0xff); }

// A picker channel as the swatch shows it: truncated, in double precision.
unsigned char truncatedByte(float c) {
    // For example, 0.999 gives 254.745 and so 254; only a full 1.0 reaches 255.
    return channelByte(static_cast<int>(std::trunc(static_cast<double>(c) * 255.0)));
}

// Returns false when the default is missing or has another type, and then leaves out alone, so
// callers fill it with their fallback first.
template <typename T>
bool readDefault(const std::map<std::string, boost::any>& descriptor, T& out) {
    std::map<std::string, boost::any>::const_iterator it = descriptor.find("default");
    if (it == descriptor.end())
        return false;
    const T* v = boost::any_cast<T>(&it->second);
    if (!v)
        return false;
    out = *v;
    return true;
}

// A number field of a light parameter: the parameter's whole descriptor with its own type and
// name, so the parameter's limits, format and tooltip apply to the field as well.
std::map<std::string, boost::any> fieldDescriptor(const std::map<std::string, boost::any>& d,
                                                  const char* name) {
    // Changes go into a copy, so the parameter's own descriptor keeps its type and name.
    std::map<std::string, boost::any> field = d;
    field["type"] = std::string("float");
    field["name"] = wxGetTranslation(name).ToStdWstring();
    return field;
}

}  // namespace

// Alpha is not shown: the result is opaque whatever color[3] holds.
wxColour colorToShown(const ci::math::vec4<float>& color) {
    return wxColour(channelByte(colorNear(color[0] * 255.0f)),
                    channelByte(colorNear(color[1] * 255.0f)),
                    channelByte(colorNear(color[2] * 255.0f)), 255);
}

// The reverse step, for example 51 to 0.2. Alpha becomes 1, so a transparency held before is not
// carried through the control.
ci::math::vec4<float> colorFromShown(const wxColour& colour) {
    return Color(colour.Red() / 255.0f, colour.Green() / 255.0f, colour.Blue() / 255.0f, 1.0f);
}

int showColourDialog(wxWindow* parent, const wxPoint& position, wxColourData& data) {
    // An installed hook replaces the dialog entirely, and its result is returned as it is.
    // OnButtonClicked takes the colour from data only on wxID_OK.
    if (colourDialogHook())
        return colourDialogHook()(parent, position, data);
    wxColourDialog dialog(parent, &data);
    dialog.Move(position);
    const int result = dialog.ShowModal();
    // On cancel the caller's data stays as it was.
    if (result == wxID_OK)
        data = dialog.GetColourData();
    return result;
}

// Returns the earlier hook so the caller can put it back; setting an empty one brings the
// toolkit's dialog back.
ColourDialogHook setColourDialogHook(ColourDialogHook hook) {
    ColourDialogHook previous = colourDialogHook();
    colourDialogHook() = hook;
    return previous;
}

// ---- ColorDescriptorGUI ----

ColorDescriptorGUI::ColorDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : ParamDescriptorGUI(args),
      m_colorControl(nullptr),
      m_nameLabel(nullptr),
      m_colorCtrl(nullptr),
      m_dialogOpen(false),
      m_readOnly(false) {}

void ColorDescriptorGUI::checkValue(boost::any& value) const {
    if (boost::any_cast<Color>(&value))
        return;
    // The last resort, when neither the value nor the descriptor's default is a colour, is black
    // with alpha 0.
    Color c(0, 0, 0, 0);
    readDefault(m_descriptor, c);
    value = c;
}

void ColorDescriptorGUI::set(const boost::any& value) {
    boost::any v = value;
    // Not the virtual one: the light editors show their colour part through here.
    ColorDescriptorGUI::checkValue(v);
    showColour(colorToShown(boost::any_cast<const Color&>(v)));
    // Stores the checked floats, not the bytes on show, so a value that is only set and never
    // edited keeps its precision and alpha.
    m_value = v;
}

void ColorDescriptorGUI::getTopLeftCorner(wxPoint& corner) const {
    if (m_nameLabel)
        corner = m_nameLabel->GetPosition();
}

void ColorDescriptorGUI::enableInputs(bool enable) {
    // A read-only toolkit picker stays disabled (createGUI says why); a read-only swatch
    // simply does not listen to clicks.
    const bool locked = m_readOnly && !m_bCustomControls;
    if (m_colorControl)
        m_colorControl->Enable(enable && !locked);
}

// The first test covers the themed pop-up, the second the toolkit dialog while OnButtonClicked
// runs it.
bool ColorDescriptorGUI::hasSubDlgOpen() const {
    return (m_colorCtrl && m_colorCtrl->IsShown()) || m_dialogOpen;
}

// Only changes the display: m_value is untouched, and neither branch sends a colour event, so set
// can use it without reporting a change.
void ColorDescriptorGUI::showColour(const wxColour& colour) {
    if (!m_colorControl)
        return;
    if (m_bCustomControls) {
        m_colorControl->SetBackgroundColour(colour);
        // The new background appears only once the panel is repainted.
        m_colorControl->Refresh();
    } else if (wxColourPickerCtrl* picker = dynamic_cast<wxColourPickerCtrl*>(m_colorControl)) {
        picker->SetColour(colour);
    }
}

// Reads the colour back from the control, which is where GainedColorDescriptorGUI::changed gets
// its colour part. Before createGUI has made a control the answer is black.
wxColour ColorDescriptorGUI::shownColour() const {
    if (!m_colorControl)
        return *wxBLACK;
    if (m_bCustomControls)
        return m_colorControl->GetBackgroundColour();
    if (wxColourPickerCtrl* picker = dynamic_cast<wxColourPickerCtrl*>(m_colorControl))
        return picker->GetColour();
    return *wxBLACK;
}

void ColorDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                   const ParamDescriptorGUIStyle& style, int row, int col) {
    boost::shared_ptr<OrvaneGraphicLayout> layout = getGraphicLayout();
    // The label takes one column; without a name there is no label and no column for it.
    const int labelCols = addLabel(m_descriptor, layout, parent, sizer, style, row, col, false,
                                   false, 1, &m_nameLabel, true)
                              ? 1
                              : 0;

    // Kept in a member because enableInputs and the picker handlers consult it later.
    m_readOnly = false;
    ci::get_param<bool>("read_only", m_descriptor, m_readOnly);
    std::wstring tooltip;
    ci::get_param("tooltip", m_descriptor, tooltip);
    wxSize size = wxDefaultSize;
    std::map<std::string, boost::any>::const_iterator s = m_descriptor.find("size");
    if (s != m_descriptor.end())
        if (const wxSize* sz = boost::any_cast<wxSize>(&s->second))
            size = *sz;

    // The swatch needs both the switch and a layout, since its pop-up is built from the layout;
    // otherwise the toolkit's picker is used.
    if (m_bUseCustomControls && layout) {
        // Only a dimension left at -1 is filled in: four characters wide and one text line high.
        if (size.x == -1)
            size.x = parent->GetTextExtent("XXXX").x;
        if (size.y == -1)
            size.y = parent->GetTextExtent("X").y;
        wxPanel* swatch = new wxPanel(parent, wxID_ANY, wxPoint(0, -100), size,
                                      wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
        if (!m_readOnly)
            swatch->Bind(wxEVT_LEFT_DOWN, &ColorDescriptorGUI::OnColourLeftDown, this);
        m_colorControl = swatch;
        m_colorCtrl = new OrvaneColorCtrl(swatch, layout);
        m_colorCtrl->Bind(wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED,
                          &ColorDescriptorGUI::OnColourChanged, this);
        layout->initControl(m_colorCtrl);
        // showColour and shownColour rely on this flag to treat m_colorControl as a swatch whose
        // background is the colour.
        m_bCustomControls = true;
    } else {
        wxColourPickerCtrl* picker =
            new wxColourPickerCtrl(parent, wxID_ANY, *wxBLACK, wxPoint(0, -100), size, 0,
                                   wxDefaultValidator, "colourpicker");
        // A picker whose button reports clicks (the generic one) would open the toolkit's
        // dialog by itself: this handler, bound after the picker's own, runs first and does
        // not pass the click on. A native picker (GTK) opens its own dialog and only reports
        // the chosen colour; a read-only one can only be kept from opening by disabling it.
        picker->GetPickerCtrl()->Bind(wxEVT_BUTTON, &ColorDescriptorGUI::OnButtonClicked, this);
        picker->Bind(wxEVT_COLOURPICKER_CHANGED, &ColorDescriptorGUI::OnColourPickerChanged,
                     this);
        if (m_readOnly)
            picker->Disable();
        m_colorControl = picker;
    }
    m_colorControl->SetToolTip(tooltip);
    // After the label, and one column further under a type choice.
    const int colOffset = labelCols + (m_alternatives == 1 ? 1 : 0);
    // With a label and no type choice the control sits at col + 1, with both at col + 2, and with
    // neither at col itself.
    addToGrid(sizer, m_colorControl, wxGBPosition(row, col + colOffset), wxGBSpan(1, 1),
              kMainFlags, style.m_controlsBorder);
    m_usedRows = 1;
    // A fixed width, whatever the label took: the control lies at col + 2 at most, so the derived
    // editors can put their fields from col + 3 on.
    m_usedCols = 3;
}

void ColorDescriptorGUI::OnColourLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (!m_colorCtrl || !m_colorControl)
        return;
    const wxPoint at = m_colorControl->GetScreenPosition();
    const wxSize swatch = m_colorControl->GetSize();
    const wxSize picker = m_colorCtrl->GetSize();
    const int screenWidth = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    const int screenHeight = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    // Opens to the right of the swatch and is pushed back at the screen edge. On a screen 1920
    // wide, a picker 300 wide that would start at 1700 moves to 1620.
    int x = at.x + swatch.x;
    if (x + picker.x > screenWidth)
        x = screenWidth - picker.x;
    // Level with the swatch unless that runs too low. On a screen 1080 high, a picker 400 high at
    // 800 would end at 1200, past the limit of 1030, and moves up to 630.
    int y = at.y;
    if (y + picker.y > screenHeight - kScreenBottomMargin)
        y = screenHeight - picker.y - kScreenBottomMargin;
    m_colorCtrl->Move(x, y);
    const wxColour shown = m_colorControl->GetBackgroundColour();
    // The pop-up starts from the colour on show, loaded before it appears.
    m_colorCtrl->setRGB(ci::math::vec3<float>(shown.Red() / 255.0f, shown.Green() / 255.0f,
                                              shown.Blue() / 255.0f));
    m_colorCtrl->Show(true);
}

void ColorDescriptorGUI::OnColourChanged(wxCommandEvent& event) {
    event.Skip();
    if (!m_colorCtrl || !m_colorControl)
        return;
    const ci::math::vec3<float>& rgb = m_colorCtrl->getRGB();
    // Must come before changed(): the gained editor reads its colour from this background and
    // would otherwise report the previous one.
    m_colorControl->SetBackgroundColour(
        wxColour(truncatedByte(rgb[0]), truncatedByte(rgb[1]), truncatedByte(rgb[2]), 255));
    // The plain editor keeps the picker's full floats here. The derived editors overwrite this in
    // their changed().
    m_value = Color(rgb[0], rgb[1], rgb[2], 1.0f);
    changed();
    m_colorControl->Refresh(true);
}

void ColorDescriptorGUI::OnButtonClicked(wxCommandEvent& event) {
    // Not skipped: the picker's own handler would open a second dialog.
    wxColourPickerCtrl* picker = dynamic_cast<wxColourPickerCtrl*>(m_colorControl);
    if (!picker || m_readOnly)
        return;
    // Takes the focus away from whichever field holds it before the modal dialog starts.
    if (wxWindow* panel = getParentPanel())
        panel->SetFocus();
    wxColourData data;
    data.SetColour(picker->GetColour());
    data.SetChooseFull(true);
    // Set before the call because a modal dialog runs its own event loop, in which hasSubDlgOpen
    // can be asked. It is cleared after changed(), so listeners called from there still see the
    // dialog as open.
    m_dialogOpen = true;
    const int result = showColourDialog(picker->GetParent(), picker->GetScreenPosition(), data);
    if (result == wxID_OK) {
        // SetColour sends no picker event, so the value is taken and reported by hand. The picker
        // comes first because a derived changed() may read it.
        picker->SetColour(data.GetColour());
        m_value = colorFromShown(picker->GetColour());
        changed();
    }
    m_dialogOpen = false;
}

void ColorDescriptorGUI::OnColourPickerChanged(wxColourPickerEvent& event) {
    event.Skip();
    wxColourPickerCtrl* picker = dynamic_cast<wxColourPickerCtrl*>(m_colorControl);
    if (!picker || m_readOnly)
        return;
    // The picker already holds the chosen colour when this event arrives, so it only needs
    // reading.
    m_value = colorFromShown(picker->GetColour());
    changed();
}

// ---- GainedColorDescriptorGUI ----

GainedColorDescriptorGUI::GainedColorDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : ColorDescriptorGUI(args) {
    // The gain is a complete number editor of its own, created here so that set can hand it a
    // value before createGUI. Its change callback captures this and leads to the virtual
    // changed().
    m_gainGUI.reset(new FloatDescriptorGUI(
        {fieldDescriptor(m_descriptor, "Gain"),
         [this](const std::string& bind) { gainChanged(bind); }, ButtonCallback(),
         m_pUnitsManager, -1},
        false));
}

void GainedColorDescriptorGUI::checkValue(boost::any& value) const {
    if (boost::any_cast<GainedColor>(&value))
        return;
    // Without a usable default the gain is 1 and the colour black with alpha 0.
    GainedColor c(Color(0, 0, 0, 0), 1.0f);
    readDefault(m_descriptor, c);
    value = c;
}

void GainedColorDescriptorGUI::set(const boost::any& value) {
    boost::any v = value;
    checkValue(v);
    const GainedColor& c = boost::any_cast<const GainedColor&>(v);
    // This call leaves a bare colour in m_value. The pair is stored at the end of the method to
    // replace it, so that assignment must stay last.
    ColorDescriptorGUI::set(boost::any(c.first));
    m_gainGUI->set(boost::any(c.second));
    m_value = v;
}

void GainedColorDescriptorGUI::enableInputs(bool enable) {
    ColorDescriptorGUI::enableInputs(enable);
    m_gainGUI->enableInputs(enable);
}

void GainedColorDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                         const ParamDescriptorGUIStyle& style, int row, int col) {
    // Must run first, since it sets the m_usedCols that places the gain cell below.
    ColorDescriptorGUI::createGUI(parent, sizer, style, row, col);
    m_gainGUI->init(m_pControlsCreator);
    // A grid of its own lets the gain's label and number share one outer column, the one at col +
    // 3.
    wxGridBagSizer* cell = new wxGridBagSizer(0, 0);
    m_gainGUI->createGUI(parent, cell, style, 0, 0);
    addToGrid(sizer, cell, wxGBPosition(row, col + m_usedCols), wxGBSpan(1, 1),
              wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
}

// Yields 0 when the field holds no float, rather than throwing as the reference form of any_cast
// would.
float GainedColorDescriptorGUI::fieldValue(
    const boost::shared_ptr<FloatDescriptorGUI>& field) const {
    const float* v = boost::any_cast<float>(&field->get());
    return v ? *v : 0.0f;
}

// Colour handlers and the gain callback both end here, so both halves are read again. The colour
// comes from the control, with alpha 1, even if only the gain moved. Reporting goes to
// ParamDescriptorGUI.
void GainedColorDescriptorGUI::changed() {
    m_value = GainedColor(colorFromShown(shownColour()), fieldValue(m_gainGUI));
    ParamDescriptorGUI::changed();
}

void GainedColorDescriptorGUI::gainChanged(const std::string& /*bind*/) { changed(); }

// ---- BlackbodyDescriptorGUI ----

BlackbodyDescriptorGUI::BlackbodyDescriptorGUI(const ParamDescriptorGUIArgs& args)
    : GainedColorDescriptorGUI(args) {
    std::map<std::string, boost::any> temperature = fieldDescriptor(m_descriptor, "Temperature");
    // Kelvins, shown as they are: the units manager converts nothing.
    temperature["unit"] = std::wstring();
    // The base constructor has already made the gain field. Temperature has its own callback
    // because it must also recolour the control.
    m_temperatureGUI.reset(new FloatDescriptorGUI(
        {temperature, [this](const std::string& bind) { temperatureChanged(bind); },
         ButtonCallback(), m_pUnitsManager, -1},
        false));
}

void BlackbodyDescriptorGUI::checkValue(boost::any& value) const {
    if (boost::any_cast<Blackbody>(&value))
        return;
    // Without a usable default the parameter starts at 6500 kelvins and a gain of 1.
    Blackbody b(6500.0f, 1.0f);
    readDefault(m_descriptor, b);
    value = b;
}

void BlackbodyDescriptorGUI::set(const boost::any& value) {
    boost::any v = value;
    checkValue(v);
    const Blackbody& b = boost::any_cast<const Blackbody&>(v);
    m_temperatureGUI->set(boost::any(b.first));
    m_gainGUI->set(boost::any(b.second));
    // The colour is derived from the temperature and is not part of the stored pair.
    updateColor(b.first);
    m_value = v;
}

void BlackbodyDescriptorGUI::enableInputs(bool enable) { ColorDescriptorGUI::enableInputs(enable); }

void BlackbodyDescriptorGUI::createGUI(wxWindow* parent, wxGridBagSizer* sizer,
                                       const ParamDescriptorGUIStyle& style, int row, int col) {
    // Calls the colour editor directly and skips the gained version, which would create the gain
    // field in a cell of its own; here the loop below creates it.
    ColorDescriptorGUI::createGUI(parent, sizer, style, row, col);
    for (const boost::shared_ptr<FloatDescriptorGUI>& field : {m_temperatureGUI, m_gainGUI}) {
        field->init(m_pControlsCreator);
        // Fields go side by side, temperature first at col + 3. If it uses 3 columns, m_usedCols
        // grows to 6 and the gain starts at col + 6.
        field->createGUI(parent, sizer, style, row, col + m_usedCols);
        m_usedCols += field->getUsedCols();
    }
}

void BlackbodyDescriptorGUI::changed() {
    // Built from the two number fields alone; the colour on show is not read.
    m_value = Blackbody(fieldValue(m_temperatureGUI), fieldValue(m_gainGUI));
    ParamDescriptorGUI::changed();
}

void BlackbodyDescriptorGUI::temperatureChanged(const std::string& /*bind*/) {
    // The colour is refreshed before the change is reported, so listeners find the control up to
    // date. A gain change skips this step, as the colour does not depend on it.
    updateColor(fieldValue(m_temperatureGUI));
    changed();
}

// Changes only the display and leaves m_value alone, so both set and temperatureChanged can call
// it.
void BlackbodyDescriptorGUI::updateColor(float temperature) {
    float r = 0, g = 0, b = 0;
    ci::image::blackbodyToRGB(temperature, r, g, b, true);
    showColour(colorToShown(Color(r, g, b, 1.0f)));
}

}  // namespace OrvaneWidgets
