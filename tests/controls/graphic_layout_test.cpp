// The colour theme on real windows: each initControl overload, the walker over a panel of every
// kind of control (reached by dynamic type), the factories, what the theme asks of the native
// look, and a screenshot of a themed panel.
#include <gtest/gtest.h>

#include <cstring>

#include <boost/make_shared.hpp>

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <controls/color_ctrl.h>
#include <controls/combo_box.h>
#include <controls/graphic_layout.h>
#include <controls/native_look.h>
#include <controls/scroll_bar.h>
#include <controls/slider.h>
#include <controls/text_ctrl.h>

#include "color_support.h"
#include "support.h"

using namespace OrvaneWidgets;
using controls_test::darkSettings;
using controls_test::pump;

namespace {

// Native-look calls made for `control`, by function name.
std::vector<NativeLookCall> callsFor(wxWindow* control) {
    // The copies keep the order of the log, so a caller can read entry 0 as the first call made
    // for the control and entry 1 as the second, as the hover checks do. Being copies, they also
    // outlive a later clearNativeLookCalls().
    std::vector<NativeLookCall> out;
    for (const NativeLookCall& c : nativeLookCalls())
        if (c.control == control)
            out.push_back(c);
    return out;
}

// The expected colour goes through the toNativeColour conversion first, so the channels can be
// compared exactly, without a tolerance. Demanding an alpha of 1.0 keeps a call made with an unset
// colour from passing, since that arrives with alpha 0.
bool sameNative(const wxColour& expected, const NativeColour& got) {
    const NativeColour e = toNativeColour(expected);
    return e.red == got.red && e.green == got.green && e.blue == got.blue && got.alpha == 1.0;
}

// The path is relative, so the tests must run from a directory that holds Icons, with a PNG
// handler registered in wxWidgets before the load.
wxBitmap arrowBitmap() {
    return wxBitmap(wxImage("Icons/paramsPanelPlus.png", wxBITMAP_TYPE_PNG));
}

// A window that takes the theme as a whole.
class ClientPanel : public wxPanel, public GraphicLayoutClient {
public:
    explicit ClientPanel(wxWindow* parent) : wxPanel(parent) {}
    void setGraphicLayout(boost::shared_ptr<OrvaneGraphicLayout> layout) override {
        m_layout = layout;
        ++m_calls;
    }
    boost::shared_ptr<OrvaneGraphicLayout> m_layout;
    int m_calls = 0;
};

// A panel with a control of every kind that the walker tells apart, laid out for a person to
// look at.
struct EveryKind {
    // The windows are allocated with new and belong to their wxWidgets parents, so the struct
    // merely borrows them: its pointers are valid as long as the parent window lives. The tests
    // therefore declare the host frame before it.
    explicit EveryKind(wxWindow* parent) {
        panel = new wxPanel(parent);
        wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
        notebook = new wxAuiNotebook(panel, wxID_ANY, wxDefaultPosition, wxSize(380, 70));
        wxPanel* page = new wxPanel(notebook);
        pageButton = new wxButton(page, wxID_ANY, "In a page", wxPoint(5, 5));
        notebook->AddPage(page, "Page");
        column->Add(notebook, 0, wxEXPAND | wxALL, 4);
        label = new wxStaticText(panel, wxID_ANY, "Label");
        column->Add(label, 0, wxALL, 4);
        combo = new OrvaneComboBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxArrayString(3, std::vector<wxString>{"Union", "Intersection",
                                                                         "Difference"}.data()));
        combo->SetSelection(0);
        column->Add(combo, 0, wxALL, 4);
        check = new wxCheckBox(panel, wxID_ANY, "Check box");
        column->Add(check, 0, wxALL, 4);
        list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(150, 60));
        list->Append("first");
        list->Append("second");
        column->Add(list, 0, wxALL, 4);
        bitmapButton = new wxBitmapButton(panel, wxID_ANY, arrowBitmap());
        column->Add(bitmapButton, 0, wxALL, 4);
        button = new wxButton(panel, wxID_ANY, "Button");
        column->Add(button, 0, wxALL, 4);
        grid = new wxGrid(panel, wxID_ANY, wxDefaultPosition, wxSize(250, 80));
        grid->CreateGrid(2, 2);
        grid->SetCellValue(0, 0, "1.5");
        column->Add(grid, 0, wxALL, 4);
        client = new ClientPanel(panel);
        column->Add(client, 0, wxALL, 4);
        // The static factory has no layout to take colours from, so the theme's colours on this
        // holder must come from the walker. The call also fills in text, which is why the value is
        // set after it.
        holder = OrvaneGraphicLayout::createOrvaneTextCtrlStatic(panel, &text, 0, wxSize(150, -1));
        text->SetValue("text");
        column->Add(holder, 0, wxALL, 4);
        plain = new wxPanel(panel);
        plainButton = new wxButton(plain, wxID_ANY, "Not visited");
        column->Add(plain, 0, wxALL, 4);
        bar = new OrvaneScrollBar(panel, OrvaneScrollBar::HORIZONTAL, nullptr, false, -1,
                                  wxDefaultPosition, wxSize(200, 12));
        bar->updateScroll(30, 100);
        column->Add(bar, 0, wxALL, 4);
        slider = new OrvaneSlider(panel, wxID_ANY, 90, 0, 255, wxDefaultPosition, wxSize(200, 20),
                                  wxSL_HORIZONTAL);
        slider->setSpinStep(1);
        slider->setThumbType(OrvaneSlider::THUMB_ROUNDED);
        column->Add(slider, 0, wxALL, 4);
        panel->SetSizer(column);
    }
    wxPanel* panel;
    wxAuiNotebook* notebook;
    wxButton* pageButton;
    wxStaticText* label;
    OrvaneComboBox* combo;
    wxCheckBox* check;
    wxListBox* list;
    wxBitmapButton* bitmapButton;
    wxButton* button;
    wxGrid* grid;
    ClientPanel* client;
    wxPanel* holder;
    OrvaneTextCtrl* text;
    wxPanel* plain;
    wxButton* plainButton;
    OrvaneScrollBar* bar;
    OrvaneSlider* slider;
};

}  // namespace

