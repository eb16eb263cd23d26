# The Windows cross build: the Win32 code (the loaders, the Windows text conversion, the crash
# guard, the host-window glue) and the test programs that run it under wine. With the prefix of
# scripts/build-windows-deps.sh (CARVEX_WINDOWS_DEPS) the top-level CMakeLists.txt goes on to the
# whole Windows library; without it, only this.
# Configured by scripts/run-windows-tests.sh with cmake/mingw-w64-x86_64.cmake.

# Boost's header-only parts from the build machine, without the rest of its include folder.
if(NOT EXISTS /usr/include/boost/version.hpp)
  message(FATAL_ERROR "Boost headers not found in /usr/include/boost")
endif()
set(CARVEX_BOOST_HEADERS ${CMAKE_BINARY_DIR}/boost-headers)
file(MAKE_DIRECTORY ${CARVEX_BOOST_HEADERS})
if(NOT IS_SYMLINK ${CARVEX_BOOST_HEADERS}/boost)
  file(CREATE_LINK /usr/include/boost ${CARVEX_BOOST_HEADERS}/boost SYMBOLIC)
endif()

# The loaders; the whole build adds them with the rest of the tree.
if(NOT CARVEX_WINDOWS_DEPS)
  add_subdirectory(loader)
endif()

# The parameter model's text conversion, with the Win32 converters.
add_library(carvex_ci_strings_win32 STATIC ci/src/strings.cpp)
target_include_directories(carvex_ci_strings_win32 PUBLIC ci/include)
target_include_directories(carvex_ci_strings_win32 SYSTEM PUBLIC ${CARVEX_BOOST_HEADERS})

# The host-window glue and the foreground-idle hook on the system calls (the rest of the Windows
# platform layer needs wxWidgets); tests/win32 runs the glue on real windows under wine.
add_library(carvex_window_glue_win32 OBJECT windows/glue/window_glue.cpp
            windows/glue/host_windows_win32.cpp)
target_include_directories(carvex_window_glue_win32 PRIVATE windows/include)

# The crash guard and the minidump on the system calls, with the framework's paths (the report
# after a fault needs wxWidgets); tests/win32 faults inside it for real under wine.
add_library(carvex_crash_guard_win32 OBJECT windows/guard/crash_guard_win32.cpp
            framework/src/file_paths.cpp)
target_include_directories(carvex_crash_guard_win32 PUBLIC windows/include framework/include)
target_link_libraries(carvex_crash_guard_win32 PUBLIC bcrypt)

# Their test programs; the whole build adds them after the rest of the tree, whose targets some
# of them use.
if(CARVEX_TESTS AND NOT CARVEX_WINDOWS_DEPS)
  enable_testing()
  add_subdirectory(tests/win32)
endif()
