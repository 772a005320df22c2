# The installed tree on its own: cconv converts and lists the charsets from
# where it was installed, run from another folder, with no build tree helper.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
set(cconv ${WORK}/prefix/bin/cconv)
execute_process(COMMAND ${cconv} -l WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nwindows31j CP932 ")
  message(FATAL_ERROR "installed cconv -l exited with ${rc}: ${out}${err}")
endif()
execute_process(COMMAND ${cconv} -l -v WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "euc-jp +destEUC-JP +constEUC-JP")
  message(FATAL_ERROR "installed cconv -l -v exited with ${rc}: ${out}${err}")
endif()
execute_process(COMMAND ${cconv} -o ${WORK}/out.txt ${SAMPLES}/ja-shift_jis.txt WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out.txt ${SAMPLES}/ja-utf-8.txt RESULT_VARIABLE differs)
if(NOT rc EQUAL 0 OR differs)
  message(FATAL_ERROR "installed cconv did not convert the sample (${rc}): ${err}")
endif()