TEST(NativeLook, ColoursAreOpaqueChannelsInZeroToOne) {
    // The input has alpha 0, yet the result must be opaque: the alpha of a valid colour is
    // ignored. The channels are divided by 255, so 51 becomes 51 / 255 = 0.2.
    const NativeColour c = toNativeColour(wxColour(255, 0, 51, 0));
    EXPECT_DOUBLE_EQ(1.0, c.red);
    EXPECT_DOUBLE_EQ(0.0, c.green);
    EXPECT_DOUBLE_EQ(0.2, c.blue);
    EXPECT_DOUBLE_EQ(1.0, c.alpha);
}

TEST(GraphicLayout, ConstructedWithSizesAndNoColours) {
    // A copy, not a reference, because the temporary layout is destroyed at the end of this
    // statement. The settings further down can be held by reference, since their layout lives to
    // the end of the test.
    const OrvaneGraphicLayout::Settings defaults = OrvaneGraphicLayout().getSettings();
    EXPECT_EQ(2, defaults.m_bitmapCornerMode);
    EXPECT_EQ(1, defaults.m_textBorder);
    EXPECT_GT(defaults.m_scrollBarThickness, 0);
    EXPECT_FALSE(defaults.m_backgroundColour.IsOk());
    EXPECT_FALSE(defaults.m_tabArt);
    OrvaneGraphicLayout layout(darkSettings());
    const OrvaneGraphicLayout::Settings& theme = layout.getSettings();

    controls_test::HostFrame frame;
    wxPanel* panel = new wxPanel(frame.get());
    // The bars start out 30 pixels thick and 100 long. initControl must replace the thickness,
    // which is the width of the vertical bar and the height of the horizontal one, and keep the
    // length.
    OrvaneScrollBar* vertical = new OrvaneScrollBar(panel, OrvaneScrollBar::VERTICAL, nullptr,
                                                    false, -1, wxPoint(0, 0), wxSize(30, 100));
    OrvaneScrollBar* horizontal = new OrvaneScrollBar(
        panel, OrvaneScrollBar::HORIZONTAL, nullptr, false, -1, wxPoint(50, 0), wxSize(100, 30));
    layout.initControl(vertical);
    layout.initControl(horizontal);
    EXPECT_EQ(wxSize(theme.m_scrollBarThickness, 100), vertical->GetSize());
    EXPECT_EQ(wxSize(100, theme.m_scrollBarThickness), horizontal->GetSize());
}

