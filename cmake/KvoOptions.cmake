# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# The platform stand-ins keep the framework's own overloads: a control's
# Create hides the window's, as an interface's method hides its base's of the
# same name. GCC's -Wall leaves that alone; clang's is told the same.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-overloaded-virtual>)
endif()

# The fuzz targets are built by the address-sanitizer build (clang): every
# object is instrumented for libFuzzer's coverage as well, the test programs
# link the sanitizers alone and the fuzz targets libFuzzer besides.
if(KVO_BUILD_FUZZ AND NOT KVO_SANITIZE STREQUAL "address")
  message(FATAL_ERROR "KVO_BUILD_FUZZ goes with KVO_SANITIZE=address (the asan and fuzz presets)")
endif()
if(KVO_SANITIZE STREQUAL "address")
  if(KVO_BUILD_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  else()
    add_compile_options(-fsanitize=address,undefined)
  endif()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KVO_SANITIZE must be address, thread or empty")
endif()

# The GNU gold linker links our large sanitized programs in about a third of
# the time the default one takes; it comes with binutils, so GCC builds use
# it wherever the toolchain accepts it. Clang's sanitizer runtimes make gold
# warn on every link: clang builds link with LLVM's lld instead (package lld),
# faster still.
option(KVO_GOLD "Link with gold (GCC) or lld (clang) where the toolchain has it" ON)
if(KVO_GOLD)
  include(CheckLinkerFlag)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    check_linker_flag(CXX "-fuse-ld=gold" KVO_HAVE_GOLD)
    if(KVO_HAVE_GOLD)
      add_link_options(-fuse-ld=gold)
    endif()
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    check_linker_flag(CXX "-fuse-ld=lld" KVO_HAVE_LLD)
    if(KVO_HAVE_LLD)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endif()

# Modules are unloaded for real: no unique symbols that would pin them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

# Debug information in the optimised build (RelWithDebInfo). CI's test stage
# builds without it: -g changes no generated code, only what a debugger can
# show, and leaving it out saves a good part of the compile and link time.
option(KVO_DEBUG_INFO "Debug information in the RelWithDebInfo build" ON)
if(NOT KVO_DEBUG_INFO)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g0>)
endif()

# Test programs are most of what a build compiles, and most of a test file's
# front-end time is GoogleTest and the platform headers. Each test program
# reuses one precompiled header per flavour (built once per build) and compiles
# its files in batches. Both only speed the build up: every file includes what
# it uses, which a build with both off (-DKVO_PCH=OFF -DKVO_UNITY=OFF) checks.
option(KVO_PCH "Test programs reuse a shared precompiled header" ON)
option(KVO_UNITY "Test programs and the large libraries compile in unity batches" ON)
set(KVO_UNITY_BATCH 8 CACHE STRING "Files per unity batch")

# The headers behind the precompiled headers: "gtest" for every test program,
# "mfc" adds the framework stand-ins that module and runtime tests all pull in.
set(KVO_PCH_GTEST_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <atomic> <chrono> <cmath> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <sstream> <string> <thread> <vector>)
set(KVO_PCH_MFC_HEADERS ${KVO_PCH_GTEST_HEADERS} <afxwin.h> <afxcmn.h> <afxdlgs.h> <afxtempl.h>)

# A test program's own files compile unoptimised in the sanitizer builds and
# without optimisation or debug information in the optimised build: that
# halves their compile time, while the code they test (the libraries and
# modules, built by their own targets) keeps the build's options.
# (The precompiled headers are built with the same options, as GCC requires.)
set(KVO_TEST_CODE_OPTIONS $<$<AND:$<CONFIG:Debug>,$<BOOL:${KVO_SANITIZE}>>:-O0>
    $<$<CONFIG:RelWithDebInfo>:-O0> $<$<CONFIG:RelWithDebInfo>:-g0>)

# kvo_add_pch_targets(): the programs whose precompiled headers the tests reuse
# (a header is only reusable between programs compiled alike, so these are
# test-like executables themselves). Called once, after the platform libraries.
function(kvo_add_pch_targets)
  if(NOT KVO_PCH)
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/kvo_pch_anchor.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "int main() { return 0; }\n")
  foreach(flavour gtest mfc)
    string(TOUPPER ${flavour} up)
    add_executable(kvo_pch_${flavour} EXCLUDE_FROM_ALL ${anchor})
    target_link_libraries(kvo_pch_${flavour} PRIVATE kvo_test_main Threads::Threads)
    if(flavour STREQUAL "mfc")
      target_link_libraries(kvo_pch_${flavour} PRIVATE kvo_mfc)
    endif()
    target_precompile_headers(kvo_pch_${flavour} PRIVATE ${KVO_PCH_${up}_HEADERS})
    target_compile_options(kvo_pch_${flavour} PRIVATE ${KVO_TEST_CODE_OPTIONS})
  endforeach()
endfunction()

