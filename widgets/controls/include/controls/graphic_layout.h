#pragma once
// The widget library's colour theme: the theme's colours and a few sizes, one initControl
// overload per kind of control that applies the theme to it, a walker that themes the direct
// children of a window by their dynamic type, and factories for a themed text control in its
// holder panel and a themed push button.
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/gdicmn.h>

class wxAuiNotebook;
class wxAuiTabArt;
class wxAuiToolBar;
class wxAuiToolBarArt;
class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxGrid;
class wxListBox;
class wxPanel;
class wxStaticBox;
class wxStdDialogButtonSizer;
class wxWindow;

namespace OrvaneWidgets {

class OrvaneColorCtrl;
class OrvaneComboBox;
class OrvaneGraphicLayout;
class OrvaneScrollBar;
class OrvaneTextCtrl;

// A window that takes the whole theme rather than being styled itself (the parameter panels,
// which hand it on to the controls they create). The walker gives it the layout.
class GraphicLayoutClient {
public:
    virtual ~GraphicLayoutClient() {}
    virtual void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) = 0;
};

class OrvaneGraphicLayout : public wxEvtHandler,
                            public boost::enable_shared_from_this<OrvaneGraphicLayout> {
public:
    // What the creator of a layout chooses. A colour left unset (invalid) changes nothing: the
    // controls keep their own.
    struct Settings {
        wxColour m_backgroundColour;
        wxColour m_foregroundColour;
        wxColour m_labelColour;
        wxColour m_highlightColour;
        wxColour m_lineColour;
        wxColour m_buttonColour;
        wxColour m_buttonHoverColour;
        wxColour m_buttonDisabledColour;
        wxColour m_spareColour;
        wxColour m_textBorderColour;
        wxColour m_sliderTrackColour;
        wxColour m_sliderThumbColour;
        wxColour m_notebookBorderColour;
        wxColour m_toolColour;
        wxColour m_toolDisabledColour;
        wxColour m_toolStrokeColour;
        wxColour m_scrollThumbColour;
        wxColour m_scrollLineColour;

        // Corner mode of bitmap buttons (see ci::wx::roundImageCornersAlpha).
        int m_bitmapCornerMode = 2;
        // Border around a text control inside its holder panel.
        int m_textBorder = 1;
        // Width of vertical and height of horizontal scroll bars.
        int m_scrollBarThickness = 8;

        // When set, every styled notebook or toolbar gets its own clone.
        boost::shared_ptr<wxAuiTabArt> m_tabArt;
        boost::shared_ptr<wxAuiToolBarArt> m_toolBarArt;
    };

    // Every colour unset, the sizes at their defaults, no art.
    OrvaneGraphicLayout();
    // The theme stays as given for the layout's life.
    explicit OrvaneGraphicLayout(const Settings& settings);
    ~OrvaneGraphicLayout() override;

    const Settings& getSettings() const { return m_settings; }

    virtual void initControl(wxWindow* window);
    virtual void initControl(wxButton* button);
    virtual void initControl(wxBitmapButton* button);
    virtual void initControl(OrvaneComboBox* combo);
    virtual void initControl(OrvaneColorCtrl* picker);
    virtual void initControl(wxStdDialogButtonSizer* sizer);
    virtual void initControl(wxAuiNotebook* notebook);
    virtual void initControl(wxAuiToolBar* toolbar);
    virtual void initControl(OrvaneScrollBar* bar);
    virtual void initControl(wxGrid* grid);
    virtual void initControl(OrvaneTextCtrl* text);
    virtual void initControl(wxCheckBox* box);
    virtual void initControl(wxListBox* box);
    virtual void initControl(wxStaticBox* box);
    virtual void highlightButton(bool on, wxBitmapButton* button) const;

    // Themes the direct children of `window` (not the window itself) by their dynamic type.
    void initWindowChildren(wxWindow* window);

    // A holder panel with a borderless text control in it; the caller places the panel.
    static wxPanel* createOrvaneTextCtrlStatic(wxWindow* parent, OrvaneTextCtrl** textCtrl,
                                               long style, const wxSize& size);
    wxPanel* createOrvaneTextCtrl(wxWindow* parent, OrvaneTextCtrl** textCtrl, long style,
                                  const wxSize& size);
    wxButton* createButton(wxWindow* parent, const wxString& label);

private:
    void OnButtonMouseEnter(wxMouseEvent& event);
    void OnButtonMouseLeave(wxMouseEvent& event);

    const Settings m_settings;
};

}  // namespace OrvaneWidgets
