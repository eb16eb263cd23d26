# Writes a CTest file with one entry per GoogleTest suite of a test program: each entry runs the
# program once for all tests of its suite (--gtest_filter=<suite>.*). For the programs that need a
# display of their own, this starts one display per suite instead of one per test.
#
# -D EXECUTABLE=... -D RUNNER=<script that runs it, may be empty> -D PREFIX=<name prefix>
# -D LABELS=<labels> -D OUTPUT=<ctest file> [-D ENVIRONMENT=<one NAME=value>] -D TIMEOUT=<seconds>
execute_process(COMMAND ${RUNNER} ${EXECUTABLE} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${status}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot (a comment may follow).
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    set(name "${PREFIX}.${suite}")
    string(APPEND script
      "add_test([==[${name}]==] ${RUNNER} [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT}")
    if(ENVIRONMENT)
      string(APPEND script " ENVIRONMENT [==[${ENVIRONMENT}]==]")
    endif()
    string(APPEND script ")\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