# kvo_test_build_speed(<target> [PCH gtest|mfc]): the precompiled header and
# unity batches for one test program.
function(kvo_test_build_speed target)
  cmake_parse_arguments(S "" "PCH" "" ${ARGN})
  if(NOT S_PCH)
    set(S_PCH gtest)
  endif()
  target_compile_options(${target} PRIVATE ${KVO_TEST_CODE_OPTIONS})
  if(KVO_PCH)
    target_precompile_headers(${target} REUSE_FROM kvo_pch_${S_PCH})
  endif()
  if(KVO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KVO_UNITY_BATCH})
    # A test file's fixtures live in its anonymous namespace; included into a
    # batch, GCC takes the file for a header and warns on every TEST_F.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# kvo_unity(<target> ...): unity batches for large libraries.
function(kvo_unity)
  if(KVO_UNITY)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KVO_UNITY_BATCH})
  endif()
endfunction()

# Adds a GoogleTest executable. Its main (tests/support/test_main.cpp) pins
# the loopback-only guard and the neutral locale for every run, by hand too.
# kvo_add_test(NAME name SOURCES ... LIBS ... [LABELS threads ...] [TIMEOUT s] [PCH gtest|mfc] [COST s])
# Tests that run threads carry the label "threads"; CI runs those under tsan too.
# PCH mfc: the test program's files all use the framework stand-ins.
# COST: about how long a case runs (s), for programs whose cases wait on runs
# in real time: each case is a CTest test of its own, and CTest starts them
# first on a clean build, beside the quick ones, instead of last and alone.
function(kvo_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;PCH;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE kvo_test_main Threads::Threads ${T_LIBS})
  kvo_test_build_speed(${T_NAME} PCH ${T_PCH})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The limit guards against a hang: it stretches as the tests' own limits do
  # under each sanitizer (scripts/test.sh), where a case runs several times
  # slower on a loaded machine.
  if(KVO_SANITIZE STREQUAL "thread")
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 6")
  elseif(KVO_SANITIZE STREQUAL "address")
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set(label "")
  if(T_LABELS)
    list(GET T_LABELS 0 label)
    if(label STREQUAL "threads")
      add_dependencies(kvo_threaded_tests ${T_NAME})
    endif()
  endif()
  # One CTest test per suite, or per case with a COST (KvoTestSuites.cmake), listed after each link.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake)
  add_custom_command(TARGET ${T_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${T_NAME}> -D OUT=${ctest_file} -D PROGRAM=${T_NAME}
      -D TIMEOUT=${T_TIMEOUT} -D LABEL=${label} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D COST=${T_COST}
      -P ${PROJECT_SOURCE_DIR}/cmake/KvoTestSuites.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # A program not built yet shows as one failing test rather than none.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [=[${ctest_file}]=])\n  include([=[${ctest_file}]=])\nelse()\n"
    "  add_test([=[${T_NAME}_NOT_BUILT]=] [=[${T_NAME}_NOT_BUILT]=])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

find_package(Threads REQUIRED)

# Aggregates: the thread-sanitizer build compiles only the threaded tests;
# kvo_fuzzers is every fuzz target (of a build with KVO_BUILD_FUZZ).
add_custom_target(kvo_threaded_tests)
add_custom_target(kvo_fuzzers)

# kvo_add_fuzzer(NAME name SOURCES ... LIBS ...): a libFuzzer target whose
# seed corpus lives in fuzz/corpus/<name>/.
function(kvo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY KVO_FUZZERS ${F_NAME})
  add_dependencies(kvo_fuzzers ${F_NAME})
endfunction()

# kvo_compile_rc(<out var> <script.rc> [INCLUDE_DIRS dir ...]): compiles a
# resource script with kvo-rc into a source file for a test executable (the
# module libraries get theirs through kvo_add_module). The script's folder is
# on the include path.
function(kvo_compile_rc out_var rc_file)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS" ${ARGN})
  get_filename_component(rc_abs "${rc_file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(rc_dir "${rc_abs}" DIRECTORY)
  get_filename_component(rc_name "${rc_abs}" NAME_WE)
  string(MD5 rc_hash "${rc_abs}")
  string(SUBSTRING "${rc_hash}" 0 8 rc_hash)
  set(rc_cpp ${CMAKE_CURRENT_BINARY_DIR}/${rc_name}_${rc_hash}_rc.cpp)
  set(rc_args -I ${rc_dir})
  foreach(dir IN LISTS R_INCLUDE_DIRS)
    get_filename_component(dir_abs "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND rc_args -I ${dir_abs})
  endforeach()
  add_custom_command(
    OUTPUT ${rc_cpp}
    COMMAND $<TARGET_FILE:kvo-rc> ${rc_args} -o ${rc_cpp} --depfile ${rc_cpp}.d ${rc_abs}
    DEPENDS ${rc_abs} kvo-rc
    DEPFILE ${rc_cpp}.d
    COMMENT "kvo-rc ${rc_name}.rc"
    VERBATIM)
  set(${out_var} ${rc_cpp} PARENT_SCOPE)
endfunction()
