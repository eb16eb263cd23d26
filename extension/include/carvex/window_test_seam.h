#pragma once
// Test seam of the main window for the end-to-end tests, which drive the extension from the
// host's Ruby. Only a test build of the library has it (framework/test_seams.h); the extension
// installs it in test mode: the module `<module>::WindowTest` presses the active model's toolbar
// tools, selects, drags, renames and edits tree items by sending the toolkit's events to the
// real controls, answers the next "Edit Element" dialog, hands yes/no questions to the host's
// message box so that a test can preset the answer, and arms a real fault or an uncaught C++
// exception in the next "run" or "picked" (the crash guard's paths in the running library).
// Outside test mode nothing is defined.
#include "framework/host_value.h"

namespace carvexsketchup {

#if CARVEX_TEST_SEAMS
void installWindowTestSeam(VALUE module);
// A processor fault (a write through a null pointer) when the seam's `fault_next` armed one for
// this entry ("run" or "picked"), a thrown std::logic_error when its `throw_next` did; once.
void faultIfArmed(const char* entry);
#else
inline void installWindowTestSeam(VALUE) {}
inline void faultIfArmed(const char*) {}
#endif

}  // namespace carvexsketchup
