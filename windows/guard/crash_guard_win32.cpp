// The structured-exception guard and the minidump, on the Win32 system calls.
//
// GCC has no __try/__except, so the guarded frame is a small function in assembly whose unwind
// information names the system's __C_specific_handler with one scope: the call of the body. The
// scope's filter is `carvex_crash_exception_filter`. For a fault it answers
// EXCEPTION_EXECUTE_HANDLER: the system unwinds every frame below the guard (RtlUnwindEx) and
// resumes at the scope's target, which answers 1. A C++ exception that no handler inside the body
// takes reaches the filter too, while the frames that threw it are still on the stack (GCC's
// unwinder raises each throw as a structured exception and searches handlers frame by frame):
// there the filter decides whether the exception is the body's failure, writes the dump, and
// answers EXCEPTION_CONTINUE_SEARCH, so that the exception unwinds as C++ unwinds (destructors
// run) to the handler right above the guard in `run_guarded`. A normal return answers 0.
#include "windows/crash_guard_win32.h"

#include <bcrypt.h>
#include <cxxabi.h>
#include <unwind.h>

#include <cstdint>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include "framework/crash_handler.h"
#include "framework/file_paths.h"

extern "C" int carvex_guarded_call(void (*body)(void*), void* context);
extern "C" LONG carvex_crash_exception_filter(EXCEPTION_POINTERS* pointers, void* frame);

// x64 only: the one target of the Windows build.
asm(R"(
    .text
    .p2align 4
    .globl carvex_guarded_call
    .def carvex_guarded_call; .scl 2; .type 32; .endef
    .seh_proc carvex_guarded_call
carvex_guarded_call:
    pushq %rbp
    .seh_pushreg %rbp
    subq $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .Lcarvex_guard_begin, .Lcarvex_guard_end, carvex_crash_exception_filter, .Lcarvex_guard_fault
    .text
    movq %rcx, %rax
    movq %rdx, %rcx
.Lcarvex_guard_begin:
    callq *%rax
    nop
.Lcarvex_guard_end:
    xorl %eax, %eax
    jmp .Lcarvex_guard_out
.Lcarvex_guard_fault:
    movl $1, %eax
.Lcarvex_guard_out:
    addq $32, %rsp
    popq %rbp
    retq
    .seh_endproc
)");

namespace {

// What GCC's C++ exceptions raise: a throw (and a rethrow), the unwinding to a handler found for
// it, and a forced unwinding.
constexpr DWORD gcc_throw = 0x20474343;
constexpr DWORD gcc_unwind = 0x21474343;
constexpr DWORD gcc_forced = 0x22474343;

// The header that GCC's C++ run time puts in front of every thrown object: the Itanium C++ ABI's
// __cxa_exception, whose last member is the unwinder's record, the one a throw raises. A
// dependent exception (std::rethrow_exception) has the same layout with the primary exception's
// object in the first member. Read only, and only to learn the thrown object's type.
struct thrown_header {
    const std::type_info* type;  // a dependent exception: its primary exception's object
    void (*destructor)(void*);
    void (*unexpected_handler)();
    void (*terminate_handler)();
    thrown_header* next;
    int handler_count;
    int handler_switch_value;
    const unsigned char* action_record;
    const unsigned char* language_specific_data;
    _Unwind_Ptr catch_temp;
    void* adjusted_pointer;
    _Unwind_Exception unwind_header;
};

constexpr std::uint64_t gcc_cxx_class = 0x474E5543432B2B00;            // "GNUCC++\0"
constexpr std::uint64_t gcc_cxx_dependent_class = 0x474E5543432B2B01;  // "GNUCC++\1"

thrown_header* header_of(_Unwind_Exception* record) {
    return reinterpret_cast<thrown_header*>(record + 1) - 1;
}

// The type of the C++ exception that `record` (a GCC throw) raises; null when it is none.
const std::type_info* thrown_type(const EXCEPTION_RECORD& record) {
    if (record.NumberParameters < 1 || !record.ExceptionInformation[0])
        return nullptr;
    auto* unwind = reinterpret_cast<_Unwind_Exception*>(record.ExceptionInformation[0]);
    if (unwind->exception_class == gcc_cxx_class)
        return header_of(unwind)->type;
    if (unwind->exception_class == gcc_cxx_dependent_class) {
        const void* primary = header_of(unwind)->type;
        return primary ? (static_cast<const thrown_header*>(primary) - 1)->type : nullptr;
    }
    return nullptr;
}

// The C++ exceptions that are no failure of the body, which pass the guard as they are.
const std::type_info* g_passing_type = nullptr;

bool passes_guard(const std::type_info* type) {
    return type && g_passing_type && *type == *g_passing_type;
}

// The dump of the first fault (or why there is none), until it is taken. Written inside the
// filter, taken on the UI thread after the unwinding; both run on the failing thread, which is
// the UI thread.
iface::win32::crash_dump g_dump;

constexpr MINIDUMP_TYPE dump_type =
    static_cast<MINIDUMP_TYPE>(MiniDumpWithIndirectlyReferencedMemory | MiniDumpScanMemory);

using write_dump_fn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                    PMINIDUMP_EXCEPTION_INFORMATION,
                                    PMINIDUMP_USER_STREAM_INFORMATION,
                                    PMINIDUMP_CALLBACK_INFORMATION);

