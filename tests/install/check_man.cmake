# The manual pages: every long option of `cconv --help` is in cconv.1, and
# both pages render with `man --warnings` without a warning.
# Arguments: CCONV, PAGES (the folder of the configured pages).
execute_process(COMMAND ${CCONV} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cconv --help exited with ${rc}")
endif()
file(READ ${PAGES}/cconv.1 page)
# roff writes a minus as \-.
string(REPLACE "\\-" "-" page "${page}")
string(REGEX MATCHALL "--[a-z][a-z0-9-]*" options "${help}")
list(REMOVE_DUPLICATES options)
set(missing)
foreach(option ${options})
  # The whole option, not the start of a longer one.
  if(NOT page MATCHES "${option}([^a-z0-9-]|$)")
    list(APPEND missing ${option})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "options of cconv --help missing from cconv.1: ${missing}")
endif()

find_program(MAN man)
if(NOT MAN)
  message(STATUS "SKIPPED rendering: no man")
  return()
endif()
foreach(p cconv.1 LunZAV43.3)
  execute_process(COMMAND ${MAN} --warnings -l ${PAGES}/${p} OUTPUT_VARIABLE text ERROR_VARIABLE warnings
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR warnings OR NOT text)
    message(FATAL_ERROR "${p} does not render cleanly (exit status ${rc}):\n${warnings}")
  endif()
endforeach()
