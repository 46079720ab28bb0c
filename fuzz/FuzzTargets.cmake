# The fuzz targets: one line per target, giving its name (the file
# fuzz/fuzz_<name>.cpp and the seed corpus fuzz/corpus/<name>/) and the
# project libraries it needs. fuzz/CMakeLists.txt builds each as a libFuzzer
# program (./fuzz.sh); the test program test_fuzz links them all and replays
# every input of their corpora.
set(FRX_FUZZ_TARGETS
  #  name           libraries
  "report_file    | report"
  "vod_file       | app"
  "language_file  | common"
  "picture        | report"
  "report_expr    | report"
  "fp3            | report"
  "script         | script"
  "csv            | report"
)

# frx_fuzz_targets(<out-names> <out-libraries>)
#   The names of the targets and the union of the libraries they need.
function(frx_fuzz_targets out_names out_libs)
  set(_names "")
  set(_libs "")
  foreach(line IN LISTS FRX_FUZZ_TARGETS)
    string(REPLACE "|" ";" parts "${line}")
    list(GET parts 0 n)
    list(GET parts 1 l)
    string(STRIP "${n}" n)
    string(STRIP "${l}" l)
    string(REGEX REPLACE " +" ";" l "${l}")
    list(APPEND _names ${n})
    list(APPEND _libs ${l})
  endforeach()
  list(REMOVE_DUPLICATES _libs)
  set(${out_names} "${_names}" PARENT_SCOPE)
  set(${out_libs} "${_libs}" PARENT_SCOPE)
endfunction()

# frx_fuzz_target_libs(<name> <out-libraries>)
function(frx_fuzz_target_libs name out_libs)
  set(_l "")
  foreach(line IN LISTS FRX_FUZZ_TARGETS)
    string(REPLACE "|" ";" parts "${line}")
    list(GET parts 0 n)
    list(GET parts 1 l)
    string(STRIP "${n}" n)
    if(n STREQUAL name)
      string(STRIP "${l}" l)
      string(REGEX REPLACE " +" ";" _l "${l}")
    endif()
  endforeach()
  set(${out_libs} "${_l}" PARENT_SCOPE)
endfunction()
