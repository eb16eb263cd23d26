// Stands in for GMP: a library the fake extension imports at load time and that lies only in the
// x64 folder beside the loader.
extern "C" __declspec(dllexport) int carvex_fake_gmp_version() {
    return 6;
}
