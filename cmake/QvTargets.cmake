# Helpers that keep the per-layer build files short.

# GCC 12's flow-based warnings fire falsely on inlined standard containers (std::optional,
# std::variant, vector growth, "text" + std::string at -O3); they stay on in the
# unoptimised test build.
# Warnings fail the build only where asked (the test command asks): a packager's build with
# other flags or another compiler warns and goes on.
set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict>)
if(QV_WERROR)
  list(APPEND QV_WARNINGS -Werror)
endif()

# qv_layer(<name> DIR <folders...> [DEPS <targets...>])
# One static library per layer folder; every .cpp below the folder belongs to it.
function(qv_layer name)
  cmake_parse_arguments(ARG "" "" "DIR;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS ARG_DIR)
    file(GLOB_RECURSE more CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${more})
  endforeach()
  if(NOT srcs)
    # A layer not written yet: consumers can link it already.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# qv_grouped_tests(<target> TIMEOUT <s> LABELS <labels> ENV <var=value> ENVMOD <var=op:value>)
# The target's tests as ctest sees them: a test for each group of up to eight tests of one
# suite, each group one start of the program. The groups are listed when ctest starts and the
# program is newer than the list.
function(qv_grouped_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT;ENV;ENVMOD" "LABELS" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${out}]==] OR [==[$<TARGET_FILE:${name}>]==] IS_NEWER_THAN [==[${out}]==])
    set(EXE [==[$<TARGET_FILE:${name}>]==])
    set(OUT [==[${out}]==])
    set(GROUP 8)
    set(TIMEOUT ${ARG_TIMEOUT})
    set(LABELS [==[${ARG_LABELS}]==])
    set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(ENV [==[${ARG_ENV}]==])
    set(ENVMOD [==[${ARG_ENVMOD}]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/QvGroupedTests.cmake]==])
  endif()
  include([==[${out}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# qv_test_suite(<name> DIR <folder> DEPS <targets...> [LABELS <labels...>] [TIMEOUT <s>] [QT] [GROUPED])
# One test executable per test folder; every *_test.cpp below the folder is a part of it.
# A QT suite runs under a QApplication on Qt's offscreen platform. TIMEOUT is each test's
# limit in seconds (300 unless given). A GROUPED suite's tests run in groups of a suite's
# tests (see qv_grouped_tests): its tests must leave nothing behind for the next one.
function(qv_test_suite name)
  cmake_parse_arguments(ARG "QT;GROUPED" "TIMEOUT" "DIR;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(srcs)
  foreach(d IN LISTS ARG_DIR)
    file(GLOB_RECURSE more CONFIGURE_DEPENDS ${d}/*_test.cpp)
    list(APPEND srcs ${more})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  set(labels unit ${ARG_LABELS})
  if(ARG_QT)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_test_support GTest::gmock GTest::gtest Qt6::Widgets Qt6::Test)
    if(ARG_GROUPED)
      qv_grouped_tests(${name} TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}" ENV "QV_RESOURCES_DIR=${QV_RESOURCE_DIR}"
                       ENVMOD "QT_QPA_PLATFORM=set:offscreen")
      return()
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
                 ENVIRONMENT "QV_RESOURCES_DIR=${QV_RESOURCE_DIR}"
                 ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_test_support GTest::gmock GTest::gtest_main)
  if(ARG_GROUPED)
    qv_grouped_tests(${name} TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}" ENV "QV_RESOURCES_DIR=${QV_RESOURCE_DIR}"
                     ENVMOD "QV_TEST_DATA_DIR=set:${PROJECT_SOURCE_DIR}/tests/data")
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
               # One variable per property: the discovery flattens a list value.
               ENVIRONMENT "QV_RESOURCES_DIR=${QV_RESOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "QV_TEST_DATA_DIR=set:${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
