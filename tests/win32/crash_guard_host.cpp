// The structured-exception guard and the minidump under wine: a real access violation, or a C++
// exception that escapes a guarded body, ends the body and the guard answers false; the first
// failure of the process leaves one dump file in the temporary folder (folders whose names only
// wide text holds, one of them longer than MAX_PATH, which the system's GetTempPathW does not
// answer), written at the failure: the dump's exception is the fault, or the throw. A temporary
// folder where no file can be made leaves no dump and the system's reason. C++ exceptions of the
// type that passes the guard (the host's errors in the library) reach the caller's handler
// unchanged; those a body handles itself never concern the guard.
#include "windows/crash_guard_win32.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "check.h"
#include "framework/crash_handler.h"
#include "framework/file_paths.h"

using iface::crash_handler_t;
namespace win32 = iface::win32;

namespace {

// A write through a null pointer that the compiler cannot see through.
void access_violation() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// Stands for the host's errors, which pass the guard.
struct host_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Counts its destructions: whether the frames between a failure and the guard were unwound.
struct unwound {
    int* count;
    ~unwound() { ++*count; }
};

constexpr DWORD gcc_throw = 0x20474343;

// The code of the exception recorded in a minidump's exception stream; 0 when it has none.
DWORD dump_exception_code(const std::string& bytes) {
    MINIDUMP_HEADER header;
    if (bytes.size() < sizeof header)
        return 0;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        MINIDUMP_DIRECTORY entry;
        const std::size_t at = header.StreamDirectoryRva + i * sizeof entry;
        if (at + sizeof entry > bytes.size())
            return 0;
        std::memcpy(&entry, bytes.data() + at, sizeof entry);
        if (entry.StreamType != ExceptionStream)
            continue;
        MINIDUMP_EXCEPTION_STREAM stream;
        if (entry.Location.Rva + sizeof stream > bytes.size())
            return 0;
        std::memcpy(&stream, bytes.data() + entry.Location.Rva, sizeof stream);
        return stream.ExceptionRecord.ExceptionCode;
    }
    return 0;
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

// The folder that TMP and TEMP name from now on.
void set_temp_folder(const std::filesystem::path& folder) {
    CHECK(SetEnvironmentVariableW(L"TMP", folder.c_str()));
    CHECK(SetEnvironmentVariableW(L"TEMP", folder.c_str()));
    unsigned long error = 0;
    CHECK_EQ_TEXT((win32::temp_folder(&error) / L"x").native(), (folder / L"x").native());
}

// Makes `folder` and the folders above it that are missing, through the wide calls.
bool make_folders(const std::filesystem::path& folder) {
    if (CreateDirectoryW(iface::system_form(folder).c_str(), nullptr) ||
        GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    return GetLastError() == ERROR_PATH_NOT_FOUND && make_folders(folder.parent_path()) &&
           CreateDirectoryW(iface::system_form(folder).c_str(), nullptr);
}

// Before any failure: normal bodies, the exceptions a body handles, those that pass the guard.
void without_failure() {
    int ran = 0;
    auto body = [&] { ran = 42; };
    CHECK(win32::run_guarded(body));
    CHECK(ran == 42);

    // A host's error passes the guard and reaches the caller's handler, thrown or rethrown from
    // an exception pointer; it is no failure.
    for (const bool rethrown : {false, true}) {
        bool caught = false;
        int destroyed = 0;
        try {
            auto throwing = [&] {
                const unwound frame{&destroyed};
                if (rethrown)
                    std::rethrow_exception(std::make_exception_ptr(host_error("raised by the host")));
                throw host_error("raised by the host");
            };
            win32::run_guarded(throwing);
        } catch (const host_error& e) {
            caught = std::string(e.what()) == "raised by the host";
        }
        CHECK(caught);
        CHECK(destroyed == 1);
    }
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
    const win32::crash_dump none = win32::take_crash_dump();
    CHECK(none.path.empty() && none.failure.empty());
}

// Each kind of failure as the process's first: the body ends, the guard answers false, and one
// dump is written into the temporary folder `folder` at the failure.
void first_failure(const std::filesystem::path& folder) {
    int destroyed = 0;
    bool after = false;
    struct failure {
        const char* name;
        void (*fail)();
        DWORD code;   // of the exception the dump records
        bool unwinds;  // the frames in between are unwound, destructors run
    };
    const failure failures[] = {
        {"access violation", access_violation, EXCEPTION_ACCESS_VIOLATION, false},
        {"C++ exception", [] { throw std::runtime_error("escaped"); }, gcc_throw, true},
        {"C++ exception of no class", [] { throw 7; }, gcc_throw, true},
        {"C++ exception rethrown from a pointer",
         [] { std::rethrow_exception(std::make_exception_ptr(std::out_of_range("escaped"))); },
         gcc_throw, true},
    };
    for (const failure& f : failures) {
        std::printf("  first failure: %s\n", f.name);
        crash_handler_t::m_exception_raised = false;
        destroyed = 0;
        after = false;
        auto body = [&] {
            const unwound frame{&destroyed};
            f.fail();
            after = true;
        };
        CHECK(!win32::run_guarded(body));
        CHECK(!after);
        CHECK(destroyed == (f.unwinds ? 1 : 0));
        CHECK(crash_handler_t::m_exception_raised);

        const win32::crash_dump taken = win32::take_crash_dump();
        const std::filesystem::path& dump = taken.path;
        CHECK_EQ_TEXT(taken.failure, std::string());
        CHECK(!dump.empty());
        CHECK(dump_name_matches(dump.filename().native(), L"CarvexLiteSketchUp"));
        CHECK_EQ_TEXT(dump.parent_path().native(), folder.native());
        // A minidump: its signature, more than a header, and the failure's exception. Read
        // through the path's wide system form, as the upload reads it.
        std::ifstream in(iface::system_form(dump), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CHECK(bytes.size() > 1024);
        CHECK(bytes.compare(0, 4, "MDMP") == 0);
        const DWORD code = dump_exception_code(bytes);
        if (code != f.code)
            std::printf("  the dump records exception 0x%08lX\n", static_cast<unsigned long>(code));
        CHECK(code == f.code);
        in.close();
        CHECK(DeleteFileW(iface::system_form(dump).c_str()));
        // Handed out once.
        CHECK(win32::take_crash_dump().path.empty());
    }
}

// A temporary folder that is not there: no dump, and why, with the path and the system's reason.
void no_dump(const std::filesystem::path& missing) {
    set_temp_folder(missing);
    crash_handler_t::m_exception_raised = false;
    auto body = [] { access_violation(); };
    CHECK(!win32::run_guarded(body));
    const win32::crash_dump taken = win32::take_crash_dump();
    CHECK(taken.path.empty());
    const std::string start = "cannot create " + iface::path_text(missing / L"CarvexLiteSketchUp-");
    const std::string end = ".dmp: " + iface::system_error_text(ERROR_PATH_NOT_FOUND);
    const std::string& failure = taken.failure;
    if (failure.compare(0, start.size(), start) != 0 || failure.size() < start.size() + end.size() ||
        failure.compare(failure.size() - end.size(), end.size(), end) != 0)
        std::printf("  the failure: %s\n", failure.c_str());
    CHECK(failure.compare(0, start.size(), start) == 0);
    CHECK(failure.size() == start.size() + 19 + end.size());
    CHECK(failure.size() >= end.size() &&
          failure.compare(failure.size() - end.size(), end.size(), end) == 0);
    const win32::crash_dump again = win32::take_crash_dump();
    CHECK(again.path.empty() && again.failure.empty());
}

void later_failures() {
    // A later failure ends its body too, without a second dump.
    auto body = [] { access_violation(); };
    CHECK(!win32::run_guarded(body));
    auto throwing = [] { throw std::runtime_error("later"); };
    CHECK(!win32::run_guarded(throwing));
    CHECK(win32::take_crash_dump().path.empty());

    // An inner guard takes the failure of its own body; the outer body goes on.
    bool outer_went_on = false, inner_result = true;
    auto outer = [&] {
        auto inner = [] { access_violation(); };
        inner_result = win32::run_guarded(inner);
        outer_went_on = true;
    };
    CHECK(win32::run_guarded(outer));
    CHECK(!inner_result && outer_went_on);
    outer_went_on = false;
    inner_result = true;
    auto outer_of_exception = [&] {
        inner_result = win32::run_guarded(throwing);
        outer_went_on = true;
    };
    CHECK(win32::run_guarded(outer_of_exception));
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
    // The configuration's texts are UTF-8.
    const std::string product = crash_handler_t::m_product_name;
    crash_handler_t::m_product_name = "Carv\xC3\xA9x \xE5\xB1\xB1";
    CHECK(dump_name_matches(win32::crash_dump_name(), L"Carv\u00e9x \u5c71LiteSketchUp"));
    crash_handler_t::m_product_name = product;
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
    win32::pass_through_guard(typeid(host_error));

    // The temporary folders: one whose name no narrow code page holds, and one in it longer than
    // MAX_PATH.
    const std::filesystem::path temp = win32::temp_folder() / L"carvex \u03a9\u4e2d \u00fc\U0001F600";
    std::filesystem::path deep = temp;
    while (deep.native().size() <= 300)
        deep /= L"Tempor\u00e4re Dateien \u05d6\u05de\u05e0\u05d9\u05d9\u05dd \u4e34\u65f6";
    CHECK(make_folders(deep));

    set_temp_folder(temp);
    without_failure();
    dump_names();
    module_callback();
    for (const std::filesystem::path& folder : {temp, deep}) {
        std::printf("the temporary folder: %zu characters\n", folder.native().size());
        set_temp_folder(folder);
        first_failure(folder);
    }
    no_dump(deep / L"missing");
    later_failures();
    for (std::filesystem::path folder = deep; folder != temp.parent_path(); folder = folder.parent_path())
        CHECK(RemoveDirectoryW(iface::system_form(folder).c_str()));
    return win32_test::g_failures == 0 ? 0 : 1;
}
