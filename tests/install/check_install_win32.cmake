# The Win32 build installed into a fresh prefix: the DLL with cconv.exe and
# base2/ beside it, the import library and the .def file for linking, and the
# installed cconv.exe converts under Wine with no option naming base2/.
# Arguments: BUILD, SOURCE, WORK, RUNNER, LIBDIR, BINDIR, INCLUDEDIR.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${out}${err}")
endif()
foreach(f ${BINDIR}/LunZAV43.dll ${BINDIR}/cconv.exe ${BINDIR}/base2/shift_jis.xml ${LIBDIR}/libLunZAV43.dll.a
          ${LIBDIR}/LunZAV43.def ${INCLUDEDIR}/LunZAV43.h ${INCLUDEDIR}/LunZAV43Version.h
          ${LIBDIR}/cmake/LunZAV43/LunZAV43Config.cmake ${LIBDIR}/pkgconfig/LunZAV43.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND ${RUNNER} ${prefix}/${BINDIR}/cconv.exe -f shift_jis -t utf-8 -o ${WORK}/out.txt
                        ${SOURCE}/data/samples/ja-shift_jis.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed cconv.exe exited with ${rc}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out.txt ${SOURCE}/data/samples/ja-utf-8.txt
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the installed cconv.exe wrote something else than ja-utf-8.txt")
endif()
