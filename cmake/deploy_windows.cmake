# Lays out the Windows deployment as the host finds it (run by the target `deployment` of the
# Windows cross build, cmake/windows_deployment.cmake):
#
#   <OUT>/                  the plugins folder: each host line's loader and extension library,
#                           services.conf and the icons the library loads from its own folder
#   <OUT>/x64/              every DLL the extension libraries need that is not the system's nor
#                           the host's (GMP, MPFR, wxWidgets, the C++ run time), found by following
#                           the libraries' import tables
#   <OUT>/x64/licenses/     the licence files of everything the libraries carry
#
#   cmake -DOUT=... -DFILES=a,b -DLIBRARIES=a,b -DSEARCH=a,b -DHOST_DLLS=a,b -DSYSTEM_DLLS=regex
#         -DLICENSES=name=path,... -DRESOURCES=... -DOBJDUMP=... -P deploy_windows.cmake
# if(... IN_LIST ...) in script mode.
cmake_policy(SET CMP0057 NEW)

foreach(v OUT FILES LIBRARIES SEARCH HOST_DLLS SYSTEM_DLLS LICENSES RESOURCES OBJDUMP)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "deploy_windows: ${v} is not set")
  endif()
endforeach()
foreach(v FILES LIBRARIES SEARCH HOST_DLLS LICENSES)
  string(REPLACE "," ";" ${v} "${${v}}")
endforeach()
string(TOLOWER "${HOST_DLLS}" HOST_DLLS)

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/x64/licenses)
file(COPY ${FILES} DESTINATION ${OUT})
file(COPY ${RESOURCES}/services.conf ${RESOURCES}/icons DESTINATION ${OUT})

# The DLLs one file imports, in lower case.
function(imports_of file result)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
  set(names)
  foreach(line ${lines})
    string(REPLACE "DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" name)
    list(APPEND names ${name})
  endforeach()
  set(${result} ${names} PARENT_SCOPE)
endfunction()

set(queue ${LIBRARIES})
set(seen)
set(deployed)
while(queue)
  list(POP_FRONT queue file)
  imports_of(${file} names)
  foreach(name ${names})
    if(name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${name})
    if(name IN_LIST HOST_DLLS OR name MATCHES "${SYSTEM_DLLS}")
      continue()
    endif()
    set(found)
    foreach(dir ${SEARCH})
      file(GLOB candidates ${dir}/*.dll)
      foreach(c ${candidates})
        get_filename_component(n ${c} NAME)
        string(TOLOWER "${n}" n)
        if(n STREQUAL name)
          set(found ${c})
          break()
        endif()
      endforeach()
      if(found)
        break()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${file} needs ${name}, which is neither a system DLL nor found in ${SEARCH}")
    endif()
    file(COPY ${found} DESTINATION ${OUT}/x64)
    list(APPEND deployed ${name})
    list(APPEND queue ${found})
  endforeach()
endwhile()

foreach(pair ${LICENSES})
  string(REGEX MATCH "^([^=]+)=(.*)$" ok "${pair}")
  if(NOT ok OR NOT EXISTS ${CMAKE_MATCH_2})
    message(FATAL_ERROR "licence ${pair} not found")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  if(IS_DIRECTORY ${path})
    file(COPY ${path}/ DESTINATION ${OUT}/x64/licenses/${name})
  else()
    file(COPY ${path} DESTINATION ${OUT}/x64/licenses/${name})
  endif()
endforeach()

list(SORT deployed)
string(REPLACE ";" " " deployed "${deployed}")
message(STATUS "deployment in ${OUT}; x64: ${deployed}")
