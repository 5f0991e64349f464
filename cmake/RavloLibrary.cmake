# ravlo_library(name [DEPS targets...])
# One static library per folder: every .cpp beside this CMakeLists.txt,
# public headers beside their sources.
function(ravlo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    set(scope PUBLIC)
    add_library(${name} STATIC ${sources})
  else()
    set(scope INTERFACE)  # headers only, so far
    add_library(${name} INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# ravlo_program(name OUTPUT file.exe [DIST] SOURCES... DEPS...)
# A program; with DIST it is placed in build/dist.
function(ravlo_program name)
  cmake_parse_arguments(ARG "DIST" "OUTPUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_OUTPUT)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT} SUFFIX "")
  endif()
  if(ARG_DIST)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RAVLO_DIST_DIR})
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# ravlo_test(name [DISPLAY] SOURCES... DEPS...)
# A GoogleTest binary in build/tests; each test runs as its own CTest case,
# so every test gets a fresh process (and a fresh machine root). Tests run
# with WIN32_UI_HEADLESS=1, so their windows (and the programs they start)
# are headless; DISPLAY tests draw on a display of their own instead.
function(ravlo_test name)
  cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ravlo_test_support ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(NOT ARG_DISPLAY)
    list(APPEND properties ENVIRONMENT WIN32_UI_HEADLESS=1)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()
