#pragma once
// Test seam of the main window for the end-to-end tests, which drive the extension from the
// host's Ruby: with the environment variable CARVEX_TEST_MODE set (not "0"), the module
// `<module>::WindowTest` presses the active model's toolbar tools, selects, drags, renames and
// edits tree items by sending the toolkit's events to the real controls, answers the next
// "Edit Element" dialog, and hands yes/no questions to the host's message box so that a test
// can preset the answer. Without the variable nothing is defined.
#include "framework/host_value.h"

namespace carvexsketchup {

void installWindowTestSeam(VALUE module);

}  // namespace carvexsketchup
