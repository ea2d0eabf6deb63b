# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(KVO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KVO_SANITIZE must be address, thread or empty")
endif()

# Modules are unloaded for real: no unique symbols that would pin them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

# Adds a GoogleTest executable. Its main (tests/support/test_main.cpp) pins
# the loopback-only guard and the neutral locale for every run, by hand too.
# kvo_add_test(NAME name SOURCES ... LIBS ... [LABELS threads ...] [TIMEOUT s])
# Tests that run threads carry the label "threads"; CI runs those under tsan too.
function(kvo_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE kvo_test_main Threads::Threads ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    # One label per test: gtest_discover_tests cannot carry a list value.
    list(GET T_LABELS 0 label)
    list(APPEND props LABELS ${label})
    if(label STREQUAL "threads")
      add_dependencies(kvo_threaded_tests ${T_NAME})
    endif()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

find_package(Threads REQUIRED)

# Aggregates for CI: the thread-sanitizer build compiles only the threaded
# tests, the fuzz build only the fuzz targets.
add_custom_target(kvo_threaded_tests)
add_custom_target(kvo_fuzzers)

# Fuzz builds instrument everything for coverage; targets link libFuzzer.
if(KVO_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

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
