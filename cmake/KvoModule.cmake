# Modules: the shared libraries the station loads.
#
# kvo_add_module(NAME <target> SOURCES ... RC <file.rc> [IDL <file.idl>]
#                [LIBS ...] [OUTPUT_NAME <name>] [RC_INCLUDE_DIRS ...]
#                [RC_DEFINES NAME[=value] ...])
#
# Runs kvo-midl on the IDL first (the .tlb and <name>_h.h land in
# <binary dir>/<target>_gen/, which is also on the resource compiler's include
# path, so the script names the library plainly: `1 TYPELIB "<name>.tlb"`),
# compiles the resource script into the module, and builds a SHARED library
# with hidden visibility whose dynamic symbol table holds exactly the library
# entry and the four COM entry points. The generated-header folder is on the
# target's PUBLIC include path and in its properties KVO_MIDL_INCLUDE_DIR,
# KVO_MIDL_HEADER and KVO_MIDL_TLB. With tests on, a ctest
# <target>.exports checks the exported names.
#
# This file also runs as a script, to check a module's exports:
#   cmake -DKVO_CHECK_EXPORTS=<module file> -DKVO_NM=<nm> -P KvoModule.cmake

set(KVO_MODULE_EXPORTS DllMain DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KVO_CHECK_EXPORTS)
  if(NOT KVO_NM)
    set(KVO_NM nm)
  endif()
  execute_process(COMMAND ${KVO_NM} -D --defined-only "${KVO_CHECK_EXPORTS}"
                  OUTPUT_VARIABLE nm_out ERROR_VARIABLE nm_err RESULT_VARIABLE nm_rc)
  if(NOT nm_rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${KVO_CHECK_EXPORTS}: ${nm_err}")
  endif()
  string(REPLACE "\n" ";" lines "${nm_out}")
  set(found "")
  foreach(line IN LISTS lines)
    # "<address> <kind> <name>"; a symbol without address has two fields.
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(expected ${KVO_MODULE_EXPORTS})
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    if(found)
      list(REMOVE_ITEM missing ${found})
    endif()
    message(FATAL_ERROR "${KVO_CHECK_EXPORTS} exports the wrong symbols.\n"
                        "  missing: ${missing}\n  unexpected: ${extra}")
  endif()
  message(STATUS "exports of ${KVO_CHECK_EXPORTS}: ${found}")
  return()
endif()

if(NOT COMMAND kvo_midl AND EXISTS ${CMAKE_SOURCE_DIR}/tools/midl/KvoMidl.cmake)
  include(${CMAKE_SOURCE_DIR}/tools/midl/KvoMidl.cmake)
endif()

set(KVO_MODULE_CMAKE_FILE ${CMAKE_CURRENT_LIST_FILE})

# One version script for every module: the five entry points, nothing else.
set(KVO_MODULE_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/kvo_module_exports.map)
set(_kvo_map "{\n  global:\n")
foreach(sym IN LISTS KVO_MODULE_EXPORTS)
  string(APPEND _kvo_map "    ${sym};\n")
endforeach()
string(APPEND _kvo_map "  local:\n    *;\n};\n")
file(CONFIGURE OUTPUT ${KVO_MODULE_VERSION_SCRIPT} CONTENT "${_kvo_map}")
unset(_kvo_map)

function(kvo_add_module)
  cmake_parse_arguments(M "" "NAME;RC;IDL;OUTPUT_NAME" "SOURCES;LIBS;RC_INCLUDE_DIRS;RC_DEFINES" ${ARGN})
  if(NOT M_NAME OR NOT M_RC)
    message(FATAL_ERROR "kvo_add_module needs NAME and RC")
  endif()
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}_gen)
  file(MAKE_DIRECTORY ${gen_dir})
  set(generated "")
  set(rc_depends "")

  if(M_IDL)
    if(NOT COMMAND kvo_midl)
      message(FATAL_ERROR "kvo_add_module(${M_NAME}): IDL given but kvo_midl is not available")
    endif()
    kvo_midl(midl ${M_IDL} ${gen_dir})
    list(APPEND generated ${midl})
    list(APPEND rc_depends ${midl})
  endif()

  get_filename_component(rc_abs "${M_RC}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(rc_dir "${rc_abs}" DIRECTORY)
  get_filename_component(rc_name "${rc_abs}" NAME_WE)
  set(rc_cpp ${gen_dir}/${rc_name}_rc.cpp)
  set(rc_dep ${gen_dir}/${rc_name}_rc.d)
  set(rc_args -I ${rc_dir} -I ${gen_dir})
  foreach(dir IN LISTS M_RC_INCLUDE_DIRS)
    get_filename_component(dir_abs "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND rc_args -I ${dir_abs})
  endforeach()
  foreach(def IN LISTS M_RC_DEFINES)
    list(APPEND rc_args -D ${def})
  endforeach()
  add_custom_command(
    OUTPUT ${rc_cpp}
    COMMAND $<TARGET_FILE:kvo-rc> ${rc_args} -o ${rc_cpp} --depfile ${rc_dep} ${rc_abs}
    DEPENDS ${rc_abs} kvo-rc ${rc_depends}
    DEPFILE ${rc_dep}
    COMMENT "kvo-rc ${rc_name}.rc"
    VERBATIM)

  add_library(${M_NAME} SHARED ${M_SOURCES} ${generated} ${rc_cpp})
  set_target_properties(${M_NAME} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${KVO_MODULE_VERSION_SCRIPT})
  if(M_OUTPUT_NAME)
    set_target_properties(${M_NAME} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
  target_include_directories(${M_NAME} PRIVATE ${rc_dir})
  if(M_IDL)
    target_include_directories(${M_NAME} PUBLIC ${midl_INCLUDE_DIR})
    set_target_properties(${M_NAME} PROPERTIES
      KVO_MIDL_INCLUDE_DIR ${midl_INCLUDE_DIR}
      KVO_MIDL_HEADER ${midl_HEADER}
      KVO_MIDL_TLB "${midl_TLB}")
    add_dependencies(${M_NAME} ${midl_TARGET})
  endif()

  target_link_options(${M_NAME} PRIVATE "LINKER:--version-script=${KVO_MODULE_VERSION_SCRIPT}")
  # Everything a module uses must resolve against the platform and runtime
  # libraries it links. Clang's sanitizer runtimes live in the executable
  # only, so those builds cannot insist.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (KVO_SANITIZE OR KVO_BUILD_FUZZ)))
    target_link_options(${M_NAME} PRIVATE "LINKER:--no-undefined")
  endif()

  set(platform_libs kvo_mfc)
  foreach(lib kvo_atl kvo_com)
    if(TARGET ${lib})
      list(APPEND platform_libs ${lib})
    endif()
  endforeach()
  target_link_libraries(${M_NAME} PRIVATE
    ${M_LIBS}
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,kvo_mfc_module>"
    ${platform_libs}
    kvo_win)

  if(KVO_BUILD_TESTS)
    add_test(NAME ${M_NAME}.exports
             COMMAND ${CMAKE_COMMAND} -DKVO_CHECK_EXPORTS=$<TARGET_FILE:${M_NAME}> -DKVO_NM=${CMAKE_NM}
                     -P ${KVO_MODULE_CMAKE_FILE})
  endif()
endfunction()

# An instrument module from its folder, the way every instrument module is laid out:
#
# kvo_instrument_module(NAME <library> PREFIX <prefix> IDL <file.idl> RC <file.rc>
#                       [SUBDEVICES <folder> ...] [SHELL_PATTERN <regex>]
#                       [TEST_RC <file.rc>] [UNITS <target> ...] [TEST_LIBS <target> ...])
#
# - Sources are the .cpp files of the module folder and of each SUBDEVICES folder.
#   The shell (files matching SHELL_PATTERN, by default "<Model>App*", "COM*" and
#   "cls*", where <Model> is PREFIX with its first letter upper-cased) goes into the
#   library only; everything else into the object library <prefix>_core, which the
#   library and the unit tests link alike.
# - The IDL's generated header is on the core's include path (the tests hold the
#   core's class identifiers against the type library's), as are the module folder,
#   its res/ and the subdevice folders. UNITS are the shared units and framework
#   parts the core compiles against (the framework sources always).
# - Unit tests: one executable <prefix>_<area>_tests per folder under tests/ (but
#   tests/support, whose .cpp files every test executable gets), the threaded ones
#   (files *_mt_test.cpp) apart as <prefix>_<area>_mt_tests with the label
#   "threads". They link the core, the module's TEST_RC (string tables and
#   templates, behind the test executable's own module state) and TEST_LIBS.
#
# CORE_ONLY (then without IDL and RC) builds the core and its unit tests alone,
# for a module whose COM shell and type library are not written yet.
function(kvo_instrument_module)
  cmake_parse_arguments(M "CORE_ONLY" "NAME;PREFIX;IDL;RC;TEST_RC;SHELL_PATTERN" "SUBDEVICES;UNITS;TEST_LIBS" ${ARGN})
  set(required NAME PREFIX IDL RC)
  if(M_CORE_ONLY)
    set(required NAME PREFIX)
  endif()
  foreach(name IN LISTS required)
    if(NOT M_${name})
      message(FATAL_ERROR "kvo_instrument_module needs ${name}")
    endif()
  endforeach()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT M_SHELL_PATTERN)
    string(SUBSTRING "${M_PREFIX}" 0 1 first)
    string(SUBSTRING "${M_PREFIX}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(M_SHELL_PATTERN "/(${first}${rest}App[^/]*|COM[^/]*|cls[^/]*)\\.cpp$")
  endif()

  set(globs ${dir}/*.cpp)
  set(include_dirs ${dir} ${dir}/res)
  foreach(sub IN LISTS M_SUBDEVICES)
    list(APPEND globs ${dir}/${sub}/*.cpp)
    list(APPEND include_dirs ${dir}/${sub})
  endforeach()
  file(GLOB all_sources CONFIGURE_DEPENDS ${globs})
  set(shell_sources ${all_sources})
  list(FILTER shell_sources INCLUDE REGEX "${M_SHELL_PATTERN}")
  set(core_sources ${all_sources})
  list(FILTER core_sources EXCLUDE REGEX "${M_SHELL_PATTERN}")

  if(NOT core_sources)
    # A module folder whose first sources are still being written builds nothing yet.
    message(STATUS "${M_NAME}: no sources yet, nothing to build")
    return()
  endif()
  set(core ${M_PREFIX}_core)
  add_library(${core} OBJECT ${core_sources})
  set_target_properties(${core} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${core} PUBLIC ${include_dirs})
  target_link_libraries(${core} PUBLIC kvo_sdk_framework_src ${M_UNITS})

  if(NOT M_CORE_ONLY)
    kvo_midl(core_idl ${M_IDL} ${CMAKE_CURRENT_BINARY_DIR}/idl)
    add_dependencies(${core} ${core_idl_TARGET})
    target_include_directories(${core} PUBLIC ${core_idl_INCLUDE_DIR})
    # Cross-module tests (every dialog template of every module) walk this list.
    set_property(GLOBAL APPEND PROPERTY KVO_INSTRUMENT_MODULES ${M_NAME})
    kvo_add_module(NAME ${M_NAME}
      SOURCES ${shell_sources}
      RC ${M_RC}
      RC_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/sdk/res
      IDL ${M_IDL}
      LIBS ${core})
  endif()

  if(NOT KVO_BUILD_TESTS)
    return()
  endif()
  set(test_rc_cpp "")
  if(M_TEST_RC)
    kvo_compile_rc(test_rc_cpp ${M_TEST_RC} INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/sdk/res)
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp)
  # The support files and test resources are compiled once, for every area's programs.
  set(test_support "")
  if(support OR test_rc_cpp)
    set(test_support ${M_PREFIX}_test_support)
    add_library(${test_support} OBJECT ${support} ${test_rc_cpp})
    target_include_directories(${test_support} PUBLIC ${dir}/tests/support)
    target_link_libraries(${test_support} PUBLIC ${core} kvo_test_main kvo_sdk_framework_src kvo_mfc_module kvo_user
      ${M_TEST_LIBS})
  endif()
  file(GLOB areas LIST_DIRECTORIES true RELATIVE ${dir}/tests CONFIGURE_DEPENDS ${dir}/tests/*)
  list(SORT areas)
  foreach(area IN LISTS areas)
    if(area STREQUAL "support" OR NOT IS_DIRECTORY ${dir}/tests/${area})
      continue()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/tests/${area}/*.cpp)
    set(threaded ${sources})
    list(FILTER threaded INCLUDE REGEX "_mt_test\\.cpp$")
    list(FILTER sources EXCLUDE REGEX "_mt_test\\.cpp$")
    foreach(kind plain mt)
      if(kind STREQUAL "plain")
        set(test_name ${M_PREFIX}_${area}_tests)
        set(test_sources ${sources})
        set(labels "")
      else()
        set(test_name ${M_PREFIX}_${area}_mt_tests)
        set(test_sources ${threaded})
        set(labels LABELS threads)
      endif()
      if(NOT test_sources)
        continue()
      endif()
      kvo_add_test(NAME ${test_name}
        SOURCES ${test_sources}
        # The framework before the class library's static part, which it calls.
        LIBS ${test_support} ${core} kvo_sdk_framework_src kvo_mfc_module kvo_user ${M_TEST_LIBS}
        PCH mfc
        ${labels})
      target_include_directories(${test_name} PRIVATE ${dir}/tests/support ${dir}/tests/${area})
    endforeach()
  endforeach()
endfunction()