TEST(GraphicLayout, WalkerThemesEveryKindByItsDynamicType) {
    controls_test::HostFrame frame(wxSize(420, 760));
    EveryKind w(frame.get());
    OrvaneGraphicLayout::Settings settings = darkSettings();
    // The default border is 1 and the holder was built without a layout, so a 3 in its sizer shows
    // that the walker applied this setting to a control that already existed.
    settings.m_textBorder = 3;
    settings.m_tabArt.reset(new wxAuiGenericTabArt());
    boost::shared_ptr<OrvaneGraphicLayout> layout =
        boost::make_shared<OrvaneGraphicLayout>(settings);
    const OrvaneGraphicLayout::Settings& theme = layout->getSettings();
    // Building the controls may have logged calls already; clearing the log here makes the counts
    // of one below mean one call from the walk.
    clearNativeLookCalls();
    w.panel->SetBackgroundColour(theme.m_backgroundColour);
    layout->initWindowChildren(w.panel);
    pump();

    // Notebook and the button in its page.
    EXPECT_EQ(theme.m_backgroundColour, w.notebook->GetBackgroundColour());
    // A wxAuiNotebook owns its art provider and deletes it, so it must not be given the object
    // that the settings own, or that object would be deleted twice.
    EXPECT_NE(theme.m_tabArt.get(), w.notebook->GetArtProvider());
    EXPECT_EQ(theme.m_foregroundColour, w.notebook->GetPage(0)->GetForegroundColour());
    ASSERT_EQ(1u, callsFor(w.pageButton).size());
    EXPECT_EQ("QvwGLInitButton", callsFor(w.pageButton)[0].function);
    // Combo box: popup in the button colour, its field themed as a text control in a holder
    // (the holder shows the text frame colour) and painted natively.
    EXPECT_EQ(theme.m_foregroundColour, w.combo->getTextCtrl()->GetForegroundColour());
    // A text control starts with custom painting on; false means that the painting has been handed
    // over to the native look.
    EXPECT_FALSE(w.combo->getTextCtrl()->hasCustomPaint());
    EXPECT_EQ(theme.m_textBorderColour,
              w.combo->getTextCtrl()->GetParent()->GetBackgroundColour());
    EXPECT_EQ(theme.m_buttonColour, w.combo->getPopup()->GetBackgroundColour());
    EXPECT_EQ(1u, callsFor(w.combo->getTextCtrl()).size());
    // Label, check box, list box.
    EXPECT_EQ(theme.m_labelColour, w.label->GetForegroundColour());
    EXPECT_EQ(theme.m_foregroundColour, w.check->GetForegroundColour());
    ASSERT_EQ(1u, callsFor(w.check).size());
    EXPECT_EQ(theme.m_backgroundColour, w.list->GetBackgroundColour());
    ASSERT_EQ(1u, callsFor(w.list).size());
    // callsFor returns a temporary vector, so the entry is copied out; a reference into the vector
    // would dangle after this line.
    const NativeLookCall listCall = callsFor(w.list)[0];
    ASSERT_EQ(3u, listCall.colours.size());
    // The three colours have fixed positions in the call: foreground, highlight, label. Swapping
    // two of them would still give a count of three, so the positions are compared one by one.
    EXPECT_TRUE(sameNative(theme.m_foregroundColour, listCall.colours[0]));
    EXPECT_TRUE(sameNative(theme.m_highlightColour, listCall.colours[1]));
    EXPECT_TRUE(sameNative(theme.m_labelColour, listCall.colours[2]));
    // Bitmap button before push button (a bitmap button is a button too).
    EXPECT_TRUE(w.bitmapButton->HasFlag(wxBORDER_NONE));
    EXPECT_EQ(theme.m_backgroundColour, w.bitmapButton->GetBackgroundColour());
    // One logged call with the bitmap name shows that the walker took this branch and did not go
    // on to the push button branch as well.
    ASSERT_EQ(1u, callsFor(w.bitmapButton).size());
    EXPECT_EQ("QvwGLInitBitmapButton", callsFor(w.bitmapButton)[0].function);
    ASSERT_EQ(1u, callsFor(w.button).size());
    EXPECT_EQ("QvwGLInitButton", callsFor(w.button)[0].function);
    // Grid.
    EXPECT_EQ(theme.m_backgroundColour, w.grid->GetDefaultCellBackgroundColour());
    EXPECT_EQ(theme.m_foregroundColour, w.grid->GetDefaultCellTextColour());
    EXPECT_EQ(theme.m_lineColour, w.grid->GetGridLineColour());
    EXPECT_EQ(theme.m_lineColour, w.grid->GetLabelBackgroundColour());
    EXPECT_EQ(theme.m_labelColour, w.grid->GetLabelTextColour());
    // The client gets the layout itself.
    EXPECT_EQ(1, w.client->m_calls);
    EXPECT_EQ(layout, w.client->m_layout);
    // A holder panel with one text control: frame colour, border and native paint.
    EXPECT_EQ(theme.m_textBorderColour, w.holder->GetBackgroundColour());
    // The cast picks the overload that takes an index: a plain 0 could also mean a null window or
    // sizer pointer, and the call would be ambiguous.
    EXPECT_EQ(3, w.holder->GetSizer()->GetItem(size_t(0))->GetBorder());
    EXPECT_FALSE(w.text->hasCustomPaint());
    ASSERT_EQ(1u, callsFor(w.text).size());
    // Other panels and their children are left alone.
    EXPECT_NE(theme.m_backgroundColour, w.plain->GetBackgroundColour());
    EXPECT_TRUE(callsFor(w.plainButton).empty());
    // Any other window: background and foreground only.
    EXPECT_EQ(theme.m_backgroundColour, w.bar->GetBackgroundColour());
    EXPECT_EQ(theme.m_foregroundColour, w.bar->GetForegroundColour());

    // Hovering a themed push button asks the native look for the hover colour and back.
    clearNativeLookCalls();
    controls_test::mouse(w.button, wxEVT_ENTER_WINDOW, 2, 2);
    controls_test::mouse(w.button, wxEVT_LEAVE_WINDOW, 200, 2);
    ASSERT_EQ(2u, callsFor(w.button).size());
    EXPECT_EQ("QvwGLSetButtonBackgroundColor", callsFor(w.button)[0].function);
    EXPECT_TRUE(sameNative(theme.m_buttonHoverColour, callsFor(w.button)[0].colours[0]));
    EXPECT_TRUE(sameNative(theme.m_buttonColour, callsFor(w.button)[1].colours[0]));

    // A slider is a plain panel to the walker: left alone. Its owner colours it from the theme.
    EXPECT_NE(theme.m_backgroundColour, w.slider->GetBackgroundColour());
    w.slider->setColors(theme.m_sliderThumbColour, theme.m_sliderTrackColour);

    // The scroll bar as the scrolled dialog themes it.
    layout->initControl(w.bar);
    EXPECT_EQ(theme.m_scrollBarThickness, w.bar->GetSize().y);
    // The bar's new size makes the old layout stale. The frame goes first because it sets the size
    // of the panel, within which the panel then places its children.
    frame.get()->Layout();
    w.panel->Layout();
    pump();

    frame.get()->SetBackgroundColour(theme.m_backgroundColour);
    const std::string shot = controls_test::outputPath("controls_themed_panel.png");
    EXPECT_TRUE(controls_test::saveScreenshot(frame.get(), shot)) << shot;
}

