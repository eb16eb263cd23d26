/*
 * Edits one colour, the RGB triple m_rgb, through six channel rows, a hexadecimal field, a wheel
 * and swatches. A field or slider edit is turned into a new m_rgb by the channel's table row;
 * updateControls then rewrites the controls from it and postColorChanged queues an event for the
 * owner. Hue, saturation and value are not stored but worked out from m_rgb at each read, so a
 * grey or black forgets its hue unless a small floor is kept under saturation and value. The
 * constructor must create the controls before it binds, fonts or fills them. The wheel image and
 * the fonts are shared by all panels and released at toolkit exit.
 */
#include "controls/color_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/module.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <ci/translation.h>

#include "controls/graphic_layout.h"
#include "controls/slider.h"
#include "controls/text_ctrl.h"
#include "color_panel_detail.h"

namespace OrvaneWidgets {

using namespace detail;

wxDEFINE_EVENT(wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED, wxCommandEvent);

// The three shared objects stay invalid until a panel's constructor fills them; IsOk tells whether
// that has happened.
wxBitmap OrvaneColorPanel::m_HBitmap;
wxFont OrvaneColorPanel::m_heavyFont;
wxFont OrvaneColorPanel::m_normalFont;

namespace {

typedef ci::math::vec3<float> Rgb;

// A relative path, so the image is looked up from the process's working directory.
const char* const kHueWheelImage = "Images/OrvaneColorPanelHueWheel.png";
const int kWheelSize = 150;
// Entry field styles: process Enter, text right-aligned and centred.
const long kFieldStyle = wxTE_PROCESS_ENTER | wxTE_RIGHT | wxTE_CENTRE;

#ifdef _WIN32
const int kFontPoints = 9;
#else
const int kFontPoints = 12;
#endif

// A number typed into a field; text that is not a finite number is refused.
bool parseNumber(const wxString& text, double& out) {
    double number = 0;
    if (!text.ToDouble(&number) || !std::isfinite(number))
        return false;
    out = number;
    return true;
}

// Rounds each channel to the nearest step of 1/255, so 0.2 becomes 51, and makes the result
// opaque. Unlike byteOf it does not clamp before rounding; byteWrapped brings the number into a
// byte.
wxColour swatchColour(const Rgb& rgb) {
    auto channel = [](float c) {
        return static_cast<unsigned char>(byteWrapped(colorNear(c * 255.0f)));
    };
    return wxColour(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 255);
}

}  // namespace

// Releases the shared bitmap and fonts while the toolkit still runs.
class ColorPanelModule : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override {
        // Assigning the null objects drops the shared references now. Left to static destruction,
        // they would go only after the toolkit has shut down.
        OrvaneColorPanel::m_HBitmap = wxNullBitmap;
        OrvaneColorPanel::m_heavyFont = wxNullFont;
        OrvaneColorPanel::m_normalFont = wxNullFont;
    }

private:
    wxDECLARE_DYNAMIC_CLASS(ColorPanelModule);
};

// The toolkit finds modules through their class information and creates them itself, so nothing
// here constructs this class. Without the two macros OnExit would not run.
wxIMPLEMENT_DYNAMIC_CLASS(ColorPanelModule, wxModule);

// Hue comes out in degrees from 0 to 360, saturation as spread over maximum, value as the maximum.
// For (0.2, 0.4, 1) the spread is 0.8 and blue leads: the sector is (0.2 - 0.4) / 0.8 + 4 = 3.75,
// so h = 225, s = 0.8, v = 1.
void colorToHSV(const Rgb& rgb, float& h, float& s, float& v) {
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    const float d = mx - mn;
    if (d > 0) {
        float sector;
        if (r >= mx)
            sector = (g - b) / d;
        else if (g >= mx)
            sector = (b - r) / d + 2;
        else
            sector = (r - g) / d + 4;
        h = 60 * sector;
        // Red leading with more blue than green gives a negative sector: (1, 0, 0.5) yields -30,
        // which is turned to 330.
        if (h < 0)
            h += 360;
        s = d / mx;
    } else {
        // A grey has no hue, so 0 stands in for it. Whatever hue the colour had before it turned
        // grey cannot be read back.
        h = 0;
        s = 0;
    }
    v = mx;
}

