#pragma once
// The editing surface of the colour picker: one colour at a time, changed through a hue wheel
// with a saturation-value square inside it, six channel rows (red, green, blue, hue,
// saturation, value; each an entry field and a slider), a hexadecimal field and two rows of
// swatches (current and previous colour, common and recently used colours). Every change the
// user makes is announced by queueing wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED on the panel; the
// event carries no colour, its receivers read `getRGB()`.
//
// The colour model works in single precision: red, green and blue in 0..1, hue in degrees
// 0..360, saturation and value in 0..1.
#include <functional>
#include <list>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/panel.h>

#include <ci/math/vec.h>

class wxStaticText;

namespace OrvaneWidgets {

class OrvaneGraphicLayout;
class OrvaneSlider;
class OrvaneTextCtrl;
class ColorWheelPanel;
class ColorListPanel;

// Queued on the panel after every change the user makes; climbs to the panel's parent.
wxDECLARE_EVENT(wxEVT_COMMAND_COLOR_PANEL_COLOR_CHANGED, wxCommandEvent);

// The colour model, shared by the panel, its wheel and the tool that draws the wheel's image.
// Hue, saturation and value of a colour (hue and saturation 0 for a grey).
void colorToHSV(const ci::math::vec3<float>& rgb, float& h, float& s, float& v);
// The colour of hue `h` (degrees; 360 and above count as 0), saturation and value; a hue that
// is not a number or a saturation of 0 or less gives the grey (v, v, v).
ci::math::vec3<float> colorFromHSV(float h, float s, float v);
// Rounds halves up: floor(x) + 1 when the fraction is at least 0.5.
int colorNear(double x);
// Lower-case "rrggbb" of the channels rounded to 0..255.
wxString colorToHex(const ci::math::vec3<float>& rgb);
// True when `text` is exactly six hexadecimal digits; `rgb` then holds their colour.
bool colorFromHex(const wxString& text, ci::math::vec3<float>& rgb);

class OrvaneColorPanel : public wxPanel {
public:
    // The six channel rows, in their order on the panel.
    enum Channel { RED, GREEN, BLUE, HUE, SATURATION, VALUE, CHANNEL_COUNT };

    // `layout` must not be null: it makes the entry fields. The two lists are copied.
    OrvaneColorPanel(wxWindow* parent, boost::shared_ptr<OrvaneGraphicLayout> layout,
                     const std::list<ci::math::vec3<float>>& commonColors,
                     const std::list<ci::math::vec3<float>>& history);
    ~OrvaneColorPanel() override;

    // Gives the colour to the wheel, the labels, captions and entry fields, then to the panel.
    bool SetBackgroundColour(const wxColour& colour) override;

    // Stores the colour (components in 0..1, not clamped) and updates the controls; posts
    // nothing.
    void setRGB(const ci::math::vec3<float>& rgb);
    // The current colour: red, green, blue in 0..1.
    const ci::math::vec3<float>& getRGB() const { return m_rgb; }
    // Replaces the history and recolours the Previous swatch with its newest colour.
    void setHistory(const std::list<ci::math::vec3<float>>& history);
    // Queues the change event on the panel.
    void postColorChanged();
    // Theme: entry text, label text, entry holder background, slider track, slider thumb.
    void setGraphicLayout(const wxColour& text, const wxColour& label, const wxColour& textBorder,
                          const wxColour& sliderTrack, const wxColour& sliderThumb);

    // The parts the user works with.
    OrvaneTextCtrl* getHexText() const { return m_WText; }
    OrvaneTextCtrl* getChannelText(Channel channel) const;
    OrvaneSlider* getChannelSlider(Channel channel) const;
    ColorWheelPanel* getColorWheel() const { return m_colorWheel; }
    wxPanel* getCurrentPanel() const { return m_currentPanel; }
    wxPanel* getPreviousPanel() const { return m_previousPanel; }
    ColorListPanel* getCommonList() const { return m_commonList; }
    ColorListPanel* getHistoryList() const { return m_historyList; }

    // The saturation-value square of the current hue, sized after the hue-wheel image; invalid
    // while there is no image that gives it two pixels a side.
    const wxBitmap& getSVBitmap() const { return m_SVBitmap; }
    // Mouse drag on the wheel: 0 none, 1 hue ring, 2 saturation-value square.
    int getDragMode() const { return m_dragMode; }

    // The hue-wheel image "Images/OrvaneColorPanelHueWheel.png", shared by all panels: loaded by
    // the first panel that finds it invalid and kept for the rest of the process.
    static const wxBitmap& getHueWheelImage() { return m_HBitmap; }
    // Replaces the shared image; an invalid one is loaded again by the next panel.
    static void setHueWheelImage(const wxBitmap& image) { m_HBitmap = image; }

private:
    friend class ColorPanelModule;
    // One channel row: its windows and how its numbers relate to the colour.
    struct ChannelRow;
    static const ChannelRow& channelRow(Channel channel);

