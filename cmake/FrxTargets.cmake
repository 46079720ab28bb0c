# Helpers shared by every folder.
#
# frx_add_library([DEPS <external libs>...])
#   One static library from every source file of the calling folder (not its
#   subfolders). Files are globbed so that adding a file needs no CMake edit.
#   A folder with no sources yet becomes an INTERFACE target. The target's
#   name and the project libraries it links come from the folder's line in
#   FrxLayers.cmake; DEPS adds outside libraries (Qt, zlib ...). The include
#   path is the project root only, so every include names its folder.
#
# frx_add_test_dir(<folder> [DEPS <libs>...] [SOURCES <files>...])
#   One GoogleTest program, test_<folder>, from every *.cpp of tests/<folder>
#   and the extra SOURCES; its tests are registered with CTest and run
#   headless. A folder with no sources yet is skipped.

set(FRX_WARNINGS -Wall -Wextra)

include(${CMAKE_CURRENT_LIST_DIR}/FrxLayers.cmake)

function(frx_add_library)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  frx_layer_lookup("${folder}" target layer_deps)
  if(NOT target)
    message(FATAL_ERROR "${folder} is not listed in cmake/FrxLayers.cmake")
  endif()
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
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${layer_deps} ${A_DEPS})
    target_compile_options(${target} PRIVATE ${FRX_WARNINGS})
  else()
    add_library(${target} INTERFACE ${_src})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${layer_deps} ${A_DEPS})
  endif()
endfunction()

function(frx_add_test_dir dir)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  string(REPLACE "/" "_" target "test_${dir}")
  set(_d ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  file(GLOB _src CONFIGURE_DEPENDS ${_d}/*.cpp ${_d}/*.h ${_d}/*.qrc)
  if(NOT _src)
    return()
  endif()
  add_executable(${target} ${_src} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} frx_testmain GTest::gtest GTest::gmock)
  target_compile_options(${target} PRIVATE ${FRX_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE FRX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
                             FRX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" FRX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()
