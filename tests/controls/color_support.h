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
    boost::shared_ptr<OrvaneWidgets::OrvaneGraphicLayout> l = boost::make_shared<OrvaneWidgets::OrvaneGraphicLayout>();
    l->m_backgroundColour = wxColour(40, 42, 46);
    l->m_foregroundColour = wxColour(220, 221, 222);
    l->m_labelColour = wxColour(160, 170, 180);
    l->m_textBorderColour = wxColour(90, 92, 96);
    l->m_sliderTrackColour = wxColour(30, 30, 30);
    l->m_sliderThumbColour = wxColour(150, 150, 150);
    return l;
}

}  // namespace controls_test
