# One end-to-end run of cconv.exe under Wine: the Shift_JIS sample, its
# encoding detected, converted to UTF-8 into a file through -o.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RUNNER} ${CCONV} -o ${WORK}/out.txt ${SAMPLES}/ja-shift_jis.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cconv.exe exited with ${rc}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out.txt ${SAMPLES}/ja-utf-8.txt
                RESULT_VARIABLE differs)
if(differs)
  file(READ ${WORK}/out.txt got HEX)
  message(FATAL_ERROR "cconv.exe wrote something else than ja-utf-8.txt: ${got}")
endif()
file(GLOB left ${WORK}/.*)
if(left)
  message(FATAL_ERROR "temporary files left behind: ${left}")
endif()
# The listing runs inside cconv.exe itself.
execute_process(COMMAND ${RUNNER} ${CCONV} -l RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "windows31j CP932 ")
  message(FATAL_ERROR "cconv.exe -l exited with ${rc}: ${out}${err}")
endif()
