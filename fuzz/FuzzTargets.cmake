# The fuzz targets: one line per target, giving its name (the file
# fuzz/fuzz_<name>.cpp and the seed corpus fuzz/corpus/<name>/) and the
# project libraries it needs. fuzz/CMakeLists.txt builds each as a libFuzzer
# program (./fuzz.sh); the test program test_fuzz links them all and replays
# every input of their corpora. A target whose code needs only Qt Core can
# name its project sources in a third field instead: its libFuzzer program is
# then built from those files alone (no project library, no frxFuzzInit).
set(FRX_FUZZ_TARGETS
  #  name           libraries | standalone sources
  "report_file    | report"
  "vod_file       | app"
  "language_file  | common"
  "picture        | report"
  "report_expr    | report"
  "fp3            | report"
  "script         | script"
  "csv            | report"
  "truetype       | Qt6::Core | report/preview/frxTrueTypeSubset.cpp platform/frxFontLicence.cpp"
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

# frx_fuzz_target_field(<name> <index> <out-list>)
#   Field <index> of a target's line (1: its libraries, 2: the project sources
#   of a standalone target) as a list; empty when the line has no such field.
function(frx_fuzz_target_field name index out_list)
  set(_v "")
  foreach(line IN LISTS FRX_FUZZ_TARGETS)
    string(REPLACE "|" ";" parts "${line}")
    list(GET parts 0 n)
    string(STRIP "${n}" n)
    list(LENGTH parts len)
    if(n STREQUAL name AND len GREATER index)
      list(GET parts ${index} f)
      string(STRIP "${f}" f)
      string(REGEX REPLACE " +" ";" _v "${f}")
    endif()
  endforeach()
  set(${out_list} "${_v}" PARENT_SCOPE)
endfunction()

# frx_fuzz_target_sources(<name> <out-sources>)
#   The project sources of a standalone target (empty for the others).
function(frx_fuzz_target_sources name out_sources)
  frx_fuzz_target_field(${name} 2 _s)
  set(${out_sources} "${_s}" PARENT_SCOPE)
endfunction()

# frx_fuzz_target_libs(<name> <out-libraries>)
function(frx_fuzz_target_libs name out_libs)
  frx_fuzz_target_field(${name} 1 _l)
  set(${out_libs} "${_l}" PARENT_SCOPE)
endfunction()
