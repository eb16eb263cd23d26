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

namespace OrvaneWidgets {

wxDEFINE_EVENT(wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED, wxCommandEvent);

wxBitmap OrvaneColorPanel::m_HBitmap;
wxFont OrvaneColorPanel::m_heavyFont;
wxFont OrvaneColorPanel::m_normalFont;

namespace {

typedef ci::math::vec3<float> Rgb;

const char* const kHueWheelImage = "Images/OrvaneColorPanelHueWheel.png";
// Stored in place of a saturation or value of 0, so that the hue (and saturation) survive in
// the colour while it still shows as black or grey at 8 bits per channel.
const float kFloor = 1e-6f;
const int kWheelSize = 150;
// Entry field styles: process Enter, text right-aligned and centred.
const long kFieldStyle = wxTE_PROCESS_ENTER | wxTE_RIGHT | wxTE_CENTRE;

#ifdef _WIN32
const int kFontPoints = 9;
#else
const int kFontPoints = 12;
#endif

float clampf(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }
float orFloor(float x) { return x == 0 ? kFloor : x; }

// A number typed into a field; text that is not a finite number is refused.
bool parseNumber(const wxString& text, double& out) {
    double number = 0;
    if (!text.ToDouble(&number) || !std::isfinite(number))
        return false;
    out = number;
    return true;
}

wxColour swatchColour(const Rgb& rgb) {
    auto channel = [](float c) {
        return static_cast<unsigned char>(((colorNear(c * 255.0f) % 256) + 256) % 256);
    };
    return wxColour(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 255);
}

// Releases the shared bitmap and fonts while the toolkit still runs.
class ColorPanelModule : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override {
        OrvaneColorPanel::m_HBitmap = wxNullBitmap;
        OrvaneColorPanel::m_heavyFont = wxNullFont;
        OrvaneColorPanel::m_normalFont = wxNullFont;
    }

private:
    wxDECLARE_DYNAMIC_CLASS(ColorPanelModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(ColorPanelModule, wxModule);

}  // namespace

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
        if (h < 0)
            h += 360;
        s = d / mx;
    } else {
        h = 0;
        s = 0;
    }
    v = mx;
}

