# Helpers shared by the folders' CMakeLists.

# kvr_library(NAME [GLOBS pattern...] DEPS lib...)
# A static library from the .cpp files of the current folder (or the given globs).
function(kvr_library name)
  cmake_parse_arguments(A "" "" "GLOBS;DEPS" ${ARGN})
  if(NOT A_GLOBS)
    set(A_GLOBS "*.cpp")
  endif()
  set(srcs)
  foreach(g ${A_GLOBS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# kvr_test_suite(NAME DEPS lib... [GLOBS pattern...] [PROPERTIES name value...])
# One GoogleTest executable from the .cpp files of the current folder; every test is a CTest test,
# with the given CTest properties besides its environment.
function(kvr_test_suite name)
  if(NOT KVR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS;GLOBS;PROPERTIES" ${ARGN})
  if(NOT A_GLOBS)
    set(A_GLOBS "*.cpp")
  endif()
  set(srcs)
  foreach(g ${A_GLOBS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    list(APPEND srcs ${found})
  endforeach()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE kvr_testsupport GTest::gtest_main GTest::gmock ${A_DEPS})
  # The discovery passes each list element on as a word of its own, so every property holds one
  # value (a list such as "A;B" would turn its second element into a property name and swallow
  # the properties after it).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ${A_PROPERTIES} ENVIRONMENT "KVR_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# kvr_fuzz_target(NAME SOURCE file DEPS lib...)
# With KVR_FUZZ a libFuzzer binary; otherwise a replay program that runs the seed corpus
# (tests/fuzz/corpus/NAME) once under CTest, so every build exercises the harness.
function(kvr_fuzz_target name)
  cmake_parse_arguments(A "" "SOURCE" "DEPS" ${ARGN})
  set(target fuzz_${name})
  if(KVR_FUZZ)
    add_executable(${target} ${A_SOURCE})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay.${name}
      COMMAND ${target} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY KVR_FUZZ_TARGETS ${target})
endfunction()
