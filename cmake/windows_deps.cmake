# Where every dependency of the Windows library comes from, in the cross build with the prefix of
# scripts/build-windows-deps.sh (CARVEX_WINDOWS_DEPS): GMP, MPFR, zlib, libpng, wxWidgets' MSW
# port, Boost.Thread and the Ruby for Windows from the prefix; the header-only Boost, CGAL and
# Eigen from the build machine's Debian packages, through a folder that holds only those trees;
# GoogleTest from the sources Debian installs with libgtest-dev.
#
# The folders' find_package calls stay as they are: each is answered by a small package file in
# CMake's redirect folder, which is searched before anything else, so nothing of the build
# machine's own libraries can slip into the Windows build.

set(deps ${CARVEX_WINDOWS_DEPS})
if(NOT EXISTS ${deps}/.complete)
  message(FATAL_ERROR "CARVEX_WINDOWS_DEPS=${deps} is no complete prefix of scripts/build-windows-deps.sh")
endif()

# <windows.h> without the old Winsock header, which Boost.Asio's <winsock2.h> cannot follow, and
# with the wide-character names that wxWidgets' Unicode build expects of it.
add_compile_definitions(WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

# The header-only trees of the build machine, and nothing else of /usr/include.
set(CARVEX_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${CARVEX_HOST_HEADERS})
foreach(pair boost=/usr/include/boost CGAL=/usr/include/CGAL Eigen=/usr/include/eigen3/Eigen)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(NOT EXISTS ${target})
    message(FATAL_ERROR "${target} is missing (scripts/install-deps.sh installs it)")
  endif()
  if(NOT IS_SYMLINK ${CARVEX_HOST_HEADERS}/${name})
    file(CREATE_LINK ${target} ${CARVEX_HOST_HEADERS}/${name} SYMBOLIC)
  endif()
endforeach()

# carvex_import(<target> <kind> [LOCATION <file>] [IMPLIB <file>] [INCLUDE <dirs>]
#               [LINK <items>] [DEFINE <definitions>]): an imported target for the whole tree.
function(carvex_import target kind)
  cmake_parse_arguments(arg "" "LOCATION;IMPLIB" "INCLUDE;LINK;DEFINE" ${ARGN})
  add_library(${target} ${kind} IMPORTED GLOBAL)
  foreach(file ${arg_LOCATION} ${arg_IMPLIB})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing from the prefix")
    endif()
  endforeach()
  if(arg_LOCATION)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${arg_LOCATION})
  endif()
  if(arg_IMPLIB)
    set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB ${arg_IMPLIB})
  endif()
  if(arg_INCLUDE)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDE}"
                          INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${arg_INCLUDE}")
  endif()
  if(arg_LINK)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${arg_LINK}")
  endif()
  if(arg_DEFINE)
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINE}")
  endif()
endfunction()

carvex_import(ZLIB::ZLIB STATIC LOCATION ${deps}/lib/libz.a INCLUDE ${deps}/include)
carvex_import(PNG::PNG STATIC LOCATION ${deps}/lib/libpng16.a INCLUDE ${deps}/include LINK ZLIB::ZLIB)
carvex_import(carvex_gmp SHARED LOCATION ${deps}/bin/libgmp-10.dll IMPLIB ${deps}/lib/libgmp.dll.a
              INCLUDE ${deps}/include)
carvex_import(carvex_gmpxx SHARED LOCATION ${deps}/bin/libgmpxx-4.dll
              IMPLIB ${deps}/lib/libgmpxx.dll.a LINK carvex_gmp)
carvex_import(carvex_mpfr SHARED LOCATION ${deps}/bin/libmpfr-6.dll IMPLIB ${deps}/lib/libmpfr.dll.a
              LINK carvex_gmp)
carvex_import(Boost::boost INTERFACE INCLUDE ${CARVEX_HOST_HEADERS}
              DEFINE BOOST_ALL_NO_LIB)
# Boost.Asio on Windows: Winsock and its extensions.
set_property(TARGET Boost::boost PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 mswsock)
carvex_import(Boost::chrono STATIC LOCATION ${deps}/lib/libboost_chrono.a LINK Boost::boost
              DEFINE BOOST_CHRONO_STATIC_LINK)
carvex_import(Boost::thread STATIC LOCATION ${deps}/lib/libboost_thread.a LINK Boost::chrono
              DEFINE BOOST_THREAD_USE_LIB)
