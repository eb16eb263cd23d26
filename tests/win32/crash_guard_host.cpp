// The structured-exception guard and the minidump under wine: a real access violation inside a
// guarded body ends the body, the guard answers false, and the first fault of the process leaves
// one dump file in the temporary folder; C++ exceptions pass the guard to their own handlers.
#include "windows/crash_guard_win32.h"

#include <cstdio>
#include <cwctype>
#include <fstream>
#include <stdexcept>
#include <string>

#include "check.h"
#include "framework/crash_handler.h"

using iface::crash_handler_t;
namespace win32 = iface::win32;

namespace {

// A write through a null pointer that the compiler cannot see through.
void access_violation() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// "<product><version><host>-xxxx-xxxx-xxxx-xxxx.dmp" with lower-case hexadecimal digits.
bool dump_name_matches(const std::wstring& name, const std::wstring& prefix) {
    const std::wstring random_part = L"xxxx-xxxx-xxxx-xxxx";
    if (name.size() != prefix.size() + 1 + random_part.size() + 4)
        return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != L'-')
        return false;
    for (std::size_t i = 0; i < random_part.size(); ++i) {
        const wchar_t c = name[prefix.size() + 1 + i];
        if (random_part[i] == L'-' ? c != L'-'
                                   : !((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
            return false;
    }
    return name.compare(name.size() - 4, 4, L".dmp") == 0;
}

std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &w[0], n);
    return w;
}

std::wstring temp_folder() {
    wchar_t folder[MAX_PATH + 1] = {0};
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder, n);
}

// Before any fault: normal bodies, nested guards, C++ exceptions.
void without_fault() {
    int ran = 0;
    auto body = [&] { ran = 42; };
    CHECK(win32::run_guarded(body));
    CHECK(ran == 42);

    // A C++ exception passes the guard and reaches the caller's handler; it is no fault.
    bool caught = false;
    try {
        auto throwing = [] { throw std::runtime_error("thrown inside"); };
        win32::run_guarded(throwing);
    } catch (const std::runtime_error& e) {
        caught = std::string(e.what()) == "thrown inside";
    }
    CHECK(caught);
    // One that the body handles itself never concerns the guard.
    bool inner = false;
    auto handled = [&] {
        try {
            throw std::logic_error("handled");
        } catch (const std::logic_error&) {
            inner = true;
        }
    };
    CHECK(win32::run_guarded(handled));
    CHECK(inner);
    CHECK(!crash_handler_t::m_exception_raised);
    CHECK(win32::take_crash_dump().empty());
}

void first_fault() {
    int before = 0, after = 0;
    auto body = [&] {
        before = 1;
        access_violation();
        after = 1;
    };
    CHECK(!win32::run_guarded(body));
    CHECK(before == 1 && after == 0);
    CHECK(crash_handler_t::m_exception_raised);

    const std::string dump = win32::take_crash_dump();
    CHECK(!dump.empty());
    const std::wstring path = wide(dump);
    const std::wstring folder = temp_folder();
    CHECK(path.compare(0, folder.size(), folder) == 0);
    const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    CHECK(dump_name_matches(name, L"CarvexLiteSketchUp"));
    CHECK_EQ_TEXT(path.substr(0, path.size() - name.size()), folder);
    // A minidump: its signature and more than a header.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CHECK(bytes.size() > 1024);
    CHECK(bytes.compare(0, 4, "MDMP") == 0);
    in.close();
    DeleteFileW(path.c_str());
    // Handed out once.
    CHECK(win32::take_crash_dump().empty());
}

void later_faults() {
    // A later fault ends its body too, without a second dump.
    auto body = [] { access_violation(); };
    CHECK(!win32::run_guarded(body));
    CHECK(win32::take_crash_dump().empty());

    // An inner guard catches the fault of its own body; the outer body goes on.
    bool outer_went_on = false, inner_result = true;
    auto outer = [&] {
        auto inner = [] { access_violation(); };
        inner_result = win32::run_guarded(inner);
        outer_went_on = true;
    };
    CHECK(win32::run_guarded(outer));
    CHECK(!inner_result && outer_went_on);

    // C++ handlers inside the body, catch (...) included, do not take a fault: it reaches the
    // guard.
    bool caught = false, went_on = false;
    auto with_handler = [&] {
        try {
            access_violation();
        } catch (...) {
            caught = true;
        }
        went_on = true;
    };
    CHECK(!win32::run_guarded(with_handler));
    CHECK(!caught && !went_on);

    // A division by zero and an explicit structured exception are faults as well.
    auto divide = [] {
        volatile int zero = 0;
        volatile int n = 7 / zero;
        (void)n;
    };
    CHECK(!win32::run_guarded(divide));
    auto raised = [] { RaiseException(0xE0000001, 0, 0, nullptr); };
    CHECK(!win32::run_guarded(raised));
}

void dump_names() {
    const std::wstring a = win32::crash_dump_name();
    const std::wstring b = win32::crash_dump_name();
    CHECK(dump_name_matches(a, L"CarvexLiteSketchUp"));
    CHECK(dump_name_matches(b, L"CarvexLiteSketchUp"));
    CHECK(a != b);
}

void module_callback() {
    wchar_t module_path[] = L"C:\\windows\\system32\\unreferenced.dll";
    struct row {
        const char* name;
        ULONG type;
        ULONG flags_in;
        BOOL result;
        ULONG flags_out;
    };
    const ULONG write = ModuleWriteModule | ModuleWriteDataSeg;
    const row rows[] = {
        {"module referenced by memory", ModuleCallback, write | ModuleReferencedByMemory, TRUE,
         write | ModuleReferencedByMemory},
        {"module not referenced", ModuleCallback, write, TRUE, ModuleWriteDataSeg},
        {"thread", ThreadCallback, 0, TRUE, 0},
        {"thread ex", ThreadExCallback, 0, TRUE, 0},
        {"include thread", IncludeThreadCallback, 0, TRUE, 0},
        {"include module", IncludeModuleCallback, 0, TRUE, 0},
        {"memory", MemoryCallback, 0, FALSE, 0},
        {"cancel", CancelCallback, 0, FALSE, 0},
    };
    for (const row& r : rows) {
        MINIDUMP_CALLBACK_INPUT input = {};
        MINIDUMP_CALLBACK_OUTPUT output = {};
        input.CallbackType = r.type;
        if (r.type == ModuleCallback) {
            input.Module.FullPath = module_path;
            output.ModuleWriteFlags = r.flags_in;
        }
        const BOOL result = win32::minidump_module_callback(nullptr, &input, &output);
        if (result != r.result)
            std::printf("  case: %s\n", r.name);
        CHECK(result == r.result);
        if (r.type == ModuleCallback)
            CHECK(output.ModuleWriteFlags == r.flags_out);
    }
    MINIDUMP_CALLBACK_OUTPUT output = {};
    CHECK(win32::minidump_module_callback(nullptr, nullptr, &output) == FALSE);
}

}  // namespace

int main() {
    crash_handler_t::m_product_name = "Carvex";
    crash_handler_t::m_product_version = "Lite";
    crash_handler_t::m_host_app = "SketchUp";

    without_fault();
    dump_names();
    module_callback();
    first_fault();
    later_faults();
    return win32_test::g_failures == 0 ? 0 : 1;
}
