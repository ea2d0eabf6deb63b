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

# Adds a GoogleTest executable with the project's test environment.
# kvo_add_test(NAME name SOURCES ... LIBS ... [ENV VAR=value ...] [LABELS threads ...])
# Tests that run threads carry the label "threads"; CI runs those under tsan too.
function(kvo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads ${T_LIBS})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;KVO_NET_LOOPBACK_ONLY=1;${T_ENV}" TIMEOUT 120 LABELS "${T_LABELS}")
endfunction()

find_package(Threads REQUIRED)
