// The Windows loader: the library the host's Ruby interpreter loads in place of the extension
// library. It loads the extension library of its own host line from its own folder, with the DLL
// search directory pointed at the `x64` folder beside it (where GMP and MPFR live), calls the
// library's entry function and restores the search directory. It uses no Ruby API and shares
// nothing with the extension library but the two names.
//
// The build gives CARVEX_LOADER_ENTRY (this library's entry, "Init_" + its file name) and
// CARVEX_EXTENSION_NAME (the extension library's file name without ".so"); both carry the host line.
#include <windows.h>
#include <shlwapi.h>

#include <string>

#ifndef CARVEX_LOADER_ENTRY
#error "CARVEX_LOADER_ENTRY must name this library's entry function"
#endif
#ifndef CARVEX_EXTENSION_NAME
#error "CARVEX_EXTENSION_NAME must name the extension library"
#endif

#define CARVEX_STRINGIFY2(x) #x
#define CARVEX_STRINGIFY(x) CARVEX_STRINGIFY2(x)

extern "C" __declspec(dllexport) void CARVEX_LOADER_ENTRY();

namespace {

const char* const kExtensionName = CARVEX_STRINGIFY(CARVEX_EXTENSION_NAME);
const char* const kFailureText =
    "Failed to load the extension, please make sure you have the latest Windows updates installed.";

// The loader's folder as UTF-8, kept for the life of the library.
std::string g_loader_folder;

std::wstring utf8_to_utf16(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string utf16_to_utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n,
                        nullptr, nullptr);
    return out;
}

// The full path of `module`, however long: the buffer grows until the name fits.
std::wstring module_file_name(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return std::wstring();  // beyond the longest Windows path
        path.resize(path.size() * 2);
    }
}

// The DLL search directory set now, whole, however long; `is_set` tells whether one is set.
std::wstring current_dll_directory(bool& is_set) {
    is_set = false;
    const DWORD needed = GetDllDirectoryW(0, nullptr);  // characters with the terminating NUL
    if (needed <= 1) return std::wstring();
    std::wstring dir(needed, L'\0');
    const DWORD n = GetDllDirectoryW(needed, &dir[0]);
    if (n == 0 || n >= needed) return std::wstring();
    dir.resize(n);
    is_set = true;
    return dir;
}

// The failure message. A test host (CARVEX_TEST_MODE=1) that exports
// carvex_test_message_box answers it instead of a modal window.
void show_failure() {
    const std::wstring text = utf8_to_utf16(kFailureText);
    char mode[8] = {0};
    const DWORD n = GetEnvironmentVariableA("CARVEX_TEST_MODE", mode, sizeof mode);
    if (n == 1 && mode[0] == '1') {
        typedef int(__cdecl * test_box_fn)(const wchar_t*, const wchar_t*, unsigned);
        const test_box_fn box = reinterpret_cast<test_box_fn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "carvex_test_message_box")));
        if (box) {
            box(text.c_str(), L"Error", MB_OK);
            return;
        }
    }
    MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK);
}

}  // namespace

extern "C" __declspec(dllexport) void CARVEX_LOADER_ENTRY() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&CARVEX_LOADER_ENTRY), &self);
    std::wstring folder = module_file_name(self);
    if (!folder.empty()) {
        PathRemoveFileSpecW(&folder[0]);
        folder.resize(wcslen(folder.c_str()));
    }
    g_loader_folder = utf16_to_utf8(folder);

    bool had_directory = false;
    const std::wstring saved = current_dll_directory(had_directory);

    SetDllDirectoryW(utf8_to_utf16(g_loader_folder + "/x64").c_str());
    const std::string library = g_loader_folder + "/" + kExtensionName + ".so";
    HMODULE extension = LoadLibraryW(utf8_to_utf16(library).c_str());
    FARPROC entry = nullptr;
    if (extension) {
        const std::string entry_name = std::string("Init_") + kExtensionName;
        entry = GetProcAddress(extension, entry_name.c_str());
    }
    if (entry) {
        reinterpret_cast<void (*)()>(reinterpret_cast<void*>(entry))();
    } else {
        show_failure();
    }
    // No directory before means none after: an empty text would change the search order of the
    // whole host process (it drops the current folder from it).
    SetDllDirectoryW(had_directory ? saved.c_str() : nullptr);
    // The extension library stays loaded for the life of the process.
}
