#pragma once
// The rules every numeric editor shares: clamping to the descriptor's "min" and "max", unit
// conversion between stored SI values and shown units, formatting, parsing of typed text, and
// the slider scale 0..255. Touches no window.
//
// No-value markers (shown as "-", slider 0): the largest finite float or its negative, the
// largest finite double or its negative, and the ints 2147483647 and -2147483647.
#include <map>
#include <string>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/string.h>

namespace ci {
class UnitsManager;
}

namespace OrvaneWidgets {

class ValuesProcessor {
public:
    typedef std::map<std::string, boost::any> Descriptor;
    typedef boost::shared_ptr<ci::UnitsManager> Units;

    // Stored value to shown text and slider position.
    static void processValue(const Descriptor& descriptor, float value, wxString& text,
                             int& sliderPos, Units units);
    static void processValue(const Descriptor& descriptor, double value, wxString& text,
                             int& sliderPos, Units units);
    static void processValue(const Descriptor& descriptor, int value, wxString& text,
                             int& sliderPos, Units units);
    // Typed text to normalised shown text and slider position, by the descriptor's "type"
    // ("float", "double", "int"); any other type passes the text through and leaves the slider
    // position alone.
    static void processValue(const Descriptor& descriptor, const wxString& typed, wxString& text,
                             int& sliderPos, Units units);

    // The number that typed text stands for in an editor of T (float, double or int), back in
    // SI terms: the leading decimal number (for an int the leading base-10 integer) of the text,
    // converted from the shown units when a units manager is given and the descriptor has a
    // "unit" (for an int then taken to the nearest whole number). False, with `number` left as
    // it was, when the text does not start with a number (or a real one out of range).
    template <typename T>
    static bool typedNumber(const Descriptor& descriptor, const wxString& typed, double& number,
                            Units units);
    // A typed number as a T: beyond the largest real value (below the smallest) it stops there,
    // never at a no-value marker. The ranges are symmetric: -2147483646 to 2147483646 for an
    // int, the largest finite value's predecessor and its negative for reals.
    template <typename T>
    static T typedValue(double number);
    // Any other number as a T: a float saturates at the largest finite floats, an int at its
    // range (NaN gives 0); a double stays as it is.
    template <typename T>
    static T saturatedValue(double number);

    static int toSlider(float value, float min, float max);
    static int toSlider(double value, double min, double max);
    static int toSlider(int value, int min, int max);
    static float fromSlider(int position, float min, float max);
    static double fromSlider(int position, double min, double max);
    static int fromSlider(int position, int min, int max);

    static float getSliderScale() { return 255.0f; }
};

}  // namespace OrvaneWidgets
