# Writes the manual page of the frx tool from what the tool itself prints for
# --help and for each command's --help, so the page never drifts from the
# program. Run at build time:
#   cmake -DFRX=<frx program> -DVERSION=<version> -DOUT=<frx.1> -P FrxManPage.cmake

foreach(v FRX VERSION OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "FrxManPage.cmake needs -D${v}=...")
  endif()
endforeach()

set(ENV{QT_QPA_PLATFORM} offscreen)

# A program linked a moment ago can still be open for writing in a process
# forked meanwhile ("Text file busy"): such a start is tried again.
function(run_frx out)
  foreach(attempt RANGE 10)
    execute_process(COMMAND "${FRX}" ${ARGN}
                    OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc MATCHES "busy")
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.5)
  endforeach()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "frx ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text -> roff: backslashes doubled as \e, a line that would start a request
# ('.' or ') guarded with \&, minus signs of options as \-.
function(roff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_frx(help --help)

# The command list: lines "  name  summary" between "Commands:" and the blank line.
string(REGEX MATCH "Commands:\n(([ ][ ][^\n]*\n)+)" _ "${help}")
set(list "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "  [a-z]+ +[^\n]*" lines "${list}")
if(NOT lines)
  message(FATAL_ERROR "frx --help lists no commands")
endif()
# The paragraph after the usage lines, and the exit codes at the end.
string(REGEX MATCH "\n\n([^\n]+)\n\nCommands:" _ "${help}")
set(about "${CMAKE_MATCH_1}")
string(REGEX MATCH "Exit codes:[^\n]*\n[^\n]*" exits "${help}")

set(page ".TH FRX 1 \"\" \"vodcert ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nfrx \\- command-line front to the report engine of vodcert\n")
string(APPEND page ".SH SYNOPSIS\n.B frx\n.I COMMAND\n.RI [ ARGS ...]\n.br\n")
string(APPEND page ".B frx\n.I COMMAND\n.B \\-\\-help\n.br\n.B frx\n.BR \\-\\-version \" | \" \\-\\-help\n")
roff_escape(about "${about}")
string(APPEND page ".SH DESCRIPTION\n${about}\n")
string(APPEND page ".PP\nReport files (\\fI.fr3\\fR) are report definitions; prepared reports (\\fI.fp3\\fR) are finished pages.\nThe certificate layouts of \\fBvodcert\\fR(1) are installed in \\fI/usr/share/vodcert/layouts/\\fR.\n")
string(APPEND page ".SH COMMANDS\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^  ([a-z]+) +(.*)$" _ "${line}")
  set(name "${CMAKE_MATCH_1}")
  run_frx(usage "${name}" --help)
  # Drop the shared exit-code lines; they get a section of their own.
  string(REGEX REPLACE "\nExit codes:.*$" "" usage "${usage}")
  string(REGEX REPLACE "\n+$" "" usage "${usage}")
  roff_escape(usage "${usage}")
  string(APPEND page ".SS ${name}\n.nf\n${usage}\n.fi\n")
endforeach()
roff_escape(exits "${exits}")
string(REPLACE "\n" " " exits "${exits}")
string(APPEND page ".SH EXIT STATUS\n${exits}\n")
string(APPEND page ".SH ENVIRONMENT\n.TP\n.B QT_QPA_PLATFORM\nThe tool never opens a window; with no display it runs on Qt's \\fBoffscreen\\fR platform by itself.\n")
string(APPEND page ".SH SEE ALSO\n.BR vodcert (1)\n")

file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
