#pragma once
// Test mode: the seams through which tests drive the library from the host's Ruby. Only a test
// build of the library has them (the CMake option CARVEX_TEST_SEAMS, which defines
// CARVEX_TEST_SEAMS=1 for the framework and everything built on it); in the default build
// `test_mode` is false and none of their code is compiled in.
//
// In a test build the environment variable CARVEX_TEST_MODE, set and not "0", switches test mode
// on. The framework's seams then send message boxes and browser pages to the host's `UI` module
// (where the stand-in records them instead of opening modal windows), make a wxWidgets assertion
// abort the process and let wxWidgets log to standard error; a product adds its own seams when
// `test_mode` answers true.
namespace iface {

#if CARVEX_TEST_SEAMS
// Whether the process runs in test mode: the one place where the library reads CARVEX_TEST_MODE.
bool test_mode();
// Installs the framework's seams; the start-up calls it in test mode right after the window
// system started, before anything can show a message box.
void install_test_seams();
#else
constexpr bool test_mode() { return false; }
inline void install_test_seams() {}
#endif

}  // namespace iface
