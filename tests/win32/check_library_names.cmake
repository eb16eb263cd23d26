# Compares the extension libraries the build makes with those the loaders load:
#   cmake -DBUILT=<names> -DLOADED=<names> -P check_library_names.cmake
# (each a ;-list of file names without ".so"). Both must hold the same names.
list(SORT BUILT)
list(SORT LOADED)
if(NOT BUILT STREQUAL LOADED)
  message(FATAL_ERROR "the build makes the extension libraries [${BUILT}], "
                      "the loaders load [${LOADED}]")
endif()
if(NOT BUILT)
  message(FATAL_ERROR "no extension library named")
endif()
message(STATUS "extension libraries: ${BUILT}")