Rgb colorFromHSV(float h, float s, float v) {
    // A hue that is no finite number has no sector (and could not be truncated to one).
    if (!std::isfinite(h) || s <= 0)
        return Rgb(v, v, v);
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

int colorNear(double x) {
    if (std::isnan(x))
        return 0;
    const double lo = std::floor(x);
    const double r = x - lo >= 0.5 ? lo + 1 : lo;
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

namespace {

int byteOf(float c) { return colorNear(clampf(c * 255.0f, 0, 255)); }

}  // namespace

wxString colorToHex(const Rgb& rgb) {
    return wxString::Format("%02x%02x%02x", byteOf(rgb[0]), byteOf(rgb[1]), byteOf(rgb[2]));
}

bool colorFromHex(const wxString& text, Rgb& rgb) {
    if (text.length() != 6)
        return false;
    for (wxUniChar c : text) {
        if (!c.IsAscii() || !std::isxdigit(static_cast<unsigned char>(c.GetValue())))
            return false;
    }
    long n = 0;
    if (!text.ToLong(&n, 16))
        return false;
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
    const wxSize fieldSize = GetTextExtent("XXXXX");

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    // The wheel and the hexadecimal field on the left, the six channel rows on the right.
    wxBoxSizer* a = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* a1 = new wxBoxSizer(wxVERTICAL);
    m_colorWheel = new ColorWheelPanel(this, wxID_ANY, wxDefaultPosition,
                                       wxSize(kWheelSize, kWheelSize),
                                       wxCLIP_CHILDREN | wxTAB_TRAVERSAL);
    a1->Add(m_colorWheel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    a1->Add(0, 0, 1, wxEXPAND, 5);
    wxBoxSizer* a2 = new wxBoxSizer(wxHORIZONTAL);
    a2->Add(0, 0, 1, wxEXPAND, 5);
    a2->Add(layout->createOrvaneTextCtrl(this, &m_WText, kFieldStyle, wxDefaultSize), 0,
            wxALIGN_CENTER_VERTICAL | wxALL, 4);
    a2->Add(0, 0, 1, wxEXPAND, 0);
    a1->Add(a2, 0, wxEXPAND, 5);
    a->Add(a1, 0, wxEXPAND, 5);

    wxBoxSizer* a3 = new wxBoxSizer(wxVERTICAL);
    struct Row {
        const char* label;
        wxStaticText** labelOut;
        OrvaneTextCtrl** textOut;
        OrvaneSlider** sliderOut;
        int max;
    } rows[] = {{"R", &m_RLabel, &m_RText, &m_RSlider, 255},
                {"G", &m_GLabel, &m_GText, &m_GSlider, 255},
                {"B", &m_BLabel, &m_BText, &m_BSlider, 255},
                {"H", &m_HLabel, &m_HText, &m_HSlider, 360},
                {"S", &m_SLabel, &m_SText, &m_SSlider, 255},
                {"V", &m_VLabel, &m_VText, &m_VSlider, 255}};
    for (const Row& row : rows) {
        wxBoxSizer* line = new wxBoxSizer(wxHORIZONTAL);
        *row.labelOut = new wxStaticText(this, wxID_ANY, row.label, wxDefaultPosition,
                                         wxSize(15, -1), 0);
        (*row.labelOut)->Wrap(-1);
        line->Add(*row.labelOut, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        line->Add(layout->createOrvaneTextCtrl(this, row.textOut, kFieldStyle, fieldSize), 0,
                  wxALIGN_CENTER_VERTICAL);
        *row.sliderOut = new OrvaneSlider(this, wxID_ANY, 0, 0, row.max, wxDefaultPosition,
                                          wxSize(-1, 20), wxSL_HORIZONTAL, wxDefaultValidator,
                                          "slider");
        line->Add(*row.sliderOut, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        a3->Add(line, 1, wxEXPAND, 5);
    }
    a->Add(a3, 1, wxEXPAND, 5);
    top->Add(a, 3, wxEXPAND | wxALL, 5);

    wxPanel* separator =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 1), wxTAB_TRAVERSAL);
    separator->SetBackgroundColour(wxColour(50, 50, 50, 255));
    top->Add(separator, 0, wxEXPAND, 5);

    // The swatches: current and common colours, previous and recent colours.
    auto caption = [this](const char* text) {
        return new wxStaticText(this, wxID_ANY, wxString(ci::Translation::getTranslation(text)));
    };
    wxBoxSizer* b = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* b1 = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* first = new wxBoxSizer(wxHORIZONTAL);
    m_currentLabel = caption("Current");
    first->Add(m_currentLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    m_currentPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_currentPanel->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION));
    m_currentPanel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    first->Add(m_currentPanel, 1, wxEXPAND | wxALL, 2);
    first->Add(10, 0, 0, wxEXPAND, 5);
    m_commonLabel = caption("Common");
    first->Add(m_commonLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    m_commonList = new ColorListPanel(m_commonColors, this, wxID_ANY, wxDefaultPosition,
                                      wxDefaultSize, wxCLIP_CHILDREN | wxTAB_TRAVERSAL);
    m_commonList->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    first->Add(m_commonList, 5, wxEXPAND | wxALL, 2);
    b1->Add(first, 1, wxEXPAND, 5);

    wxBoxSizer* second = new wxBoxSizer(wxHORIZONTAL);
    m_previousLabel = caption("Previous");
    second->Add(m_previousLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    m_previousPanel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_previousPanel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION));
    second->Add(m_previousPanel, 1, wxEXPAND | wxALL, 2);
    second->Add(10, 0, 0, wxEXPAND, 5);
    m_historyLabel = caption("History");
    second->Add(m_historyLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    m_historyList = new ColorListPanel(m_historyColors, this, wxID_ANY, wxDefaultPosition,
                                       wxDefaultSize, wxTAB_TRAVERSAL);
    m_historyList->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION));
    second->Add(m_historyList, 5, wxEXPAND | wxALL, 2);
    b1->Add(second, 1, wxEXPAND, 5);

    b->Add(b1, 1, wxEXPAND, 5);
    top->Add(b, 1, wxEXPAND | wxALL, 5);

    SetSizer(top);
    Layout();
    top->Fit(this);

    // Entry fields: the hexadecimal field first, then R, G, B, H, S, V.
    struct Field {
        OrvaneTextCtrl* text;
        void (OrvaneColorPanel::*kill)(wxFocusEvent&);
        void (OrvaneColorPanel::*enter)(wxCommandEvent&);
    } fields[] = {{m_WText, &OrvaneColorPanel::OnWKillFocus, &OrvaneColorPanel::OnWTextEnter},
                  {m_RText, &OrvaneColorPanel::OnRKillFocus, &OrvaneColorPanel::OnRTextEnter},
                  {m_GText, &OrvaneColorPanel::OnGKillFocus, &OrvaneColorPanel::OnGTextEnter},
                  {m_BText, &OrvaneColorPanel::OnBKillFocus, &OrvaneColorPanel::OnBTextEnter},
                  {m_HText, &OrvaneColorPanel::OnHKillFocus, &OrvaneColorPanel::OnHTextEnter},
                  {m_SText, &OrvaneColorPanel::OnSKillFocus, &OrvaneColorPanel::OnSTextEnter},
                  {m_VText, &OrvaneColorPanel::OnVKillFocus, &OrvaneColorPanel::OnVTextEnter}};
    for (const Field& field : fields) {
        field.text->Bind(wxEVT_KILL_FOCUS, field.kill, this);
        field.text->Bind(wxEVT_TEXT_ENTER, field.enter, this);
    }

    if (!m_HBitmap.IsOk() && wxFileExists(kHueWheelImage)) {
        // A missing or unreadable image is not reported: the wheel then stays empty.
        wxLogNull quiet;
        wxImage image;
        if (image.LoadFile(kHueWheelImage, wxBITMAP_TYPE_ANY) && image.IsOk())
            m_HBitmap = wxBitmap(image);
    }

    if (!m_heavyFont.IsOk()) {
        m_heavyFont = wxFont(kFontPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                             wxFONTWEIGHT_NORMAL, false, "MS Shell Dlg 2", wxFONTENCODING_DEFAULT);
        m_normalFont = m_heavyFont;
    }
    for (wxStaticText* label : {m_RLabel, m_GLabel, m_BLabel, m_HLabel, m_SLabel, m_VLabel,
                                m_currentLabel, m_previousLabel, m_commonLabel, m_historyLabel})
        label->SetFont(m_heavyFont);
    for (OrvaneTextCtrl* text : {m_RText, m_GText, m_BText, m_HText, m_SText, m_VText})
        text->SetFont(m_normalFont);

    setHistory(history);

    Bind(wxEVT_PAINT, &OrvaneColorPanel::OnPaint, this);
    for (wxWindow* swatch : {static_cast<wxWindow*>(m_commonList),
                             static_cast<wxWindow*>(m_historyList),
                             static_cast<wxWindow*>(m_previousPanel),
                             static_cast<wxWindow*>(m_currentPanel)})
        swatch->Bind(wxEVT_LEFT_DOWN, &OrvaneColorPanel::OnPickColour, this);
    m_colorWheel->Bind(wxEVT_LEFT_DOWN, &OrvaneColorPanel::OnColourWheelLeftDown, this);
    m_colorWheel->Bind(wxEVT_LEFT_UP, &OrvaneColorPanel::OnColourWheelLeftUp, this);
    m_colorWheel->Bind(wxEVT_MOTION, &OrvaneColorPanel::OnColourWheelMotion, this);
    m_colorWheel->Bind(wxEVT_MOUSE_CAPTURE_LOST, &OrvaneColorPanel::OnColourWheelCaptureLost,
                       this);

    struct Scroll {
        OrvaneSlider* slider;
        void (OrvaneColorPanel::*handler)(wxScrollEvent&);
    } scrolls[] = {{m_RSlider, &OrvaneColorPanel::OnRScroll},
                   {m_GSlider, &OrvaneColorPanel::OnGScroll},
                   {m_BSlider, &OrvaneColorPanel::OnBScroll},
                   {m_HSlider, &OrvaneColorPanel::OnHScroll},
                   {m_SSlider, &OrvaneColorPanel::OnSScroll},
                   {m_VSlider, &OrvaneColorPanel::OnVScroll}};
    for (const Scroll& scroll : scrolls) {
        scroll.slider->setThumbType(OrvaneSlider::THUMB_ROUNDED);
        scroll.slider->setSpinStep(5);
        scroll.slider->Bind(wxEVT_SCROLL_THUMBTRACK, scroll.handler, this);
        scroll.slider->Bind(wxEVT_SCROLL_THUMBRELEASE, scroll.handler, this);
        scroll.slider->Bind(wxEVT_SCROLL_CHANGED, scroll.handler, this);
    }

    updateControls();
}

OrvaneColorPanel::~OrvaneColorPanel() {
    if (m_colorWheel && m_colorWheel->HasCapture())
        m_colorWheel->ReleaseMouse();
}

bool OrvaneColorPanel::SetBackgroundColour(const wxColour& colour) {
    m_colorWheel->SetBackgroundColour(colour);
    for (wxWindow* window :
         std::initializer_list<wxWindow*>{m_RLabel, m_GLabel, m_BLabel, m_HLabel, m_SLabel,
                                          m_VLabel, m_WText, m_RText, m_GText, m_BText, m_HText,
                                          m_SText, m_VText, m_currentLabel, m_previousLabel,
                                          m_commonLabel, m_historyLabel})
        window->SetBackgroundColour(colour);
    return wxPanel::SetBackgroundColour(colour);
}

void OrvaneColorPanel::setRGB(const Rgb& rgb) {
    m_rgb = rgb;
    updateControls();
}

void OrvaneColorPanel::setHistory(const std::list<Rgb>& history) {
    m_historyColors = history;
    m_previousPanel->SetBackgroundColour(history.empty() ? wxColour(255, 255, 255, 255)
                                                         : swatchColour(history.back()));
    m_previousPanel->Refresh();
    m_historyList->Refresh();
}

void OrvaneColorPanel::updateControls() {
    updateSVBitmap();
    float h, s, v;
    colorToHSV(m_rgb, h, s, v);

    auto slide = [](OrvaneSlider* slider, float fraction) {
        slider->setValue(colorNear(double(slider->m_maxValue) * fraction));
    };
    slide(m_RSlider, m_rgb[0]);
    slide(m_GSlider, m_rgb[1]);
    slide(m_BSlider, m_rgb[2]);
    slide(m_HSlider, h / 360);
    slide(m_SSlider, s);
    slide(m_VSlider, v);

    auto show = [](wxTextCtrl* text, float number, float max) {
        text->ChangeValue(wxString::Format("%d", colorNear(clampf(number, 0, max))));
    };
    show(m_RText, m_rgb[0] * 255, 255);
    show(m_GText, m_rgb[1] * 255, 255);
    show(m_BText, m_rgb[2] * 255, 255);
    show(m_HText, h, 360);
    show(m_SText, s * 100, 100);
    show(m_VText, v * 100, 100);
    m_WText->ChangeValue(colorToHex(m_rgb));

    m_colorWheel->Refresh(false);
    m_currentPanel->SetBackgroundColour(swatchColour(m_rgb));
    m_currentPanel->Refresh();
}

void OrvaneColorPanel::postColorChanged() {
    wxCommandEvent* event = new wxCommandEvent(wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED, GetId());
    event->SetEventObject(this);
    GetEventHandler()->QueueEvent(event);
}

void OrvaneColorPanel::colorText(wxTextCtrl* field, int index) {
    double number = 0;
    if (parseNumber(field->GetValue(), number)) {
        const float c = clampf(float(number / 255), 0, 1);
        if (c != m_rgb[index]) {
            m_rgb[index] = c;
            updateControls();
            postColorChanged();
            return;
        }
    }
    updateControls();
}

void OrvaneColorPanel::applyHue(wxTextCtrl* field) {
    double number = 0;
    if (parseNumber(field->GetValue(), number)) {
        const float hue = clampf(float(number), 0, 360);
        float h, s, v;
        colorToHSV(m_rgb, h, s, v);
        if (hue != h) {
            m_rgb = colorFromHSV(hue, orFloor(s), orFloor(v));
            updateControls();
            postColorChanged();
            return;
        }
    }
    updateControls();
}

void OrvaneColorPanel::applySaturation(wxTextCtrl* field) {
    double number = 0;
    if (parseNumber(field->GetValue(), number)) {
        const float saturation = clampf(float(number / 100), 0, 1);
        float h, s, v;
        colorToHSV(m_rgb, h, s, v);
        if (saturation != s) {
            m_rgb = colorFromHSV(h, saturation, orFloor(v));
            updateControls();
            postColorChanged();
            return;
        }
    }
    updateControls();
}

void OrvaneColorPanel::applyValue(wxTextCtrl* field) {
    double number = 0;
    if (parseNumber(field->GetValue(), number)) {
        const float value = clampf(float(number / 100), 0, 1);
        float h, s, v;
        colorToHSV(m_rgb, h, s, v);
        if (value != v) {
            m_rgb = colorFromHSV(h, s, value);
            updateControls();
            postColorChanged();
            return;
        }
    }
    updateControls();
}

void OrvaneColorPanel::applyHex(wxTextCtrl* field) {
    Rgb rgb;
    if (colorFromHex(field->GetValue(), rgb) &&
        (rgb[0] != m_rgb[0] || rgb[1] != m_rgb[1] || rgb[2] != m_rgb[2])) {
        m_rgb = rgb;
        updateControls();
        postColorChanged();
        return;
    }
    updateControls();
}

void OrvaneColorPanel::applyField(wxTextCtrl* field) {
    if (field == m_WText)
        applyHex(field);
    else if (field == m_RText)
        colorText(field, 0);
    else if (field == m_GText)
        colorText(field, 1);
    else if (field == m_BText)
        colorText(field, 2);
    else if (field == m_HText)
        applyHue(field);
    else if (field == m_SText)
        applySaturation(field);
    else if (field == m_VText)
        applyValue(field);
}

void OrvaneColorPanel::onTextEnter(wxCommandEvent& event) {
    if (wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject())) {
        applyField(field);
        field->SelectAll();
    }
    event.Skip();
}

