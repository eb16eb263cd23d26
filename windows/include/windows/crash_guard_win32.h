#pragma once
// The structured-exception guard of the Windows build, on the system alone (no wxWidgets).
//
// Every entry from the host runs its body through `run_guarded`. A failure that nothing inside
// the body handled ends the body, and the guard answers false: a fault (an access violation, or
// any other structured exception), after which the system unwinds to the guard without running
// the destructors of the frames in between; or a C++ exception that escaped the body, which
// unwinds as C++ does, destructors included. Only C++ exceptions of the type given to
// `pass_through_guard` (the host's errors, which the entries hand back to the host) pass the
// guard unchanged. The first failure of the process sets `crash_handler_t::m_exception_raised`
// and writes a minidump of the process into the temporary folder, at the failure, with the
// failing frames still on the stack (for a C++ exception, at its throw); that is all that runs
// there. Asking the user, the upload and the thanks come later, on the UI thread, once the entry
// has unwound (see crash_report.h), and take the dump through `take_crash_dump`.
#include <windows.h>

#include <dbghelp.h>

#include <filesystem>
#include <string>
#include <typeinfo>

namespace iface::win32 {

// Runs `body(context)` under the guard: true when the body ran to its end, false when a fault or
// a C++ exception ended it. Destructors of the frames between a fault and the guard do not run.
bool run_guarded(void (*body)(void*), void* context);

// C++ exceptions of exactly this type pass every guard to their own handlers: no failure of the
// body, no dump, no report. Set once, before the first guarded body runs.
void pass_through_guard(const std::type_info& type);

template <typename Body>
bool run_guarded(Body& body) {
    return run_guarded([](void* b) { (*static_cast<Body*>(b))(); },
                       const_cast<void*>(static_cast<const void*>(&body)));
}

// The dump of a failure: the file's full path, as the wide text it was written under, or why no
// dump could be written.
struct crash_dump {
    std::filesystem::path path;  // empty when no dump was written
    std::string failure;         // why not (empty when it was, or when nothing was tried)
};

// The dump written at the first failure (or why none could be), once: later calls, like calls
// before any failure, answer an empty path and no failure.
crash_dump take_crash_dump();

// The temporary folder, where the dump is written: the system's answer (GetTempPathW), or, where
// it answers no folder longer than MAX_PATH, the first of the variables it reads (TMP, TEMP,
// USERPROFILE) as a full path, however long. Empty, with the system's error code in `error`, when
// neither gives a folder.
std::filesystem::path temp_folder(unsigned long* error = nullptr);

// A new dump file's name without its folder: product name, version and host of the crash
// configuration, "-", four groups of four random lower-case hexadecimal digits drawn from the
// system's random source joined by "-", and ".dmp". Empty when the random source fails.
std::wstring crash_dump_name();

// Writes a minidump of this process, with the exception of `pointers` (may be null), to a new
// file in the temporary folder (through the path's system form, so beyond MAX_PATH too); the
// file's full path, or why there is none: "dbghelp.dll", the temporary folder, the file's name,
// the file or "MiniDumpWriteDump" failed, with the system's own description of its error (a file
// that was created is left closed).
crash_dump write_minidump(EXCEPTION_POINTERS* pointers);

// The callback of the minidump: every thread; a module only when memory of the process refers to
// it (the others are named on the standard output and left out).
BOOL CALLBACK minidump_module_callback(PVOID parameter, const PMINIDUMP_CALLBACK_INPUT input,
                                       PMINIDUMP_CALLBACK_OUTPUT output);

}  // namespace iface::win32