TEST(GraphicLayout, WalkerWorksWithoutSharedOwnership) {
    controls_test::HostFrame frame(wxSize(420, 760));
    EveryKind w(frame.get());
    OrvaneGraphicLayout layout(darkSettings());  // on the stack, owned by no shared pointer
    const OrvaneGraphicLayout::Settings& theme = layout.getSettings();
    // A layout on the stack has no shared pointer to give away, so the client is passed over and
    // its count stays 0. The walk must carry on regardless: the label was created before the
    // client and the bar after it, and both end up themed.
    EXPECT_NO_THROW(layout.initWindowChildren(w.panel));
    EXPECT_EQ(0, w.client->m_calls);
    EXPECT_EQ(theme.m_labelColour, w.label->GetForegroundColour());
    EXPECT_EQ(theme.m_backgroundColour, w.bar->GetBackgroundColour());
}

TEST(GraphicLayout, TextControlOutsideAHolderIsLeftUntouched) {
    controls_test::HostFrame frame;
    OrvaneGraphicLayout layout(darkSettings());
    // The parent is the frame itself, not a holder panel from one of the factories. Without a
    // holder to show the border colour, initControl must leave the control as it was, custom
    // painting included.
    OrvaneTextCtrl* text = new OrvaneTextCtrl(frame.get(), wxID_ANY, "x");
    const wxColour before = text->GetBackgroundColour();
    clearNativeLookCalls();
    layout.initControl(text);
    EXPECT_TRUE(text->hasCustomPaint());
    EXPECT_EQ(before, text->GetBackgroundColour());
    EXPECT_TRUE(nativeLookCalls().empty());
}