// The inverse of colorToHSV for hues of 0 and more. The whole part of h / 60 picks the sector and
// the fraction f moves one channel between p, the lowest, and v, the highest: q falls with f and t
// rises. For h = 225, s = 0.8, v = 1: i = 3, f = 0.75, p = 0.2, q = 0.4, giving (0.2, 0.4, 1).
Rgb colorFromHSV(float h, float s, float v) {
    // A hue that is no finite number has no sector (and could not be truncated to one).
    if (!std::isfinite(h) || s <= 0)
        return Rgb(v, v, v);
    // 360 is the same hue as 0. Unfolded, it would reach the default case with f = 0 and come out
    // as magenta instead of red.
    const float h6 = h >= 360 ? 0.0f : h / 60;
    const int i = static_cast<int>(h6);
    const float f = h6 - i;
    const float p = v * (1 - s);
    const float q = v * (1 - s * f);
    const float t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return Rgb(v, t, p);
    case 1:
        return Rgb(q, v, p);
    case 2:
        return Rgb(p, v, t);
    case 3:
        return Rgb(p, q, v);
    case 4:
        return Rgb(t, p, v);
    default:
        return Rgb(v, p, q);
    }
}

// Rounds to the nearest integer with halves going up, also below zero: 2.5 gives 3 and -2.5 gives
// -2. Not-a-number gives 0.
int colorNear(double x) {
    if (std::isnan(x))
        return 0;
    const double lo = std::floor(x);
    // The fraction is compared instead of adding 0.5 before the floor, because that sum can itself
    // round up for a number just below one half.
    const double r = x - lo >= 0.5 ? lo + 1 : lo;
    // Casting a double outside the int range is undefined behaviour, so results are held at the
    // limits; infinities end up here too.
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

namespace {

// Clamping before rounding keeps the result within two hexadecimal digits, which colorToHex
// depends on.
int byteOf(float c) { return colorNear(clampf(c * 255.0f, 0, 255)); }

// The channels of a colour, each read and changed on its own.
template <int K>
float component(const Rgb& rgb) {
    return rgb[K];
}
// The channel index is a template argument, so each instance is an ordinary function whose address
// fits the read and write pointers of ChannelRow.
template <int K>
Rgb withComponent(const Rgb& rgb, float x) {
    Rgb out = rgb;
    out[K] = x;
    return out;
}

struct Hsv {
    explicit Hsv(const Rgb& rgb) { colorToHSV(rgb, h, s, v); }
    float h, s, v;
};

float hueOf(const Rgb& rgb) { return Hsv(rgb).h; }
float saturationOf(const Rgb& rgb) { return Hsv(rgb).s; }
float valueOf(const Rgb& rgb) { return Hsv(rgb).v; }

// A hue or saturation change keeps a floor under what would be stored as 0, so that the hue
// survives; a value change keeps the saturation as it is, so a grey stays grey.
Rgb withHue(const Rgb& rgb, float hue) {
    const Hsv hsv(rgb);
    // With saturation or value at 0, colorFromHSV would return a grey or black and the new hue
    // would be lost at the next read.
    return colorFromHSV(hue, orFloor(hsv.s), orFloor(hsv.v));
}
Rgb withSaturation(const Rgb& rgb, float saturation) {
    const Hsv hsv(rgb);
    // The saturation itself gets no floor here: a typed 0 gives a true grey, whose hue then reads
    // as 0. The slider path applies its own floor beforehand.
    return colorFromHSV(hsv.h, saturation, orFloor(hsv.v));
}
Rgb withValue(const Rgb& rgb, float value) {
    const Hsv hsv(rgb);
    // A value of 0 gives black, which reads back with hue 0 and saturation 0.
    return colorFromHSV(hsv.h, hsv.s, value);
}

}  // namespace

// The channel's number runs over 0..`top`; its field shows it times `perUnit`, and its slider
// spans the range with 0..`sliderMax`.
struct OrvaneColorPanel::ChannelRow {
    const char* name;
    // Pointers to members, not to controls, so that one static table serves every panel; they are
    // applied with this->*.
    wxStaticText* OrvaneColorPanel::*label;
    OrvaneTextCtrl* OrvaneColorPanel::*text;
    OrvaneSlider* OrvaneColorPanel::*slider;
    int sliderMax;
    // Example for the S row, with top 1, perUnit 100 and sliderMax 255: a saturation of 0.8 shows
    // as 80 in the field and puts the slider at 204.
    float top;
    float perUnit;
    // Saturation and value: a slider at its minimum stores the floor instead of 0.
    bool sliderFloor;
    // Hue: the slider stays where the user put it, also where the colour reads back another
    // hue (360 reads back as 0).
    bool sliderStays;
    float (*read)(const Rgb& rgb);
    // Returns a changed copy; the colour passed in stays as it was.
    Rgb (*write)(const Rgb& rgb, float x);
};

const OrvaneColorPanel::ChannelRow& OrvaneColorPanel::channelRow(Channel channel) {
    typedef OrvaneColorPanel P;
    // Indexed directly by Channel, so the rows must stand in the order of that enum. The same
    // order decides how the rows are stacked in the panel.
    static const ChannelRow rows[CHANNEL_COUNT] = {
        {"R", &P::m_RLabel, &P::m_RText, &P::m_RSlider, 255, 1, 255, false, false,
         &component<0>, &withComponent<0>},
        {"G", &P::m_GLabel, &P::m_GText, &P::m_GSlider, 255, 1, 255, false, false,
         &component<1>, &withComponent<1>},
        {"B", &P::m_BLabel, &P::m_BText, &P::m_BSlider, 255, 1, 255, false, false,
         &component<2>, &withComponent<2>},
        {"H", &P::m_HLabel, &P::m_HText, &P::m_HSlider, 360, 360, 1, false, true, &hueOf,
         &withHue},
        {"S", &P::m_SLabel, &P::m_SText, &P::m_SSlider, 255, 1, 100, true, false, &saturationOf,
         &withSaturation},
        {"V", &P::m_VLabel, &P::m_VText, &P::m_VSlider, 255, 1, 100, true, false, &valueOf,
         &withValue},
    };
    return rows[channel];
}

// Six lower-case digits without a prefix: (1, 0.2, 0.2) gives "ff3333".
wxString colorToHex(const Rgb& rgb) {
    return wxString::Format("%02x%02x%02x", byteOf(rgb[0]), byteOf(rgb[1]), byteOf(rgb[2]));
}

bool colorFromHex(const wxString& text, Rgb& rgb) {
    if (text.length() != 6)
        return false;
    // The digits are checked one by one because ToLong in base 16 also takes signs, leading blanks
    // and a "0x" prefix, so "0x12ab" would pass on its length alone.
    for (wxUniChar c : text) {
        if (!c.IsAscii() || !std::isxdigit(static_cast<unsigned char>(c.GetValue())))
            return false;
    }
    long n = 0;
    if (!text.ToLong(&n, 16))
        return false;
    // "ff8000" gives (1, 128/255, 0), and colorToHex turns that back into the same text. On a
    // refusal above, `rgb` is left untouched.
    rgb = Rgb(((n >> 16) & 255) / 255.0f, ((n >> 8) & 255) / 255.0f, (n & 255) / 255.0f);
    return true;
}

OrvaneColorPanel::OrvaneColorPanel(wxWindow* parent, boost::shared_ptr<OrvaneGraphicLayout> layout,
                                   const std::list<Rgb>& commonColors,
                                   const std::list<Rgb>& history)
    : m_rgb(1.0f, 0.2f, 0.2f), m_historyColors(history), m_commonColors(commonColors),
      m_dragMode(0) {
    wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxCLIP_CHILDREN | wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
#ifdef _WIN32
    SetDoubleBuffered(true);
#endif
    // Sets the control pointers that every later step dereferences, so it has to come first. The
    // layout must not be null; it is used only while the controls are created.
    createLayout(*layout);
    bindFields();
    loadHueWheelImage();
    applyFonts();
    setHistory(history);
    bindPointer();
    bindSliders();
    // Replaces the start values of sliders, fields and current swatch with those of m_rgb. No
    // event is sent, so creating a panel does not announce a change.
    updateControls();
}

void OrvaneColorPanel::createLayout(OrvaneGraphicLayout& layout) {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // The wheel and the hexadecimal field on the left, the six channel rows on the right.
    wxBoxSizer* editing = new wxBoxSizer(wxHORIZONTAL);
    editing->Add(createWheelColumn(layout), 0, wxEXPAND, 5);
    editing->Add(createChannelRows(layout), 1, wxEXPAND, 5);
    top->Add(editing, 3, wxEXPAND | wxALL, 5);

    wxPanel* separator =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 1), wxTAB_TRAVERSAL);
    separator->SetBackgroundColour(wxColour(50, 50, 50, 255));
    top->Add(separator, 0, wxEXPAND, 5);

    top->Add(createSwatches(), 1, wxEXPAND | wxALL, 5);
    SetSizer(top);
    Layout();
    top->Fit(this);
}