void OrvaneColorPanel::OnWKillFocus(wxFocusEvent& event) {
    event.Skip();
    applyField(m_WText);
}
void OrvaneColorPanel::OnRKillFocus(wxFocusEvent& event) {
    event.Skip();
    applyField(m_RText);
}
void OrvaneColorPanel::OnGKillFocus(wxFocusEvent& event) {
    event.Skip();
    applyField(m_GText);
}
void OrvaneColorPanel::OnBKillFocus(wxFocusEvent& event) {
    event.Skip();
    applyField(m_BText);
}
void OrvaneColorPanel::OnHKillFocus(wxFocusEvent& event) {
    event.Skip();
    applyField(m_HText);
}
void OrvaneColorPanel::OnSKillFocus(wxFocusEvent& event) {
    event.Skip();
    applyField(m_SText);
}
void OrvaneColorPanel::OnVKillFocus(wxFocusEvent& event) {
    event.Skip();
    applyField(m_VText);
}

void OrvaneColorPanel::OnWTextEnter(wxCommandEvent& event) { onTextEnter(event); }
void OrvaneColorPanel::OnRTextEnter(wxCommandEvent& event) { onTextEnter(event); }
void OrvaneColorPanel::OnGTextEnter(wxCommandEvent& event) { onTextEnter(event); }
void OrvaneColorPanel::OnBTextEnter(wxCommandEvent& event) { onTextEnter(event); }
void OrvaneColorPanel::OnHTextEnter(wxCommandEvent& event) { onTextEnter(event); }
void OrvaneColorPanel::OnSTextEnter(wxCommandEvent& event) { onTextEnter(event); }
void OrvaneColorPanel::OnVTextEnter(wxCommandEvent& event) { onTextEnter(event); }

