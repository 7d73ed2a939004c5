# Helpers that turn the source tree into targets, so that adding a file never means editing a list.

# zerath_layer(NAME DEPS ...): a static library of every .cpp under NAME/ (files ending in _main.cpp are
# program entry points and stay out). Its headers are reached as <NAME/...> through a private include
# folder that holds only a link to NAME/.
function(zerath_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  set(inc ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${inc})
  if(NOT EXISTS ${inc}/${name})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${inc}/${name} SYMBOLIC)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${inc})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# zerath_test_program(TARGET): a program the tests start (the client) or that belongs with the test
# peers (the test peer's program, the data packer), built by `all_tests` as well, so that a tree
# building only the tests (the sanitizer tree) has it.
function(zerath_test_program target)
  set_property(GLOBAL APPEND PROPERTY ZERATH_TEST_PROGRAMS ${target})
endfunction()

# zerath_tool_library(NAME SOURCES... DEPS ...): a library of a tool under tools/ that tests and
# benchmarks may link; its headers are reached as <tools/NAME/...>.
function(zerath_tool_library name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  set(inc ${CMAKE_BINARY_DIR}/include/tools)
  file(MAKE_DIRECTORY ${inc})
  if(NOT EXISTS ${inc}/tools)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/tools ${inc}/tools SYMBOLIC)
  endif()
  add_library(${name} STATIC ${T_SOURCES})
  target_include_directories(${name} PUBLIC ${inc})
  target_link_libraries(${name} PUBLIC ${T_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZERATH_TOOL_LIBS ${name})
endfunction()

# The number (1-99) a test folder's marker file holds, in `out`; configuring again when it changes.
function(zerath_count_file file what out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} count LIMIT_COUNT 1)
  if(NOT count MATCHES "^[1-9][0-9]?$")
    message(FATAL_ERROR "${file}: a number of ${what} (1-99) expected, not '${count}'")
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# Every folder under tests/ that holds .cpp files becomes one test program (one ctest entry), linked with the layer its
# path starts with (tests/vantrel/io -> vantrel) and with every tool library. A folder holding a file
# named TSAN is also run in the ThreadSanitizer pass; one holding PROCESSORS claims that many cores.
function(zerath_test_dirs)
  get_property(tool_libs GLOBAL PROPERTY ZERATH_TOOL_LIBS)
  # This test replaces the global allocation functions: inlined into a unity unit at -O2, gcc takes
  # their free() for a mismatched delete (-Wmismatched-new-delete). It keeps a unit of its own.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/tovask/core/assert_test.cpp
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  file(GLOB_RECURSE test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  set(dirs "")
  foreach(src ${test_srcs})
    get_filename_component(d ${src} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d ${dirs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${d})
    string(REPLACE "/" "_" exe "test_${rel}")
    string(REGEX MATCH "^[^/]+" layer ${rel})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    add_executable(${exe} ${srcs})
    set(deps GTest::gmock GTest::gtest_main)
    if(TARGET ${layer})
      list(APPEND deps ${layer})
    else()
      list(APPEND deps imbrel)
    endif()
    target_link_libraries(${exe} PRIVATE ${deps} ${tool_libs})
    target_compile_definitions(${exe} PRIVATE ZERATH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # The tests' own code is three quarters of a tree's compiling, and the tests spend their time in
    # the libraries and the programs they start, which keep the tree's level: the test code compiles
    # at -O0 under the sanitizers (half the time of -O1) and at -O1 in the regular tree (three
    # quarters of -O2's time; gcc's warnings that need the optimiser still see it).
    if(ZERATH_SANITIZE)
      target_compile_options(${exe} PRIVATE -O0)
    elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
      target_compile_options(${exe} PRIVATE -O1)
    endif()
    set(labels ${layer})
    if(EXISTS ${d}/TSAN)
      list(APPEND labels tsan)
    endif()
    # One test entry per program: the fixtures a program builds once (archives, sound files) are then
    # built once, not once per test case in a process of its own. A folder holding a file named SHARDS
    # is the exception, for a program whose cases each build what they need and together take far
    # longer than any other test: it runs as that many entries, each a share of the cases (the test
    # framework's sharding), so that the cores `ctest -j` has share it instead of waiting at the end.
    set(entries ${exe})
    if(EXISTS ${d}/SHARDS)
      zerath_count_file(${d}/SHARDS "shares" shards)
      set(entries "")
      math(EXPR last "${shards} - 1")
      foreach(i RANGE 0 ${last})
        add_test(NAME ${exe}_${i} COMMAND ${exe} --gtest_brief=1)
        set_tests_properties(${exe}_${i} PROPERTIES ENVIRONMENT
                             "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
        list(APPEND entries ${exe}_${i})
      endforeach()
    else()
      add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1)
    endif()
    set_tests_properties(${entries} PROPERTIES LABELS "${labels}" TIMEOUT 1200)
    # A folder holding a file named PROCESSORS runs real client programs, each drawing in software
    # beside its own X server: the number in the file is the cores its test keeps busy (about one for
    # each client running at once), so that `ctest -j N` does not start every client of the suite
    # together on N cores, where each frame takes seconds and input-driven steps run out of time.
    if(EXISTS ${d}/PROCESSORS)
      zerath_count_file(${d}/PROCESSORS "cores" cores)
      set_tests_properties(${entries} PROPERTIES PROCESSORS ${cores})
    endif()
    set_property(GLOBAL APPEND PROPERTY ZERATH_TEST_EXES ${exe})
    if(EXISTS ${d}/TSAN)
      set_property(GLOBAL APPEND PROPERTY ZERATH_TSAN_EXES ${exe})
    endif()
  endforeach()
  get_property(all GLOBAL PROPERTY ZERATH_TEST_EXES)
  get_property(programs GLOBAL PROPERTY ZERATH_TEST_PROGRAMS)
  add_custom_target(all_tests DEPENDS ${all} ${programs})
  get_property(tsan GLOBAL PROPERTY ZERATH_TSAN_EXES)
  add_custom_target(tsan_tests DEPENDS ${tsan})
endfunction()

# Every bench/*.cpp becomes one Google Benchmark program (built with the project, run by hand).
function(zerath_benchmarks)
  get_property(tool_libs GLOBAL PROPERTY ZERATH_TOOL_LIBS)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    add_executable(bench_${n} ${src})
    target_link_libraries(bench_${n} PRIVATE imbrel ${tool_libs} benchmark::benchmark)
    target_compile_definitions(bench_${n} PRIVATE ZERATH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()

# Every fuzz/*.cpp becomes one libFuzzer program; its seed corpus is fuzz/corpus/<name>/.
function(zerath_fuzz_targets)
  get_property(tool_libs GLOBAL PROPERTY ZERATH_TOOL_LIBS)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  set(all "")
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    add_executable(fuzz_${n} ${src})
    target_link_libraries(fuzz_${n} PRIVATE imbrel ${tool_libs})
    target_link_options(fuzz_${n} PRIVATE -fsanitize=fuzzer)
    list(APPEND all fuzz_${n})
  endforeach()
  add_custom_target(all_fuzz DEPENDS ${all})
endfunction()
