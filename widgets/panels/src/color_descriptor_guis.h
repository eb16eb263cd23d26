#pragma once
// Editors of colour parameters.
//
// "color": a name label and a colour control. With standard controls the control is the
// toolkit's colour picker; with the widget library's controls (and a graphic layout) it is a
// swatch that opens the library's pop-up colour picker. The value is a ci::math::vec4<float>
// (red, green, blue, alpha in 0..1); an edit always writes alpha 1.
//
// "gained_color": the colour control followed by a "Gain" float field; the value is a pair of
// the colour and the gain.
//
// "blackbody": the colour control showing the colour of a black body, a "Temperature" float
// field (kelvins, no unit shown) and a "Gain" field; the value is a pair of temperature and
// gain. A colour picked in its control only changes what the control shows.
#include <functional>
#include <utility>

#include <wx/colour.h>

#include <ci/math/vec.h>

#include "panels/param_descriptor_gui.h"

class wxColourData;
class wxColourPickerEvent;
class wxMouseEvent;
class wxStaticText;

namespace OrvaneWidgets {

class FloatDescriptorGUI;
class OrvaneColorCtrl;

// The colour shown for a stored colour: each channel rounded to 0..255 with halves going up,
// taken modulo 256; alpha 255.
wxColour colorToShown(const ci::math::vec4<float>& color);
// The stored colour of a shown one: each channel / 255, alpha 1.
ci::math::vec4<float> colorFromShown(const wxColour& colour);

// The one way the colour editors ask for a colour in the toolkit's colour dialog: by default
// the dialog runs modally over `parent` with its top-left corner at `position`; a test installs
// a hook that answers instead. wxID_OK with the chosen colour in `data`, or another id.
typedef std::function<int(wxWindow* parent, const wxPoint& position, wxColourData& data)>
    ColourDialogHook;
int showColourDialog(wxWindow* parent, const wxPoint& position, wxColourData& data);
// Replaces the hook (empty: the toolkit's dialog again) and answers the previous one.
ColourDialogHook setColourDialogHook(ColourDialogHook hook);

class ColorDescriptorGUI : public ParamDescriptorGUI {
public:
    explicit ColorDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void getTopLeftCorner(wxPoint& corner) const override;
    // A read-only toolkit picker stays disabled.
    void enableInputs(bool enable) override;
    bool hasSubDlgOpen() const override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;

    // The colour control (the toolkit's picker, or the swatch), the name label (null without
    // "name") and the swatch's pop-up picker (null with standard controls), once createGUI made
    // them.
    wxWindow* getColorControl() const { return m_colorControl; }
    wxStaticText* getNameLabel() const { return m_nameLabel; }
    OrvaneColorCtrl* getColorCtrl() const { return m_colorCtrl; }

protected:
    // Shows a colour in the control (swatch background or picker colour).
    void showColour(const wxColour& colour);
    // The colour the control shows.
    wxColour shownColour() const;

private:
    // Standard control whose button reports clicks: opens the toolkit's colour dialog.
    void OnButtonClicked(wxCommandEvent& event);
    // Standard control that opens its own dialog (GTK's native picker): takes the chosen colour.
    void OnColourPickerChanged(wxColourPickerEvent& event);
    // Swatch: opens the pop-up picker beside it.
    void OnColourLeftDown(wxMouseEvent& event);
    // The pop-up picker's colour changed.
    void OnColourChanged(wxCommandEvent& event);

    wxWindow* m_colorControl;
    wxStaticText* m_nameLabel;
    OrvaneColorCtrl* m_colorCtrl;
    bool m_dialogOpen;
    bool m_readOnly;
};

class GainedColorDescriptorGUI : public ColorDescriptorGUI {
public:
    explicit GainedColorDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // The value becomes the shown colour (8 bits per channel, alpha 1) with the gain field's
    // number; then the bind is reported.
    void changed() override;

    // The "Gain" field.
    FloatDescriptorGUI* getGainGUI() const { return m_gainGUI.get(); }

protected:
    float fieldValue(const boost::shared_ptr<FloatDescriptorGUI>& field) const;

    boost::shared_ptr<FloatDescriptorGUI> m_gainGUI;

private:
    void gainChanged(const std::string& bind);
};

class BlackbodyDescriptorGUI : public GainedColorDescriptorGUI {
public:
    explicit BlackbodyDescriptorGUI(const ParamDescriptorGUIArgs& args);

    void checkValue(boost::any& value) const override;
    void set(const boost::any& value) override;
    // The colour control only; the fields keep their state.
    void enableInputs(bool enable) override;
    void createGUI(wxWindow* parent, wxGridBagSizer* sizer, const ParamDescriptorGUIStyle& style,
                   int row, int col) override;
    // The value becomes (temperature, gain) from the two fields; then the bind is reported.
    void changed() override;

    // The "Temperature" field.
    FloatDescriptorGUI* getTemperatureGUI() const { return m_temperatureGUI.get(); }

private:
    void temperatureChanged(const std::string& bind);
    // Shows the colour of a black body at `temperature` kelvins; the value is not touched.
    void updateColor(float temperature);

    boost::shared_ptr<FloatDescriptorGUI> m_temperatureGUI;
};

}  // namespace OrvaneWidgets