carvex_import(Eigen3::Eigen INTERFACE INCLUDE ${CARVEX_HOST_HEADERS})
# As CGAL's own package file sets it up with GCC when it finds GMP with its C++ interface and
# MPFR: -frounding-math, which its interval arithmetic needs, and the threads of its lazy kernel.
find_package(Threads REQUIRED)
carvex_import(CGAL::CGAL INTERFACE INCLUDE ${CARVEX_HOST_HEADERS}
              LINK carvex_gmpxx carvex_mpfr carvex_gmp Boost::boost Threads::Threads
              DEFINE CGAL_USE_GMPXX=1)
set_property(TARGET CGAL::CGAL PROPERTY INTERFACE_COMPILE_OPTIONS
             $<$<COMPILE_LANGUAGE:CXX>:-frounding-math>)

# The Ruby for Windows: its headers, and the import library of its DLL, which the extension
# library links (a DLL resolves every symbol when it is linked; the host provides the DLL).
set(ruby_include ${deps}/ruby/include/ruby-3.1.0)
set(Ruby_INCLUDE_DIRS ${ruby_include} ${ruby_include}/x64-mingw32)
set(Ruby_LIBRARY ${deps}/ruby/lib/libx64-msvcrt-ruby310.dll.a)
set(Ruby_EXECUTABLE ${deps}/ruby/bin/ruby.exe)

# wxWidgets' MSW port as DLLs, as its own wx-config describes it.
set(wx_config ${deps}/bin/wx-config)
execute_process(COMMAND ${wx_config} --prefix=${deps} --cxxflags OUTPUT_VARIABLE wx_cxxflags
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${wx_config} --prefix=${deps} --libs aui,net,core,base OUTPUT_VARIABLE wx_libs
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(wx_cxxflags UNIX_COMMAND "${wx_cxxflags}")
separate_arguments(wx_libs UNIX_COMMAND "${wx_libs}")
set(wxWidgets_INCLUDE_DIRS)
set(wxWidgets_DEFINITIONS)
set(wxWidgets_CXX_FLAGS)
foreach(flag ${wx_cxxflags})
  if(flag MATCHES "^-I(.*)")
    list(APPEND wxWidgets_INCLUDE_DIRS ${CMAKE_MATCH_1})
  elseif(flag MATCHES "^-D(.*)")
    list(APPEND wxWidgets_DEFINITIONS ${CMAKE_MATCH_1})
  else()
    list(APPEND wxWidgets_CXX_FLAGS ${flag})
  endif()
endforeach()
# Not the GUI subsystem that wx-config asks for: the test programs are console programs, and a
# DLL has no subsystem of its own.
list(FILTER wx_libs EXCLUDE REGEX "^(-mwindows|-Wl,--subsystem,windows)$")
set(wxWidgets_LIBRARIES ${wx_libs})

# GoogleTest, built with the cross compiler from the sources of Debian's googletest package.
if(CARVEX_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its own code, not the project's: no warnings of it.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  # Its own build names them GTest::gtest and GTest::gtest_main already.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

# The Windows deliverable has no OpenGL path of the plot control.
set(CARVEX_PLOT_GL OFF CACHE BOOL "Build the plot control's OpenGL drawing path" FORCE)

# The redirects: one package file per name the folders ask for; the targets exist already.
foreach(package Boost:1.74.0 ZLIB:1.2.13 PNG:1.6.39 Eigen3:3.4.0 CGAL:5.5 Ruby:3.1.2 wxWidgets:3.2.2
                GTest:1.12.1)
  string(REPLACE ":" ";" package ${package})
  list(GET package 0 name)
  list(GET package 1 version)
  string(TOLOWER ${name} lower)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake
       "# Written by cmake/windows_deps.cmake: the Windows build's ${name}.\nset(${name}_FOUND TRUE)\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config-version.cmake
       "set(PACKAGE_VERSION ${version})\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "set(PACKAGE_VERSION_EXACT FALSE)\n")
endforeach()

# The folders of the toolchain's run-time DLLs (the C++ library, the threads), which the
# deployment folder and the test programs under wine need beside the dependencies' own.
set(CARVEX_WINDOWS_RUNTIME_DIRS)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path ${path} DIRECTORY)
  list(APPEND CARVEX_WINDOWS_RUNTIME_DIRS ${path})
endforeach()
# WINEPATH for the programs that use those DLLs where they lie: in build-win/wine-path for the
# scripts, and escaped for a test's ENVIRONMENT property (its folders are separated by ";",
# which a CMake list would split).
set(wine_path ${deps}/bin ${deps}/lib ${deps}/ruby/bin ${CARVEX_WINDOWS_RUNTIME_DIRS})
list(TRANSFORM wine_path PREPEND "Z:")
file(WRITE ${CMAKE_BINARY_DIR}/wine-path "${wine_path}")
string(REPLACE ";" "\\;" CARVEX_WINE_PATH "${wine_path}")
