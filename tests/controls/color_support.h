#pragma once
// Helpers of the colour tests: colours in failure messages, and a dark theme with a distinct
// colour in every slot the colour panel and picker read.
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

inline boost::shared_ptr<OrvaneWidgets::OrvaneGraphicLayout> darkTheme() {
    OrvaneWidgets::OrvaneGraphicLayout::Settings s;
    s.m_backgroundColour = wxColour(40, 42, 46);
    s.m_foregroundColour = wxColour(220, 221, 222);
    s.m_labelColour = wxColour(160, 170, 180);
    s.m_textBorderColour = wxColour(90, 92, 96);
    s.m_sliderTrackColour = wxColour(30, 30, 30);
    s.m_sliderThumbColour = wxColour(150, 150, 150);
    return boost::make_shared<OrvaneWidgets::OrvaneGraphicLayout>(s);
}

}  // namespace controls_test
