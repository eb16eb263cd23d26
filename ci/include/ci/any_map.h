#pragma once
// The parameter map: a sorted map from a narrow UTF-8 key to a dynamically typed value.
#include <map>
#include <string>

#include <boost/any.hpp>

typedef std::map<std::string, boost::any> any_map;

namespace ci {
using ::any_map;
}
