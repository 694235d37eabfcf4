# qz_module_headers(target dir [PUBLIC|PRIVATE]): target's sources include
# src/<dir>'s headers as "<dir>/X.h". The include root holds that one folder
# (a link into src/), so a module sees another module's headers only through
# a dependency it declares, never through all of src/.
function(qz_module_headers target dir scope)
  set(root ${CMAKE_BINARY_DIR}/module-headers/${dir})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${dir} ${root}/${dir} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# qz_add_module(name DIR dir SOURCES files... [PUBLIC deps...] [PRIVATE deps...]):
# a static library of src/<dir>. PUBLIC: what its headers include; PRIVATE:
# what only its sources use.
function(qz_add_module name)
  cmake_parse_arguments(arg "" "DIR" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/${arg_DIR}/)
  add_library(${name} STATIC ${arg_SOURCES})
  qz_module_headers(${name} ${arg_DIR} PUBLIC)
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# qz_add_test_suite(name DIR dir SOURCES files... LINK deps...): one
# GoogleTest program per tests/ folder.
function(qz_add_test_suite name)
  cmake_parse_arguments(arg "" "DIR" "SOURCES;LINK" ${ARGN})
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${arg_DIR}/)
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LINK} qz_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QZ_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" LABELS ${name})
endfunction()
