// Stands in for the Windows extension library of one host line. Its entry function records, in
// environment variables of the process, which line ran, the DLL search directory it ran under and
// that its load-time import from the x64 folder works. With CARVEX_FAKE_CHANGE_DIRECTORY set it
// changes the search directory itself, as the real start-up may.
#include <windows.h>

#include <string>

#define CARVEX_STRINGIFY2(x) #x
#define CARVEX_STRINGIFY(x) CARVEX_STRINGIFY2(x)

extern "C" __declspec(dllimport) int carvex_fake_gmp_version();

extern "C" __declspec(dllexport) void CARVEX_FAKE_ENTRY() {
    SetEnvironmentVariableA("CARVEX_FAKE_INIT", CARVEX_STRINGIFY(CARVEX_FAKE_LINE));
    const DWORD needed = GetDllDirectoryW(0, nullptr);
    std::wstring dir = L"<none>";
    if (needed > 1) {
        dir.assign(needed, L'\0');
        dir.resize(GetDllDirectoryW(needed, &dir[0]));
    }
    SetEnvironmentVariableW(L"CARVEX_FAKE_DLL_DIRECTORY", dir.c_str());
    SetEnvironmentVariableA("CARVEX_FAKE_GMP", carvex_fake_gmp_version() == 6 ? "6" : "?");
    if (GetEnvironmentVariableA("CARVEX_FAKE_CHANGE_DIRECTORY", nullptr, 0) > 0) {
        SetDllDirectoryW(L"C:\\windows");
    }
}
