#pragma once
// Helpers of the colour and theme tests: colours in failure messages, and a dark theme with a
// distinct colour in every slot.
#include <ostream>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <wx/colour.h>

#include <ci/math/vec.h>
#include <controls/graphic_layout.h>

namespace ci {
namespace math {
inline std::ostream& operator<<(std::ostream& os, const vec3<float>& c) {
    return os << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
}
}  // namespace math
}  // namespace ci

namespace controls_test {

// A dark theme with a distinct colour in every slot.
inline OrvaneWidgets::OrvaneGraphicLayout::Settings darkSettings() {
    OrvaneWidgets::OrvaneGraphicLayout::Settings s;
    s.m_backgroundColour = wxColour(40, 42, 46);
    s.m_foregroundColour = wxColour(220, 221, 222);
    s.m_labelColour = wxColour(160, 170, 180);
    s.m_highlightColour = wxColour(70, 110, 190);
    s.m_lineColour = wxColour(60, 62, 66);
    s.m_buttonColour = wxColour(64, 66, 72);
    s.m_buttonHoverColour = wxColour(84, 86, 92);
    s.m_buttonDisabledColour = wxColour(50, 50, 50);
    s.m_textBorderColour = wxColour(90, 92, 96);
    s.m_sliderTrackColour = wxColour(30, 30, 30);
    s.m_sliderThumbColour = wxColour(150, 150, 150);
    s.m_notebookBorderColour = wxColour(10, 11, 12);
    s.m_toolColour = wxColour(200, 200, 200);
    s.m_toolDisabledColour = wxColour(100, 100, 100);
    s.m_toolStrokeColour = wxColour(0, 0, 0);
    s.m_scrollThumbColour = wxColour(120, 120, 120);
    s.m_scrollLineColour = wxColour(70, 70, 70);
    return s;
}

inline boost::shared_ptr<OrvaneWidgets::OrvaneGraphicLayout> darkTheme() {
    return boost::make_shared<OrvaneWidgets::OrvaneGraphicLayout>(darkSettings());
}

}  // namespace controls_test