wxSizer* OrvaneColorPanel::createWheelColumn(OrvaneGraphicLayout& layout) {
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    m_colorWheel = new ColorWheelPanel(this, wxID_ANY, wxDefaultPosition,
                                       wxSize(kWheelSize, kWheelSize),
                                       wxCLIP_CHILDREN | wxTAB_TRAVERSAL);
    column->Add(m_colorWheel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    // A stretching spacer takes up the spare height and keeps the hexadecimal field at the bottom
    // of the column.
    column->Add(0, 0, 1, wxEXPAND, 5);
    // The hexadecimal field, centred under the wheel.
    wxBoxSizer* hex = new wxBoxSizer(wxHORIZONTAL);
    hex->Add(0, 0, 1, wxEXPAND, 5);
    // The new field comes back through the pointer argument, while the return value is what goes
    // into the sizer.
    hex->Add(layout.createOrvaneTextCtrl(this, &m_WText, kFieldStyle, wxDefaultSize), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 4);
    hex->Add(0, 0, 1, wxEXPAND, 0);
    column->Add(hex, 0, wxEXPAND, 5);
    return column;
}

wxSizer* OrvaneColorPanel::createChannelRows(OrvaneGraphicLayout& layout) {
    // Measured in the panel's own font, before applyFonts gives the fields theirs.
    const wxSize fieldSize = GetTextExtent("XXXXX");
    wxBoxSizer* rows = new wxBoxSizer(wxVERTICAL);
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const ChannelRow& row = channelRow(Channel(c));
        wxBoxSizer* line = new wxBoxSizer(wxHORIZONTAL);
        wxStaticText* label =
            new wxStaticText(this, wxID_ANY, row.name, wxDefaultPosition, wxSize(15, -1), 0);
        this->*row.label = label;
        label->Wrap(-1);
        line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        line->Add(layout.createOrvaneTextCtrl(this, &(this->*row.text), kFieldStyle, fieldSize),
                  0, wxALIGN_CENTER_VERTICAL);
        // The range starts at 0 in every row, which OnChannelScroll relies on when it scales by
        // the maximum alone.
        OrvaneSlider* slider =
            new OrvaneSlider(this, wxID_ANY, 0, 0, row.sliderMax, wxDefaultPosition,
                             wxSize(-1, 20), wxSL_HORIZONTAL, wxDefaultValidator, "slider");
        this->*row.slider = slider;
        line->Add(slider, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        rows->Add(line, 1, wxEXPAND, 5);
    }
    return rows;
}

wxSizer* OrvaneColorPanel::createSwatches() {
    auto caption = [this](const char* text) {
        return new wxStaticText(this, wxID_ANY, wxString(ci::Translation::getTranslation(text)));
    };
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour activeCaption = wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION);

    // The current colour and the common colours.
    m_currentLabel = caption("Current");
    m_currentPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_currentPanel->SetForegroundColour(activeCaption);
    // Only a start colour, like that of the previous swatch: the constructor's later calls to
    // setHistory and updateControls replace both.
    m_currentPanel->SetBackgroundColour(highlight);
    m_commonLabel = caption("Common");
    m_commonList = new ColorListPanel(m_commonColors, this, wxID_ANY, wxDefaultPosition,
                                      wxDefaultSize, wxCLIP_CHILDREN | wxTAB_TRAVERSAL);
    m_commonList->SetBackgroundColour(highlight);

    // The previous colour and the recent ones.
    m_previousLabel = caption("Previous");
    m_previousPanel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_previousPanel->SetBackgroundColour(activeCaption);
    m_historyLabel = caption("History");
    m_historyList = new ColorListPanel(m_historyColors, this, wxID_ANY, wxDefaultPosition,
                                       wxDefaultSize, wxTAB_TRAVERSAL);
    m_historyList->SetBackgroundColour(activeCaption);

    wxBoxSizer* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(swatchRow(m_currentLabel, m_currentPanel, m_commonLabel, m_commonList), 1,
              wxEXPAND, 5);
    rows->Add(swatchRow(m_previousLabel, m_previousPanel, m_historyLabel, m_historyList), 1,
              wxEXPAND, 5);
    wxBoxSizer* swatches = new wxBoxSizer(wxVERTICAL);
    swatches->Add(rows, 1, wxEXPAND, 5);
    return swatches;
}

