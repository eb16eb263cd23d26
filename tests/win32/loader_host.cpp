// Plays the host for the Windows loader under wine: lays out a loader folder, loads the loader,
// calls its entry function and checks what the fake extension library recorded, the DLL search
// directory before, during and after, and the failure message.
//
//   loader_host <case> <line> <loader.so> <extension-2014.so> <extension-2017.so> <fake-gmp.dll>
//
// Cases: loads, restores, no_dependency, no_library. One case per process: a library once loaded
// stays loaded, and its imports would then resolve without the x64 folder.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"

using win32_test::narrow;

namespace {

// ---- the message-box seam the loader looks for in test mode

struct box_call {
    std::wstring text, caption;
    unsigned style;
};
std::vector<box_call> g_boxes;

}  // namespace

extern "C" __declspec(dllexport) int carvex_test_message_box(const wchar_t* text, const wchar_t* caption,
                                                             unsigned style) {
    g_boxes.push_back({text ? text : L"", caption ? caption : L"", style});
    return IDOK;
}

namespace {

// ---- every SetDllDirectoryW call the loader makes, recorded through its import table

struct directory_call {
    bool null;
    std::wstring dir;
};
std::vector<directory_call> g_directory_calls;
decltype(&SetDllDirectoryW) g_real_set_dll_directory = nullptr;

BOOL WINAPI recording_set_dll_directory(LPCWSTR dir) {
    g_directory_calls.push_back({dir == nullptr, dir ? dir : L""});
    return g_real_set_dll_directory(dir);
}

void* patch_import(HMODULE module, const char* function, void* replacement) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            return previous;
        }
    }
    return nullptr;
}

// ---- helpers

std::wstring windows_path(std::wstring path) {
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;  // a path of the build machine
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring file_name(const std::wstring& path) {
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring env(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return L"<unset>";
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(name, &value[0], n));
    return value;
}

std::wstring dll_directory() {
    const DWORD needed = GetDllDirectoryW(0, nullptr);
    if (needed <= 1) return L"<none>";
    std::wstring dir(needed, L'\0');
    dir.resize(GetDllDirectoryW(needed, &dir[0]));
    return dir;
}

// A fresh folder deeper than MAX_PATH, with non-ASCII names on the way.
std::wstring make_loader_folder(const std::wstring& caseName) {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::wstring folder = std::wstring(temp) + L"carvex-loader-" + caseName + L"-" +
                          std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < 6; ++i) {
        folder += L"\\Übergröße Ωμέγα папка " + std::to_wstring(i) + L" plugins folder";
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    return folder;
}

bool copy_into(const std::wstring& source, const std::wstring& folder) {
    return CopyFileW(windows_path(source).c_str(), (folder + L"\\" + file_name(source)).c_str(), FALSE) != 0;
}

// Loads the loader from `folder`, records its SetDllDirectoryW calls and calls its entry.
bool run_loader(const std::wstring& folder, const std::wstring& loaderFile, const std::wstring& line) {
    HMODULE loader = LoadLibraryW((folder + L"\\" + loaderFile).c_str());
    if (!loader) {
        std::printf("FAILED: the loader itself did not load (error %lu)\n", GetLastError());
        ++win32_test::g_failures;
        return false;
    }
    g_real_set_dll_directory = reinterpret_cast<decltype(&SetDllDirectoryW)>(
        patch_import(loader, "SetDllDirectoryW", reinterpret_cast<void*>(&recording_set_dll_directory)));
    CHECK(g_real_set_dll_directory != nullptr);
    const std::string entryName = "Init_CarvexLiteLoader_" + narrow(line) + "_win_x64_1_0_2";
    auto entry = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(loader, entryName.c_str())));
    CHECK(entry != nullptr);
    if (!entry || !g_real_set_dll_directory) return false;
    entry();
    return true;
}

const wchar_t* const kFailureText =
    L"Failed to load the extension, please make sure you have the latest Windows updates installed.";