TEST(GraphicLayout, FactoriesMakeThemedTextControlsAndButtons) {
    controls_test::HostFrame frame;
    OrvaneGraphicLayout layout(darkSettings());
    const OrvaneGraphicLayout::Settings& theme = layout.getSettings();
    struct Case {
        long style;
        bool defaultStyleSet;
    } cases[] = {{0, false}, {wxTE_MULTILINE, true}};
    for (const Case& c : cases) {
        OrvaneTextCtrl* text = nullptr;
        // Unlike the static factory, this one themes the holder and the text control at once, so
        // the checks below hold without a walk or a call to initControl.
        wxPanel* holder = layout.createOrvaneTextCtrl(frame.get(), &text, c.style, wxSize(100, -1));
        ASSERT_TRUE(text);
        EXPECT_EQ(holder, text->GetParent());
        EXPECT_TRUE(text->HasFlag(wxBORDER_NONE));
        EXPECT_EQ(1, holder->GetSizer()->GetItem(size_t(0))->GetBorder());
        EXPECT_EQ(wxALL | wxEXPAND, holder->GetSizer()->GetItem(size_t(0))->GetFlag());
        EXPECT_EQ(theme.m_textBorderColour, holder->GetBackgroundColour());
        EXPECT_FALSE(text->hasCustomPaint());
        if (c.defaultStyleSet) {
            EXPECT_EQ(theme.m_foregroundColour, text->GetDefaultStyle().GetTextColour());
        }
    }

    wxButton* button = layout.createButton(frame.get(), "Go");
    // The height follows the frame's font: with a text height of 15 pixels the button is 19 pixels
    // high.
    EXPECT_EQ(frame.get()->GetTextExtent("X").y + 4, button->GetSize().y);
    EXPECT_EQ(theme.m_buttonColour, button->GetBackgroundColour());
    EXPECT_EQ(theme.m_foregroundColour, button->GetForegroundColour());
    EXPECT_TRUE(button->HasFlag(wxBU_EXACTFIT));
}

