#pragma once
// The pop-up colour picker: a frame without a title bar holding one colour panel. It opens
// next to a colour swatch and hides itself as soon as it loses activation. Each time a shown
// picker is hidden, its colour joins a history of recent colours that every picker of the
// process shares and shows.
#include <list>

#include <boost/shared_ptr.hpp>

#include <wx/frame.h>

#include <ci/math/vec.h>

class wxTimer;
class wxTimerEvent;

namespace OrvaneWidgets {

class OrvaneColorPanel;
class OrvaneGraphicLayout;

class OrvaneColorCtrl : public wxFrame {
public:
    // `layout` must not be null (the panel makes its entry fields with it). Created hidden.
    OrvaneColorCtrl(wxWindow* parent, boost::shared_ptr<OrvaneGraphicLayout> layout);
    ~OrvaneColorCtrl() override;

    // Showing hands the shared history to the panel first. Hiding a shown picker records its
    // colour at the end of the history unless it equals the newest entry, keeping at most
    // `kHistorySize` entries; hiding a picker that is already hidden records nothing.
    bool Show(bool show = true) override;
    // The panel first, then the frame; returns the frame's result.
    bool SetBackgroundColour(const wxColour& colour) override;

    // The panel's colour, set without a change event.
    void setRGB(const ci::math::vec3<float>& rgb);
    // The panel's current colour: red, green, blue in 0..1.
    const ci::math::vec3<float>& getRGB() const;
    // Forwarded unchanged to the panel: entry text, label text, entry holder background,
    // slider track, slider thumb.
    void setGraphicLayout(const wxColour& text, const wxColour& label, const wxColour& textBorder,
                          const wxColour& sliderTrack, const wxColour& sliderThumb);

    // The hosted panel.
    OrvaneColorPanel* getPanel() const { return m_panel; }

    // Colours recently chosen in any picker, oldest first, newest last.
    static const std::list<ci::math::vec3<float>>& getHistory() { return m_history; }
    // Forgets the recent colours of every picker.
    static void clearHistory() { m_history.clear(); }

private:
    void OnActivate(wxActivateEvent& event);
    void OnTimer(wxTimerEvent& event);

    OrvaneColorPanel* m_panel;
    // Watches for a lost activation that was not reported (macOS only; null elsewhere).
    wxTimer* m_timer;

    static std::list<ci::math::vec3<float>> m_history;
    static constexpr size_t kHistorySize = 9;
};

}  // namespace OrvaneWidgets
