# The layers of the project, bottom first: one line per library, giving its
# folder (from the project root), its CMake target and the layers it uses
# directly. This list is the one place the layering is written down:
# frx_add_library() links a folder's target to exactly the targets named
# here, and the layer check (FrxCheckLayers.cmake, run as a test) reads the
# same list to refuse an include of a header from a layer that is not below.
#
# A layer may name only layers listed before it, so the libraries can never
# link in a cycle. It may include headers of the layers it names and of the
# layers those name in turn (the layers below it).
#
# Where a lower layer needs something higher at run time, it goes through an
# interface it owns or the class registry; see the README's layer drawing.

set(FRX_LAYERS
  #  folder          target           uses
  "platform       | platform       | "
  "common         | common         | platform"
  "script         | script         | common"
  "report/print   | report_print   | common"
  "report/model   | report_model   | report_print common"
  "report/views   | report_views   | report_model"
  "report/engine  | report_engine  | report_views script"
  "report/preview | report_preview | report_engine"
  "report         | report         | report_preview"
  "app            | app            | report"
  "tools/frx      | frx            | report app"
)

# frx_layer_lookup(<folder> <out-target> <out-deps>)
#   The target and the direct layer dependencies of a folder; both empty when
#   the folder is not a layer.
function(frx_layer_lookup folder out_target out_deps)
  set(_t "")
  set(_d "")
  foreach(line IN LISTS FRX_LAYERS)
    string(REPLACE "|" ";" parts "${line}")
    list(GET parts 0 f)
    list(GET parts 1 t)
    list(GET parts 2 d)
    string(STRIP "${f}" f)
    if(f STREQUAL folder)
      string(STRIP "${t}" _t)
      string(STRIP "${d}" d)
      if(d)
        string(REGEX REPLACE " +" ";" _d "${d}")
      endif()
    endif()
  endforeach()
  set(${out_target} "${_t}" PARENT_SCOPE)
  set(${out_deps} "${_d}" PARENT_SCOPE)
endfunction()
