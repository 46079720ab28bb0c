# Helpers shared by every folder.
#
# frx_add_library(<target> [DEPS <libs>...])
#   One static library from every source file of the calling folder (not its
#   subfolders). Files are globbed so that adding a file needs no CMake edit.
#   A folder with no sources yet becomes an INTERFACE target.
#
# frx_add_test_dir(<folder> [DEPS <libs>...])
#   One GoogleTest program, test_<folder>, from every *.cpp of tests/<folder>;
#   its tests are registered with CTest and run headless. A folder with no
#   sources yet is skipped.

set(FRX_WARNINGS -Wall -Wextra)

function(frx_add_library target)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(_has_cpp FALSE)
  foreach(f ${_src})
    if(f MATCHES "\\.(cpp|c)$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_DEPS})
    target_compile_options(${target} PRIVATE ${FRX_WARNINGS})
  else()
    add_library(${target} INTERFACE ${_src})
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
endfunction()

function(frx_add_test_dir dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target "test_${dir}")
  set(_d ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  file(GLOB _src CONFIGURE_DEPENDS ${_d}/*.cpp ${_d}/*.h ${_d}/*.qrc)
  if(NOT _src)
    return()
  endif()
  add_executable(${target} ${_src})
  target_link_libraries(${target} PRIVATE ${A_DEPS} frx_testmain GTest::gtest GTest::gmock)
  target_compile_options(${target} PRIVATE ${FRX_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${target} PRIVATE FRX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
                             FRX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" FRX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()
