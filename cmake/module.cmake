# veldor_module(NAME DIR DEPS...)
# Builds the static library veldor_NAME from every *.cpp of the folder that is
# not a test, and the test program NAME_tests from every *_test.cpp, linked
# against the library, GoogleTest and the test-support library veldor_testing
# (platform/testing). New files need no change here.
function(veldor_module name)
  set(deps ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_lib_sources)
  set(_test_sources)
  foreach(f IN LISTS _all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _test_sources ${f})
    elseif(NOT f MATCHES "_fuzz\\.cpp$")
      list(APPEND _lib_sources ${f})
    endif()
  endforeach()
  add_library(veldor_${name} STATIC ${_lib_sources})
  target_include_directories(veldor_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(veldor_${name} PUBLIC ${deps})
  if(_test_sources)
    add_executable(${name}_tests ${_test_sources})
    target_link_libraries(${name}_tests PRIVATE veldor_${name} GTest::gtest_main Threads::Threads)
    if(NOT name STREQUAL "testing")
      target_link_libraries(${name}_tests PRIVATE veldor_testing)
    endif()
    target_compile_definitions(${name}_tests PRIVATE
      VELDOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VELDOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "VELDOR_BIN_DIR=${PROJECT_BINARY_DIR}/tools")
  endif()
endfunction()
