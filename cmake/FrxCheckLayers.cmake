# The layer check, run as a test:
#   cmake -DFRX_SOURCE_DIR=<project root> -P cmake/FrxCheckLayers.cmake
#
# Reads the layers from FrxLayers.cmake and fails (listing every offence)
# when
#   - a layer uses a layer that is not listed before it (a cycle in the making),
#   - a source file includes a project header by a path that is not relative
#     to the project root (every include names its folder), or
#   - a file of a layer includes a header of a layer that is not below it.
# Files outside the layers (tests, benchmarks) are checked for the include
# paths only; tests/data (fixtures, some of them broken on purpose) is skipped.
# FRX_LAYERS_FILE may name another layer list (the check's own tests).

cmake_minimum_required(VERSION 3.25)
if(NOT FRX_SOURCE_DIR)
  message(FATAL_ERROR "set FRX_SOURCE_DIR to the project root")
endif()
if(FRX_LAYERS_FILE)
  include(${CMAKE_CURRENT_LIST_DIR}/FrxLayers.cmake)
  include(${FRX_LAYERS_FILE})
else()
  include(${CMAKE_CURRENT_LIST_DIR}/FrxLayers.cmake)
endif()

set(errors "")
set(folders "")
set(seen_targets "")

# Layers, their targets and the targets below each (transitively).
foreach(line IN LISTS FRX_LAYERS)
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 f)
  string(STRIP "${f}" f)
  frx_layer_lookup("${f}" t deps)
  set(below "")
  foreach(d IN LISTS deps)
    list(FIND seen_targets "${d}" i)
    if(i EQUAL -1)
      list(APPEND errors "cmake/FrxLayers.cmake: layer ${f} uses ${d}, which is not a layer listed before it")
    else()
      list(APPEND below ${d} ${BELOW_${d}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES below)
  set(BELOW_${t} "${below}")
  set(FOLDER_${t} "${f}")
  set(TARGET_OF_${f} "${t}")
  list(APPEND seen_targets "${t}")
  list(APPEND folders "${f}")
endforeach()

# The layer a project file belongs to: the longest layer folder its path starts with.
function(frx_layer_of path out)
  set(best "")
  set(best_len 0)
  foreach(f IN LISTS folders)
    string(LENGTH "${f}" n)
    string(FIND "${path}" "${f}/" at)
    if(at EQUAL 0 AND n GREATER best_len)
      set(best "${f}")
      set(best_len ${n})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${FRX_SOURCE_DIR}
     ${FRX_SOURCE_DIR}/*.h ${FRX_SOURCE_DIR}/*.cpp ${FRX_SOURCE_DIR}/*.c)
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|\\.git|\\.cache|tests/data)/")

set(checked 0)
foreach(src IN LISTS sources)
  frx_layer_of("${src}" own)
  if(own)
    set(allowed "${own}")
    foreach(b IN LISTS BELOW_${TARGET_OF_${own}})
      list(APPEND allowed "${FOLDER_${b}}")
    endforeach()
  endif()
  file(STRINGS ${FRX_SOURCE_DIR}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(l IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" inc "${l}")
    math(EXPR checked "${checked} + 1")
    if(NOT EXISTS ${FRX_SOURCE_DIR}/${inc})
      list(APPEND errors "${src}: #include \"${inc}\" does not name a file from the project root")
      continue()
    endif()
    if(NOT own)
      continue()
    endif()
    frx_layer_of("${inc}" theirs)
    if(NOT theirs)
      list(APPEND errors "${src}: #include \"${inc}\": layer ${own} includes a file outside the layers")
    elseif(NOT theirs IN_LIST allowed)
      list(APPEND errors "${src}: #include \"${inc}\": layer ${own} may not include layer ${theirs} (not below it)")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no include lines found under ${FRX_SOURCE_DIR}: wrong folder?")
endif()
if(errors)
  # One plain line per offence (FATAL_ERROR would wrap and indent them).
  foreach(e IN LISTS errors)
    message(NOTICE "${e}")
  endforeach()
  list(LENGTH errors n)
  message(FATAL_ERROR "${n} layer offence(s)")
endif()
message(STATUS "layers hold: ${checked} include lines checked")