// Appends a narrow text of the configuration (UTF-8) to `out`.
bool append_narrow(std::wstring& out, const std::string& text) {
    if (text.empty())
        return true;
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n <= 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[at], n);
    return true;
}

// The wide text a system call answers into a buffer of the caller's: `call(buffer, size)` gives
// the characters it wrote or, when they do not fit, the size it needs (its terminator included),
// or 0 when it fails. The buffer grows until the answer fits. False, with the system's error in
// `error` (0 when the call gave none), when the call fails.
template <typename Call>
bool wide_answer(Call call, std::wstring& out, DWORD& error) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = call(&buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            error = GetLastError();
            return false;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            out = std::move(buffer);
            return true;
        }
        buffer.resize(n);
    }
    error = ERROR_INSUFFICIENT_BUFFER;  // the answer kept growing
    return false;
}

// The text of a step that failed, with the system's own description of its error.
std::string failed_step(const std::string& step, DWORD error) {
    return error ? step + ": " + iface::system_error_text(static_cast<int>(error)) : step;
}

}  // namespace

extern "C" LONG carvex_crash_exception_filter(EXCEPTION_POINTERS* pointers, void*) {
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    const DWORD code = record ? record->ExceptionCode : 0;
    const bool cxx = code == gcc_throw || code == gcc_unwind || code == gcc_forced;
    // Only a throw searches for handlers; an exception of the passing type is none of the
    // guard's business.
    if (cxx && (code != gcc_throw || passes_guard(thrown_type(*record))))
        return EXCEPTION_CONTINUE_SEARCH;
    if (!iface::crash_handler_t::m_exception_raised.exchange(true))
        g_dump = iface::win32::write_minidump(pointers);
    // A C++ exception goes on to the handler above the guard, unwinding the C++ way; a fault is
    // taken here.
    return cxx ? EXCEPTION_CONTINUE_SEARCH : EXCEPTION_EXECUTE_HANDLER;
}