void check_one_failure_box() {
    CHECK(g_boxes.size() == 1u);
    if (g_boxes.empty()) return;
    CHECK_EQ_TEXT(g_boxes[0].text, kFailureText);
    CHECK_EQ_TEXT(g_boxes[0].caption, L"Error");
    CHECK(g_boxes[0].style == MB_OK);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 7) {
        std::printf("usage: loader_host <case> <line> <loader> <extension-2014> <extension-2017> <fake-gmp>\n");
        return 2;
    }
    const std::wstring caseName = argv[1], line = argv[2];
    const std::wstring loaderPath = argv[3], ext2014 = argv[4], ext2017 = argv[5], gmp = argv[6];
    SetEnvironmentVariableW(L"CARVEX_TEST_MODE", L"1");

    const std::wstring folder = make_loader_folder(caseName);
    const std::wstring x64 = folder + L"\\x64";
    CreateDirectoryW(x64.c_str(), nullptr);
    CHECK(folder.size() > MAX_PATH);
    CHECK(copy_into(loaderPath, folder));
    if (caseName != L"no_library") {
        CHECK(copy_into(ext2014, folder));
        CHECK(copy_into(ext2017, folder));
    }
    if (caseName != L"no_dependency") CHECK(copy_into(gmp, x64));
    if (win32_test::g_failures) return 1;

    // Control: the fake library cannot load from here without the x64 folder in the search path.
    if (caseName == L"loads") {
        const std::wstring ext = folder + L"\\CarvexLite_" + line + L"_win_x64_1_0_2.so";
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
        CHECK(LoadLibraryW(ext.c_str()) == nullptr);
        SetErrorMode(oldMode);
    }

    std::wstring before;
    if (caseName == L"restores") {
        // Longer than any fixed buffer, and changed again by the extension's own start-up.
        before = L"C:\\carvex-saved-directory";
        while (before.size() < 1500) before += L"\\a-rather-long-folder-name";
        SetEnvironmentVariableW(L"CARVEX_FAKE_CHANGE_DIRECTORY", L"1");
    } else if (caseName == L"no_library") {
        before = L"C:\\windows\\temp";
    }
    if (!before.empty()) CHECK(SetDllDirectoryW(before.c_str()));

    const std::wstring loaderFile = file_name(windows_path(loaderPath));
    if (!run_loader(folder, loaderFile, line)) return 1;

    const bool extensionRuns = caseName == L"loads" || caseName == L"restores";
    if (extensionRuns) {
        CHECK(g_boxes.empty());
        CHECK_EQ_TEXT(env(L"CARVEX_FAKE_INIT"), line);  // the library of this loader's own line
        CHECK_EQ_TEXT(env(L"CARVEX_FAKE_GMP"), L"6");
        CHECK_EQ_TEXT(env(L"CARVEX_FAKE_DLL_DIRECTORY"), folder + L"/x64");
    } else {
        check_one_failure_box();
        CHECK_EQ_TEXT(env(L"CARVEX_FAKE_INIT"), L"<unset>");
    }

    // The search directory: the x64 folder while loading, then exactly what it was before.
    CHECK(g_directory_calls.size() == 2u);
    if (g_directory_calls.size() == 2u) {
        CHECK_EQ_TEXT(g_directory_calls[0].dir, folder + L"/x64");
        if (before.empty()) {
            CHECK(g_directory_calls[1].null);  // none before: none after, not an empty text
        } else {
            CHECK(!g_directory_calls[1].null);
            CHECK_EQ_TEXT(g_directory_calls[1].dir, before);
        }
    }
    CHECK_EQ_TEXT(dll_directory(), before.empty() ? std::wstring(L"<none>") : before);

    std::printf("%s %s: %s\n", narrow(caseName).c_str(), narrow(line).c_str(), win32_test::g_failures ? "FAILED" : "passed");
    return win32_test::g_failures ? 1 : 0;
}