void OrvaneColorPanel::OnRScroll(wxScrollEvent& event) {
    m_rgb[0] = float(m_RSlider->m_value) / m_RSlider->m_maxValue;
    updateControls();
    postColorChanged();
    event.Skip();
}

void OrvaneColorPanel::OnGScroll(wxScrollEvent& event) {
    m_rgb[1] = float(m_GSlider->m_value) / m_GSlider->m_maxValue;
    updateControls();
    postColorChanged();
    event.Skip();
}

void OrvaneColorPanel::OnBScroll(wxScrollEvent& event) {
    m_rgb[2] = float(m_BSlider->m_value) / m_BSlider->m_maxValue;
    updateControls();
    postColorChanged();
    event.Skip();
}

void OrvaneColorPanel::OnHScroll(wxScrollEvent& event) {
    const float hue = float(m_HSlider->m_value) * 360 / m_HSlider->m_maxValue;
    float h, s, v;
    colorToHSV(m_rgb, h, s, v);
    m_rgb = colorFromHSV(hue, orFloor(s), orFloor(v));
    updateControls();
    // The slider stays where the user put it, also where the colour reads back another hue
    // (360 reads back as 0).
    m_HSlider->setValue(colorNear(double(m_HSlider->m_maxValue) * hue / 360));
    postColorChanged();
    event.Skip();
}

