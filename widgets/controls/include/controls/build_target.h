#pragma once
// The few behaviours in which the widget library's macOS and Windows builds differ. Where such a
// difference is a decision (a colour, a rounding, whether to freeze), it is a plain function of
// the build it decides for, so that the tests of every build run both variants; the library
// itself always decides for kBuildTarget. What only the Windows toolkit has stays under _WIN32
// at its place. The Linux build follows the macOS one.
namespace OrvaneWidgets {

enum class BuildTarget { MacOS, Windows };

#ifdef _WIN32
constexpr BuildTarget kBuildTarget = BuildTarget::Windows;
#else
constexpr BuildTarget kBuildTarget = BuildTarget::MacOS;
#endif

}  // namespace OrvaneWidgets
