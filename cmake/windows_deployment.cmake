# The Windows deployment folder (target `deployment`, part of the default build): the plugins
# folder as the host finds it, laid out by cmake/deploy_windows.cmake after the loaders and the
# extension libraries of both host lines are linked. Only the loader's change of the DLL search
# directory to the `x64` folder lets an extension library find what it imports.
set(CARVEX_DEPLOYMENT ${CMAKE_BINARY_DIR}/deployment/Plugins CACHE INTERNAL "")

set(files)
set(libraries)
set(targets)
foreach(line ${CARVEX_HOST_LINES})
  carvex_library_name(${line} library)
  set(loader ${CARVEX_PRODUCT_NAME}Loader_${line}_${CARVEX_PLATFORM}_${CARVEX_VERSION_TAG})
  list(APPEND files $<TARGET_FILE:${loader}> $<TARGET_FILE:${library}>)
  list(APPEND libraries $<TARGET_FILE:${library}>)
  list(APPEND targets ${loader} ${library})
endforeach()

# Where the DLLs come from: the prefix of the Windows dependencies and the toolchain's run time.
set(search ${CARVEX_WINDOWS_DEPS}/bin ${CARVEX_WINDOWS_DEPS}/lib ${CARVEX_WINDOWS_RUNTIME_DIRS})
# The host's Ruby DLL comes with the host.
file(GLOB host_dlls RELATIVE ${CARVEX_WINDOWS_DEPS}/ruby/bin ${CARVEX_WINDOWS_DEPS}/ruby/bin/*.dll)
set(system_dlls "^(api-ms-win-.*|advapi32|bcrypt|comctl32|comdlg32|crypt32|dbghelp|dwmapi|gdi32|gdiplus|imm32|iphlpapi|kernel32|msimg32|msvcrt|mswsock|ntdll|ole32|oleacc|oleaut32|opengl32|rpcrt4|secur32|shell32|shlwapi|user32|uxtheme|version|winhttp|wininet|winmm|winspool\\.drv|ws2_32|wsock32)(\\.dll)?$")
# What the libraries carry: the dependencies built from Debian's sources, the header-only ones
# from the build machine's Debian packages, and the toolchain's run time.
set(licenses)
foreach(p zlib libpng1.6 gmp mpfr4 wxwidgets3.2 boost1.74 mingw-w64-runtime)
  list(APPEND licenses ${p}=${CARVEX_WINDOWS_DEPS}/licenses/${p})
endforeach()
list(APPEND licenses cgal=/usr/share/doc/libcgal-dev/copyright
     eigen3=/usr/share/doc/libeigen3-dev/copyright)

string(REPLACE ";" "," files "${files}")
string(REPLACE ";" "," libraries "${libraries}")
string(REPLACE ";" "," search "${search}")
string(REPLACE ";" "," host_dlls "${host_dlls}")
string(REPLACE ";" "," licenses "${licenses}")
add_custom_target(deployment ALL
  COMMAND ${CMAKE_COMMAND} -DOUT=${CARVEX_DEPLOYMENT} -DFILES=${files} -DLIBRARIES=${libraries}
          -DSEARCH=${search} -DHOST_DLLS=${host_dlls} "-DSYSTEM_DLLS=${system_dlls}"
          -DLICENSES=${licenses} -DRESOURCES=${PROJECT_SOURCE_DIR}/resources
          -DOBJDUMP=x86_64-w64-mingw32-objdump -P ${CMAKE_CURRENT_LIST_DIR}/deploy_windows.cmake
  DEPENDS ${targets} ${CMAKE_CURRENT_LIST_DIR}/deploy_windows.cmake
  COMMENT "Windows deployment in ${CARVEX_DEPLOYMENT}" VERBATIM)
