#pragma once
// The structured-exception guard of the Windows build, on the system alone (no wxWidgets).
//
// Every entry from the host runs its body through `run_guarded`. A fault that nothing inside the
// body handled (an access violation, or any other structured exception but a C++ exception,
// which passes on to its own handlers) ends the body: the system unwinds to the guard, and the
// guard answers false. The first such fault of the process sets
// `crash_handler_t::m_exception_raised` and writes a minidump of the process into the temporary
// folder, at the fault, with the failing frames still on the stack; that is all that runs there.
// Asking the user, the upload and the thanks come later, on the UI thread, once the entry has
// unwound (see crash_report.h), and take the dump through `take_crash_dump`.
#include <windows.h>

#include <dbghelp.h>

#include <string>

namespace iface::win32 {

// Runs `body(context)` under the guard: true when the body ran to its end, false when a fault
// ended it. Destructors of the frames between the fault and the guard do not run.
bool run_guarded(void (*body)(void*), void* context);

template <typename Body>
bool run_guarded(Body& body) {
    return run_guarded([](void* b) { (*static_cast<Body*>(b))(); },
                       const_cast<void*>(static_cast<const void*>(&body)));
}

// The full path (UTF-8) of the dump written at the first fault and not taken yet; empty when
// there is none (no fault yet, the dump could not be written, or it was taken before).
std::string take_crash_dump();

// A new dump file's name without its folder: product name, version and host of the crash
// configuration, "-", four groups of four random lower-case hexadecimal digits drawn from the
// system's random source joined by "-", and ".dmp". Empty when the random source fails.
std::wstring crash_dump_name();

// Writes a minidump of this process, with the exception of `pointers` (may be null), to a new
// file in the temporary folder; the file's full path, or empty when "dbghelp.dll", the file or
// "MiniDumpWriteDump" fails (a file that was created is left closed).
std::wstring write_minidump(EXCEPTION_POINTERS* pointers);

// The callback of the minidump: every thread; a module only when memory of the process refers to
// it (the others are named on the standard output and left out).
BOOL CALLBACK minidump_module_callback(PVOID parameter, const PMINIDUMP_CALLBACK_INPUT input,
                                       PMINIDUMP_CALLBACK_OUTPUT output);

}  // namespace iface::win32