    // The construction's steps, in order. The layout: the wheel with the hexadecimal field and
    // the six channel rows above a separator, the four swatches below it.
    void createLayout(OrvaneGraphicLayout& layout);
    wxSizer* createWheelColumn(OrvaneGraphicLayout& layout);
    wxSizer* createChannelRows(OrvaneGraphicLayout& layout);
    wxSizer* createSwatches();
    // A caption and its swatch, a gap, a caption and its colour list.
    wxSizer* swatchRow(wxStaticText* swatchLabel, wxWindow* swatch, wxStaticText* listLabel,
                       wxWindow* list);
    void bindFields();
    // The shared hue-wheel image, loaded by the first panel that finds it.
    static void loadHueWheelImage();
    // The shared fonts, made by the first panel, on the labels and the channel fields.
    void applyFonts();
    // Painting, picking from the swatches and dragging on the wheel.
    void bindPointer();
    void bindSliders();

    // Brings every control in line with `m_rgb`; posts nothing.
    void updateControls();
    // The six row labels, then the four captions.
    std::vector<wxStaticText*> labels() const;
    // The hexadecimal field, then the six channel fields.
    std::vector<OrvaneTextCtrl*> fields() const;
    // Enter and leaving the field apply it; Enter then selects the field's text.
    void bindField(OrvaneTextCtrl* field, const std::function<void()>& apply);
    // Applies the entry field of a channel; a change is stored and announced, anything else
    // rewrites the field from the colour.
    void colorText(Channel channel);
    // The same for the hexadecimal field.
    void applyHex();

    void updateSVBitmap();
    // Picking on the wheel with a pointer event in the wheel's coordinates.
    void pick_hue(const wxMouseEvent& event);
    void pick_sv(const wxMouseEvent& event);

    void OnChannelScroll(wxScrollEvent& event, Channel channel);
    void OnPaint(wxPaintEvent& event);
    void OnPickColour(wxMouseEvent& event);
    void OnColourWheelLeftDown(wxMouseEvent& event);
    void OnColourWheelLeftUp(wxMouseEvent& event);
    void OnColourWheelMotion(wxMouseEvent& event);
    void OnColourWheelCaptureLost(wxMouseCaptureLostEvent& event);

    ci::math::vec3<float> m_rgb;
    // Recently used colours, oldest first, newest last.
    std::list<ci::math::vec3<float>> m_historyColors;
    std::list<ci::math::vec3<float>> m_commonColors;
    int m_dragMode;
    wxBitmap m_SVBitmap;

    ColorWheelPanel* m_colorWheel;
    OrvaneTextCtrl* m_WText;
    wxStaticText* m_RLabel;
    OrvaneTextCtrl* m_RText;
    OrvaneSlider* m_RSlider;
    wxStaticText* m_GLabel;
    OrvaneTextCtrl* m_GText;
    OrvaneSlider* m_GSlider;
    wxStaticText* m_BLabel;
    OrvaneTextCtrl* m_BText;
    OrvaneSlider* m_BSlider;
    wxStaticText* m_HLabel;
    OrvaneTextCtrl* m_HText;
    OrvaneSlider* m_HSlider;
    wxStaticText* m_SLabel;
    OrvaneTextCtrl* m_SText;
    OrvaneSlider* m_SSlider;
    wxStaticText* m_VLabel;
    OrvaneTextCtrl* m_VText;
    OrvaneSlider* m_VSlider;
    wxStaticText* m_currentLabel;
    wxPanel* m_currentPanel;
    wxStaticText* m_commonLabel;
    ColorListPanel* m_commonList;
    wxStaticText* m_previousLabel;
    wxPanel* m_previousPanel;
    wxStaticText* m_historyLabel;
    ColorListPanel* m_historyList;

    static wxBitmap m_HBitmap;
    // Fonts of the labels and captions, and of the six channel fields.
    static wxFont m_heavyFont;
    static wxFont m_normalFont;
};

// The hue wheel: draws the hue-wheel image, the parent panel's saturation-value square in its
// middle, and the markers of the parent's colour. Its parent must be an OrvaneColorPanel, which
// also handles its mouse events.
class ColorWheelPanel : public wxPanel {
public:
    ColorWheelPanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    ~ColorWheelPanel() override;

private:
    void OnPaint(wxPaintEvent& event);
};

// A row of equal-width swatches, one per colour of a list that the caller owns and keeps alive
// while the window exists.
class ColorListPanel : public wxPanel {
public:
    ColorListPanel(const std::list<ci::math::vec3<float>>& colors, wxWindow* parent, int id,
                   const wxPoint& pos, const wxSize& size, long style);
    ~ColorListPanel() override;

    // The colour under x (window coordinates) as a click picks it; -1 for none (an empty
    // list or a window of no width).
    int indexAt(int x) const;
    // The colours the list shows.
    const std::list<ci::math::vec3<float>>& getColors() const { return *m_colors; }

private:
    void OnPaint(wxPaintEvent& event);

    const std::list<ci::math::vec3<float>>* m_colors;
};

}  // namespace OrvaneWidgets