// Both swatch rows share these proportions: label, swatch and second label take one part each and
// the colour list five, after a fixed gap of 10 pixels.
wxSizer* OrvaneColorPanel::swatchRow(wxStaticText* swatchLabel, wxWindow* swatch,
                                     wxStaticText* listLabel, wxWindow* list) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(swatchLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    row->Add(swatch, 1, wxEXPAND | wxALL, 2);
    row->Add(10, 0, 0, wxEXPAND, 5);
    row->Add(listLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    row->Add(list, 5, wxEXPAND | wxALL, 2);
    return row;
}

void OrvaneColorPanel::bindFields() {
    // Entry fields: the hexadecimal field first, then R, G, B, H, S, V.
    bindField(m_WText, [this] { applyHex(); });
    // The channel number is captured by value, because the handler outlives the loop.
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        bindField(getChannelText(Channel(c)), [this, c] { colorText(Channel(c)); });
}

void OrvaneColorPanel::loadHueWheelImage() {
    // One successful load serves all later panels. After a failure the bitmap stays invalid, so
    // the next panel tries again.
    if (m_HBitmap.IsOk() || !wxFileExists(kHueWheelImage))
        return;
    // A missing or unreadable image is not reported: the wheel then stays empty.
    wxLogNull quiet;
    wxImage image;
    // LoadFile needs an image handler for the format to be registered with the toolkit; without
    // one it fails and the wheel stays empty.
    if (image.LoadFile(kHueWheelImage, wxBITMAP_TYPE_ANY) && image.IsOk())
        m_HBitmap = wxBitmap(image);
}

void OrvaneColorPanel::applyFonts() {
    // One test covers both fonts, since they are set together here and cleared together at exit.
    // Both are the same font of normal weight.
    if (!m_heavyFont.IsOk()) {
        m_heavyFont = wxFont(kFontPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                             wxFONTWEIGHT_NORMAL, false, "MS Shell Dlg 2", wxFONTENCODING_DEFAULT);
        m_normalFont = m_heavyFont;
    }
    for (wxStaticText* label : labels())
        label->SetFont(m_heavyFont);
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        getChannelText(Channel(c))->SetFont(m_normalFont);
}

void OrvaneColorPanel::bindPointer() {
    Bind(wxEVT_PAINT, &OrvaneColorPanel::OnPaint, this);
    // Mouse events do not travel up to the parent window, so the handler is bound on each swatch
    // itself.
    for (wxWindow* swatch : {static_cast<wxWindow*>(m_commonList),
                             static_cast<wxWindow*>(m_historyList),
                             static_cast<wxWindow*>(m_previousPanel),
                             static_cast<wxWindow*>(m_currentPanel)})
        swatch->Bind(wxEVT_LEFT_DOWN, &OrvaneColorPanel::OnPickColour, this);
    m_colorWheel->Bind(wxEVT_LEFT_DOWN, &OrvaneColorPanel::OnColourWheelLeftDown, this);
    m_colorWheel->Bind(wxEVT_LEFT_UP, &OrvaneColorPanel::OnColourWheelLeftUp, this);
    m_colorWheel->Bind(wxEVT_MOTION, &OrvaneColorPanel::OnColourWheelMotion, this);
    // The toolkit expects a window that captures the mouse to handle losing it, for instance when
    // another window takes over in mid-drag.
    m_colorWheel->Bind(wxEVT_MOUSE_CAPTURE_LOST, &OrvaneColorPanel::OnColourWheelCaptureLost,
                       this);
}

void OrvaneColorPanel::bindSliders() {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        OrvaneSlider* slider = getChannelSlider(Channel(c));
        slider->setThumbType(OrvaneSlider::THUMB_ROUNDED);
        slider->setSpinStep(5);
        auto scrolled = [this, c](wxScrollEvent& event) { OnChannelScroll(event, Channel(c)); };
        // All three events run the same handler, so the colour follows the thumb during a drag and
        // not just at its release.
        for (const auto& type :
             {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
            slider->Bind(type, scrolled);
    }
}

OrvaneColorPanel::~OrvaneColorPanel() {
    // The wheel is a child and is destroyed after this body; a window must not be destroyed while
    // it still holds the mouse capture.
    if (m_colorWheel && m_colorWheel->HasCapture())
        m_colorWheel->ReleaseMouse();
}

// Sliders and swatches keep their own backgrounds. The return value speaks for the panel alone.
bool OrvaneColorPanel::SetBackgroundColour(const wxColour& colour) {
    m_colorWheel->SetBackgroundColour(colour);
    for (wxStaticText* label : labels())
        label->SetBackgroundColour(colour);
    for (OrvaneTextCtrl* field : fields())
        field->SetBackgroundColour(colour);
    return wxPanel::SetBackgroundColour(colour);
}

OrvaneTextCtrl* OrvaneColorPanel::getChannelText(Channel channel) const {
    return this->*channelRow(channel).text;
}

OrvaneSlider* OrvaneColorPanel::getChannelSlider(Channel channel) const {
    return this->*channelRow(channel).slider;
}

// The six channel labels followed by the four swatch captions; valid only once createLayout has
// set the pointers.
std::vector<wxStaticText*> OrvaneColorPanel::labels() const {
    std::vector<wxStaticText*> out;
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        out.push_back(this->*channelRow(Channel(c)).label);
    for (wxStaticText* caption : {m_currentLabel, m_previousLabel, m_commonLabel, m_historyLabel})
        out.push_back(caption);
    return out;
}

std::vector<OrvaneTextCtrl*> OrvaneColorPanel::fields() const {
    std::vector<OrvaneTextCtrl*> out{m_WText};
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        out.push_back(getChannelText(Channel(c)));
    return out;
}

void OrvaneColorPanel::bindField(OrvaneTextCtrl* field, const std::function<void()>& apply) {
    field->Bind(wxEVT_KILL_FOCUS, [apply](wxFocusEvent& event) {
        // Skipping lets the native control finish its own handling of the lost focus.
        event.Skip();
        apply();
    });
    field->Bind(wxEVT_TEXT_ENTER, [field, apply](wxCommandEvent& event) {
        apply();
        // Selecting comes after apply, because apply rewrites the text of the field.
        field->SelectAll();
        event.Skip();
    });
}

// Sends no event, so an owner may call it from its own colour-changed handler without starting a
// loop. The colour is stored unclamped; just the numbers shown are limited.
void OrvaneColorPanel::setRGB(const Rgb& rgb) {
    m_rgb = rgb;
    updateControls();
}

void OrvaneColorPanel::setHistory(const std::list<Rgb>& history) {
    m_historyColors = history;
    // The last entry is the most recent colour; with no history the previous swatch is white.
    m_previousPanel->SetBackgroundColour(history.empty() ? wxColour(255, 255, 255, 255)
                                                         : swatchColour(history.back()));
    m_previousPanel->Refresh();
    // The list was constructed on m_historyColors and is merely repainted here, which is why that
    // member is assigned first.
    m_historyList->Refresh();
}

void OrvaneColorPanel::updateControls() {
    updateSVBitmap();
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const ChannelRow& row = channelRow(Channel(c));
        const float x = row.read(m_rgb);
        OrvaneSlider* slider = this->*row.slider;
        // Neither the slider's setValue nor ChangeValue sends an event, so refreshing the controls
        // cannot come back in here as a user edit.
        slider->setValue(colorNear(double(slider->getMaxValue()) * (x / row.top)));
        // A channel outside its range is shown at the limit: a red of 1.5 reads 255 while m_rgb
        // keeps 1.5.
        const float shown = clampf(x * row.perUnit, 0, row.top * row.perUnit);
        (this->*row.text)->ChangeValue(wxString::Format("%d", colorNear(shown)));
    }
    m_WText->ChangeValue(colorToHex(m_rgb));

    m_colorWheel->Refresh(false);
    m_currentPanel->SetBackgroundColour(swatchColour(m_rgb));
    m_currentPanel->Refresh();
}

void OrvaneColorPanel::postColorChanged() {
    // The event carries the panel but no colour. It is handled later from the event loop, so a
    // handler that asks the panel gets the colour of that moment, not of the edit.
    wxCommandEvent* event = new wxCommandEvent(wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED, GetId());
    event->SetEventObject(this);
    // QueueEvent takes ownership of the event, which is why it is allocated and not deleted here.
    GetEventHandler()->QueueEvent(event);
}

void OrvaneColorPanel::colorText(Channel channel) {
    const ChannelRow& row = channelRow(channel);
    double number = 0;
    if (parseNumber((this->*row.text)->GetValue(), number)) {
        // The typed number is scaled to the channel's range and then limited: 80 in the S field
        // gives 0.8, and 300 in the R field gives 1.
        const float x = clampf(float(number / row.perUnit), 0, row.top);
        if (x != row.read(m_rgb)) {
            m_rgb = row.write(m_rgb, x);
            updateControls();
            postColorChanged();
            return;
        }
    }
    // Reached for refused text and for an unchanged number. Rewriting the fields puts the current
    // colour's number back over what was typed, and no event is sent.
    updateControls();
}

void OrvaneColorPanel::applyHex() {
    Rgb rgb;
    // Invalid text and an equal colour both fall through to the last call, which restores the
    // field without announcing anything.
    if (colorFromHex(m_WText->GetValue(), rgb) &&
        (rgb[0] != m_rgb[0] || rgb[1] != m_rgb[1] || rgb[2] != m_rgb[2])) {
        m_rgb = rgb;
        updateControls();
        postColorChanged();
        return;
    }
    updateControls();
}

// Every slider event announces a change, also when the colour stays the same.
void OrvaneColorPanel::OnChannelScroll(wxScrollEvent& event, Channel channel) {
    const ChannelRow& row = channelRow(channel);
    OrvaneSlider* slider = this->*row.slider;
    // Slider units become channel units: 204 of 255 in the S row gives 0.8. The maximum is 255 or
    // 360 by the table, so the division cannot be by zero.
    float x = float(slider->getValue()) * row.top / slider->getMaxValue();
    if (row.sliderFloor)
        x = std::max(kFloor, x);
    m_rgb = row.write(m_rgb, x);
    updateControls();
    // At 360 the stored colour reads back as hue 0 and updateControls has just moved the thumb to
    // the other end; this returns it to where the user holds it.
    if (row.sliderStays)
        slider->setValue(colorNear(double(slider->getMaxValue()) * x / row.top));
    postColorChanged();
    event.Skip();
}

// Draws nothing, but a paint handler has to create a wxPaintDC: on Windows the area otherwise
// stays invalid and paint events keep coming.
void OrvaneColorPanel::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); }

void OrvaneColorPanel::setGraphicLayout(const wxColour& text, const wxColour& label,
                                        const wxColour& textBorder, const wxColour& sliderTrack,
                                        const wxColour& sliderThumb) {
    // An unset colour keeps the controls' own.
    for (OrvaneTextCtrl* field : fields()) {
        if (text.IsOk())
            field->SetForegroundColour(text);
        // The border is the background of the window around the field, so each field needs a
        // parent of its own; on a shared one the colour would fill the whole of it.
        if (textBorder.IsOk())
            field->GetParent()->SetBackgroundColour(textBorder);
    }
    if (label.IsOk())
        for (wxStaticText* caption : labels())
            caption->SetForegroundColour(label);
    // The slider takes the thumb colour first, the reverse of this method's parameter order.
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        getChannelSlider(Channel(c))->setColors(sliderThumb, sliderTrack);
    Refresh();
}

}  // namespace OrvaneWidgets