TEST(GraphicLayout, DialogButtonsHighlightAndToolbar) {
    controls_test::HostFrame frame;
    OrvaneGraphicLayout layout(darkSettings());
    const OrvaneGraphicLayout::Settings& theme = layout.getSettings();
    wxPanel* panel = new wxPanel(frame.get());

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    wxButton* ok = new wxButton(panel, wxID_OK);
    buttons->AddButton(ok);
    // AddButton files the button by its ID, so wxID_OK becomes the affirmative button while the
    // Cancel slot stays null. initControl has to cope with that null.
    buttons->Realize();
    panel->SetSizer(buttons);
    clearNativeLookCalls();
    layout.initControl(buttons);
    EXPECT_EQ(wxBORDER_NONE, ok->GetWindowStyleFlag());
    EXPECT_EQ(1u, callsFor(ok).size());
    EXPECT_EQ(1u, nativeLookCalls().size());  // no Cancel button: skipped

    wxBitmapButton* bitmapButton = new wxBitmapButton(panel, wxID_ANY, arrowBitmap());
    layout.highlightButton(true, bitmapButton);
    EXPECT_EQ(theme.m_highlightColour, bitmapButton->GetBackgroundColour());
    // Switching the highlight off applies the theme's background colour, not the colour the button
    // had before it was highlighted.
    layout.highlightButton(false, bitmapButton);
    EXPECT_EQ(theme.m_backgroundColour, bitmapButton->GetBackgroundColour());

    // An 8 x 8 icon with a transparent outer ring.
    wxImage ringed = controls_test::solidImage(8, 8, 10, 200, 10, 0);
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) ringed.SetAlpha(x, y, 255);
    wxAuiToolBar* toolbar = new wxAuiToolBar(panel, wxID_ANY);
    toolbar->AddTool(101, "ringed", wxBitmap(ringed));
    toolbar->AddTool(102, "down", wxBitmap(wxImage("Icons/paramsPanelDown.png")));
    toolbar->Realize();
    layout.initControl(toolbar);
    const wxImage icon = toolbar->FindTool(101)->GetBitmapFor(toolbar).ConvertToImage();
    ASSERT_TRUE(icon.HasAlpha());
    // Each transparent neighbour moves a pixel a quarter of the way from the tool colour to the
    // stroke colour, up to the full way. With a tool red of 200 and a stroke red of 0, three
    // neighbours give 200 - 150 = 50 and five give 0. The source red was 10, so a 200 shows that
    // the pixel was recoloured.
    struct Pixel {
        int x, y, red, alpha;
    } pixels[] = {
        {3, 3, 200, 255},  // inside: the tool colour as it is
        {1, 1, 0, 255},    // corner of the opaque square: five transparent neighbours, stroke
        {3, 1, 50, 255},   // edge: three transparent neighbours, 3/4 of the way to the stroke
        {0, 0, 200, 0},    // transparent: recoloured, still transparent
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(p.red, icon.GetRed(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(p.alpha, icon.GetAlpha(p.x, p.y)) << p.x << "," << p.y;
    }
}

// A theme whose creator left colours unset changes no colour: every control keeps its own, and
// nothing is drawn with an unset colour (the toolkit would assert).
TEST(GraphicLayout, UnsetColoursLeaveEveryControlItsOwnColours) {
    // Reading the channels of an invalid wxColour is an error in wxWidgets, so an unset colour
    // becomes a word of its own. As text, the colours also compare without alpha and print
    // readably when a check fails.
    auto rgb = [](const wxColour& c) {
        return c.IsOk() ? std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," +
                              std::to_string(c.Blue())
                        : std::string("unset");
    };
    controls_test::HostFrame frame(wxSize(420, 900));
    EveryKind w(frame.get());
    // Colours of their own, which an unset theme colour must not reset to the defaults.
    const wxColour own(12, 34, 56), ownText(200, 100, 50);
    const std::vector<wxWindow*> windows = {w.notebook, w.label,        w.combo,  w.check,
                                            w.list,     w.bitmapButton, w.button, w.holder,
                                            w.text,     w.bar};
    for (wxWindow* window : windows) {
        window->SetBackgroundColour(own);
        window->SetForegroundColour(ownText);
    }
    // A grid keeps its cell and label colours apart from the window background, so they are set
    // and checked through the grid's own accessors instead of in the windows list.
    w.grid->SetDefaultCellBackgroundColour(own);
    w.grid->SetLabelBackgroundColour(own);
    // This panel is a child of the frame and not of w.panel, so the walk does not reach it; its
    // button sizer and toolbar are themed by direct calls.
    wxPanel* dialogPanel = new wxPanel(frame.get());
    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    wxButton* ok = new wxButton(dialogPanel, wxID_OK);
    buttons->AddButton(ok);
    buttons->Realize();
    dialogPanel->SetSizer(buttons);
    wxAuiToolBar* toolbar = new wxAuiToolBar(dialogPanel, wxID_ANY);
    toolbar->AddTool(101, "down", wxBitmap(wxImage("Icons/paramsPanelDown.png")));
    toolbar->Realize();
    const wxImage toolBefore = toolbar->FindTool(101)->GetBitmapFor(toolbar).ConvertToImage();

    boost::shared_ptr<OrvaneGraphicLayout> layout = boost::make_shared<OrvaneGraphicLayout>();
    clearNativeLookCalls();
    layout->initWindowChildren(w.panel);
    layout->initControl(w.bar);
    layout->initControl(buttons);
    layout->initControl(toolbar);
    layout->highlightButton(true, w.bitmapButton);
    OrvaneTextCtrl* made = nullptr;
    w.panel->GetSizer()->Add(
        layout->createOrvaneTextCtrl(w.panel, &made, wxTE_MULTILINE, wxSize(100, 40)), 0, wxALL, 4);
    made->SetValue("made");
    wxButton* madeButton = layout->createButton(w.panel, "Made");
    w.panel->GetSizer()->Add(madeButton, 0, wxALL, 4);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(w.panel, 1, wxEXPAND);
    column->Add(dialogPanel, 0, wxEXPAND);
    // With two panels in the frame, a sizer is needed to stack them; otherwise they would overlap.
    frame.get()->SetSizer(column);
    OrvaneColorCtrl* picker = new OrvaneColorCtrl(frame.get(), layout);
    layout->initControl(picker);
    picker->Show(true);
    controls_test::mouse(w.button, wxEVT_ENTER_WINDOW, 2, 2);
    controls_test::mouse(w.button, wxEVT_LEAVE_WINDOW, 200, 2);
    // Everything is painted with what the controls hold now.
    frame.get()->Layout();
    w.panel->Layout();
    picker->Update();
    frame.get()->Refresh();
    // Refresh merely marks the frame as dirty; Update paints it at once, so an assert about an
    // unset colour would come up here rather than after the checks.
    frame.get()->Update();
    pump();
    picker->Show(false);
    const std::string shot = controls_test::outputPath("controls_unset_theme_panel.png");
    EXPECT_TRUE(controls_test::saveScreenshot(frame.get(), shot)) << shot;

    for (wxWindow* window : windows) {
        // Ten windows share the checks below, so a failure has to name the class it came from.
        SCOPED_TRACE(window->GetClassInfo()->GetClassName());
        EXPECT_EQ(rgb(own), rgb(window->GetBackgroundColour()));
        EXPECT_EQ(rgb(ownText), rgb(window->GetForegroundColour()));
    }
    EXPECT_EQ(rgb(own), rgb(w.grid->GetDefaultCellBackgroundColour()));
    EXPECT_EQ(rgb(own), rgb(w.grid->GetLabelBackgroundColour()));
    // plainButton was skipped by the walk, which makes its colour the toolkit's own default for a
    // button.
    EXPECT_EQ(rgb(w.plainButton->GetBackgroundColour()), rgb(madeButton->GetBackgroundColour()));
    // The native look is told to leave every colour as it is.
    ASSERT_FALSE(nativeLookCalls().empty());
    // Alpha 0 is the mark for "no colour". It cannot be confused with a transparent theme colour,
    // because a valid colour is converted with alpha 1 whatever its own alpha.
    for (const NativeLookCall& call : nativeLookCalls())
        for (const NativeColour& c : call.colours)
            EXPECT_EQ(0.0, c.alpha) << call.function;
    // Tool icons keep their colours.
    const wxImage toolAfter = toolbar->FindTool(101)->GetBitmapFor(toolbar).ConvertToImage();
    ASSERT_TRUE(toolAfter.IsOk());
    // memcmp below reads 3 bytes per pixel of the old size from both buffers, so a smaller new
    // image would be read past its end. The buffers hold RGB, so alpha is not compared.
    ASSERT_EQ(toolBefore.GetSize(), toolAfter.GetSize());
    EXPECT_EQ(0, std::memcmp(toolBefore.GetData(), toolAfter.GetData(),
                             3 * toolBefore.GetWidth() * toolBefore.GetHeight()));
}