namespace iface::win32 {

void pass_through_guard(const std::type_info& type) { g_passing_type = &type; }

bool run_guarded(void (*body)(void*), void* context) {
    try {
        return carvex_guarded_call(body, context) == 0;
    } catch (...) {
        // What escaped the body: an exception of the passing type goes on to its own handlers;
        // any other has been through the filter and ends the body as a fault does.
        if (passes_guard(abi::__cxa_current_exception_type()))
            throw;
        return false;
    }
}

crash_dump take_crash_dump() { return std::exchange(g_dump, crash_dump()); }

std::filesystem::path temp_folder(unsigned long* error) {
    DWORD code = 0;
    std::wstring folder;
    if (wide_answer([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); }, folder,
                    code))
        return std::filesystem::path(folder);
    // The system answers no folder longer than MAX_PATH: then the variables it reads, in its
    // order, as a full path.
    if (code == ERROR_FILENAME_EXCED_RANGE) {
        for (const wchar_t* name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
            std::wstring value;
            DWORD unset = 0;
            if (!wide_answer([name](wchar_t* buffer, DWORD size) {
                    return GetEnvironmentVariableW(name, buffer, size);
                }, value, unset))
                continue;
            std::wstring full;
            if (wide_answer([&value](wchar_t* buffer, DWORD size) {
                    return GetFullPathNameW(value.c_str(), size, buffer, nullptr);
                }, full, code))
                return std::filesystem::path(full);
            break;
        }
    }
    if (error)
        *error = code;
    return std::filesystem::path();
}

std::wstring crash_dump_name() {
    unsigned char random[8];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return std::wstring();
    std::wstring name;
    if (!append_narrow(name, crash_handler_t::m_product_name) ||
        !append_narrow(name, crash_handler_t::m_product_version) ||
        !append_narrow(name, crash_handler_t::m_host_app))
        return std::wstring();
    name += L'-';
    static const wchar_t digits[] = L"0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 4 == 0)
            name += L'-';
        const unsigned char byte = random[i / 2];
        name += digits[i % 2 == 0 ? byte >> 4 : byte & 0xF];
    }
    return name + L".dmp";
}

crash_dump write_minidump(EXCEPTION_POINTERS* pointers) {
    crash_dump dump;
    const HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    if (!dbghelp) {
        dump.failure = failed_step("dbghelp.dll cannot be loaded", GetLastError());
        return dump;
    }
    unsigned long error = 0;
    const std::filesystem::path folder = temp_folder(&error);
    const std::wstring name = crash_dump_name();
    if (folder.empty() || name.empty()) {
        dump.failure = folder.empty() ? failed_step("the temporary folder is not known", error)
                                      : "the system's random source gave no name for the dump";
        FreeLibrary(dbghelp);
        return dump;
    }
    const std::filesystem::path path = folder / name;
    const HANDLE file = CreateFileW(iface::system_form(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        dump.failure = failed_step("cannot create " + iface::path_text(path), GetLastError());
        FreeLibrary(dbghelp);
        return dump;
    }
    const auto write_dump =
        reinterpret_cast<write_dump_fn>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    bool written = false;
    if (!write_dump) {
        dump.failure = failed_step("dbghelp.dll has no MiniDumpWriteDump", GetLastError());
    } else {
        MINIDUMP_EXCEPTION_INFORMATION exception = {};
        exception.ThreadId = GetCurrentThreadId();
        exception.ExceptionPointers = pointers;
        exception.ClientPointers = FALSE;
        MINIDUMP_CALLBACK_INFORMATION callback = {};
        callback.CallbackRoutine = minidump_module_callback;
        callback.CallbackParam = nullptr;
        written = write_dump(GetCurrentProcess(), GetCurrentProcessId(), file, dump_type,
                             pointers ? &exception : nullptr, nullptr, &callback) != FALSE;
        if (!written)
            dump.failure = failed_step("cannot write " + iface::path_text(path), GetLastError());
    }
    CloseHandle(file);
    FreeLibrary(dbghelp);
    if (written)
        dump.path = path;
    return dump;
}

BOOL CALLBACK minidump_module_callback(PVOID, const PMINIDUMP_CALLBACK_INPUT input,
                                       PMINIDUMP_CALLBACK_OUTPUT output) {
    if (!input || !output)
        return FALSE;
    switch (input->CallbackType) {
    case ModuleCallback:
        if (!(output->ModuleWriteFlags & ModuleReferencedByMemory)) {
            std::wprintf(L"Excluding module: %ls \n", input->Module.FullPath);
            std::fflush(stdout);
            output->ModuleWriteFlags &= ~static_cast<ULONG>(ModuleWriteModule);
        }
        return TRUE;
    case ThreadCallback:
    case ThreadExCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace iface::win32