void OrvaneColorPanel::OnSScroll(wxScrollEvent& event) {
    const float saturation =
        std::max(kFloor, float(m_SSlider->m_value) / m_SSlider->m_maxValue);
    float h, s, v;
    colorToHSV(m_rgb, h, s, v);
    m_rgb = colorFromHSV(h, saturation, orFloor(v));
    updateControls();
    postColorChanged();
    event.Skip();
}

void OrvaneColorPanel::OnVScroll(wxScrollEvent& event) {
    const float value = std::max(kFloor, float(m_VSlider->m_value) / m_VSlider->m_maxValue);
    float h, s, v;
    colorToHSV(m_rgb, h, s, v);
    m_rgb = colorFromHSV(h, s, value);
    updateControls();
    postColorChanged();
    event.Skip();
}

void OrvaneColorPanel::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); }

void OrvaneColorPanel::setGraphicLayout(const wxColour& text, const wxColour& label,
                                        const wxColour& textBorder, const wxColour& sliderTrack,
                                        const wxColour& sliderThumb) {
    // An unset colour keeps the controls' own.
    for (OrvaneTextCtrl* field : {m_WText, m_RText, m_GText, m_BText, m_HText, m_SText, m_VText}) {
        if (text.IsOk())
            field->SetForegroundColour(text);
        if (textBorder.IsOk())
            field->GetParent()->SetBackgroundColour(textBorder);
    }
    if (label.IsOk())
        for (wxStaticText* caption : {m_RLabel, m_GLabel, m_BLabel, m_HLabel, m_SLabel, m_VLabel,
                                      m_currentLabel, m_previousLabel, m_commonLabel,
                                      m_historyLabel})
            caption->SetForegroundColour(label);
    for (OrvaneSlider* slider : {m_RSlider, m_GSlider, m_BSlider, m_HSlider, m_SSlider, m_VSlider})
        slider->setColors(sliderThumb, sliderTrack);
    Refresh();
}

}  // namespace OrvaneWidgets
