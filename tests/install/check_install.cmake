# Installs the build into a fresh prefix and uses it as its users would:
#   - the layout of the prefix: the library with its SONAME links, the header,
#     the CMake package, the pkg-config file, cconv, base2/, the manual pages;
#   - the package's target also exists when built with add_subdirectory;
#   - a C program built with find_package and again with pkg-config converts
#     Shift_JIS to UTF-8 through the installed header and library;
#   - the library loaded through a link in another folder still finds base2/;
#     LUNZAV43_CHARSET_DIR overrides it;
#   - the installed cconv converts with no option naming the charset
#     directory, as a user who cannot write that directory, with the caches
#     going to the user's cache folder, and with no cache folder at all.
# Arguments: BUILD, SOURCE, WORK, C_COMPILER, CXX_COMPILER, LIBDIR, BINDIR, INCLUDEDIR,
# DATADIR, MANDIR, VERSION.
cmake_minimum_required(VERSION 3.25)

function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;ERROR;EXPECT" "COMMAND")
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT DEFINED arg_EXPECT)
    set(arg_EXPECT 0)
  endif()
  if(NOT "${rc}" STREQUAL "${arg_EXPECT}")
    message(FATAL_ERROR "exit status ${rc}, expected ${arg_EXPECT}: ${arg_COMMAND}\n${out}\n${err}")
  endif()
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
  if(arg_ERROR)
    set(${arg_ERROR} "${err}" PARENT_SCOPE)
  endif()
endfunction()

# Output of the program equal to the UTF-8 sample.
set(sample ${SOURCE}/data/samples/ja-shift_jis.txt)
set(expected ${SOURCE}/data/samples/ja-utf-8.txt)
function(expect_sample what file)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${file} ${expected} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${what}: the output differs from ${expected}")
  endif()
endfunction()

set(prefix ${WORK}/prefix)
set(charsets ${prefix}/${DATADIR}/LunZAV43/base2)
# A run as a user other than root left the charset directory without write
# permission, so that it could not be removed.
if(IS_DIRECTORY ${charsets})
  file(CHMOD ${charsets} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# The layout.
string(REGEX MATCH "^[0-9]+" major ${VERSION})
set(lib ${prefix}/${LIBDIR})
foreach(f ${lib}/libLunZAV43.so.${VERSION} ${lib}/libLunZAV43.so.${major} ${lib}/libLunZAV43.so
          ${prefix}/${INCLUDEDIR}/LunZAV43.h ${prefix}/${INCLUDEDIR}/LunZAV43Version.h
          ${lib}/cmake/LunZAV43/LunZAV43Config.cmake ${lib}/cmake/LunZAV43/LunZAV43ConfigVersion.cmake
          ${lib}/pkgconfig/LunZAV43.pc ${prefix}/${BINDIR}/cconv
          ${prefix}/${MANDIR}/man1/cconv.1 ${prefix}/${MANDIR}/man3/LunZAV43.3
          ${prefix}/${DATADIR}/LunZAV43/base2/shift_jis.xml)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(link libLunZAV43.so.${major} libLunZAV43.so)
  if(NOT IS_SYMLINK ${lib}/${link})
    message(FATAL_ERROR "${lib}/${link} is no symbolic link")
  endif()
endforeach()
run(COMMAND readelf -d ${lib}/libLunZAV43.so.${VERSION} OUTPUT dynamic)
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libLunZAV43\\.so\\.${major}\\]")
  message(FATAL_ERROR "SONAME is not libLunZAV43.so.${major}:\n${dynamic}")
endif()
file(GLOB caches ${prefix}/${DATADIR}/LunZAV43/base2/*.cmp)
if(caches)
  message(FATAL_ERROR "caches installed: ${caches}")
endif()

# find_package, from CMAKE_PREFIX_PATH.
run(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${WORK}/find_package
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/find_package)
run(COMMAND ${WORK}/find_package/consumer ${sample} OUTPUT out)
file(WRITE ${WORK}/find_package.txt "${out}")
expect_sample("consumer built with find_package" ${WORK}/find_package.txt)
# A 2.x request does not take this 1.x package.
file(WRITE ${WORK}/major/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(Major LANGUAGES C)\nfind_package(LunZAV43 2 REQUIRED)\n")
run(COMMAND ${CMAKE_COMMAND} -S ${WORK}/major -B ${WORK}/major/build -DCMAKE_PREFIX_PATH=${prefix} EXPECT 1)

# Built as a subproject, the library has the same name; its tests stay out.
file(WRITE ${WORK}/subproject/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(Sub LANGUAGES C CXX)
add_subdirectory(${SOURCE} lunzav43)
if(NOT TARGET LunZAV43::LunZAV43 OR TARGET zav_core_tests)
  message(FATAL_ERROR \"no LunZAV43::LunZAV43, or the tests came along\")
endif()
")
run(COMMAND ${CMAKE_COMMAND} -S ${WORK}/subproject -B ${WORK}/subproject/build -DCMAKE_C_COMPILER=${C_COMPILER}
            -DCMAKE_CXX_COMPILER=${CXX_COMPILER})

# pkg-config, from PKG_CONFIG_PATH.
set(ENV{PKG_CONFIG_PATH} ${lib}/pkgconfig)
run(COMMAND pkg-config --modversion LunZAV43 OUTPUT modversion)
string(STRIP "${modversion}" modversion)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config --modversion gives ${modversion}, not ${VERSION}")
endif()
run(COMMAND pkg-config --cflags LunZAV43 OUTPUT cflags)
run(COMMAND pkg-config --libs LunZAV43 OUTPUT libs)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
run(COMMAND ${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic ${cflags}
            ${CMAKE_CURRENT_LIST_DIR}/consumer/consumer.c -o ${WORK}/pkg-config-consumer ${libs})
# Built without a run path, as a program for a system library is: the loader
# is told where the library is, here through a link in a folder of its own.
file(MAKE_DIRECTORY ${WORK}/links)
file(CREATE_LINK ${lib}/libLunZAV43.so.${VERSION} ${WORK}/links/libLunZAV43.so.${major} SYMBOLIC)
set(ENV{LD_LIBRARY_PATH} ${WORK}/links)
run(COMMAND ${WORK}/pkg-config-consumer ${sample} OUTPUT out)
file(WRITE ${WORK}/pkg-config.txt "${out}")
expect_sample("consumer built with pkg-config, library through a link" ${WORK}/pkg-config.txt)
# LUNZAV43_CHARSET_DIR comes before the installed base2/.
set(ENV{LUNZAV43_CHARSET_DIR} ${WORK}/no-such-directory)
run(COMMAND ${WORK}/pkg-config-consumer ${sample} EXPECT 1 ERROR err)
if(NOT err MATCHES "no-such-directory")
  message(FATAL_ERROR "LUNZAV43_CHARSET_DIR was not used: ${err}")
endif()
unset(ENV{LUNZAV43_CHARSET_DIR})
unset(ENV{LD_LIBRARY_PATH})

# The installed cconv, as a user who cannot write the charset directory.
# Root writes anyway, so root runs it as a throwaway user.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_user)
if(uid STREQUAL "0")
  find_program(SETPRIV setpriv)
  if(NOT SETPRIV)
    message(STATUS "SKIPPED the read-only charset directory: running as root without setpriv")
    return()
  endif()
  set(as_user ${SETPRIV} --reuid=64531 --regid=64531 --clear-groups)
endif()
# Every folder the user passes through must be readable by it.
set(home ${WORK}/home)
file(MAKE_DIRECTORY ${home} ${WORK}/nocache)
file(COPY ${sample} DESTINATION ${home})
file(CHMOD ${WORK} ${home} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
     GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
file(CHMOD ${WORK}/nocache PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The consumers above ran as root, which writes caches anywhere.
file(GLOB caches ${charsets}/*.cmp)
file(REMOVE ${caches})
file(CHMOD ${charsets} PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(cconv ${prefix}/${BINDIR}/cconv -f shift_jis -t utf-8 ${home}/ja-shift_jis.txt)
# A writable user cache: filled by the first run; the second reads it, as the
# table files it would otherwise read are made unreadable first.
run(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} --unset=XDG_CACHE_HOME ${as_user} ${cconv} OUTPUT out)
file(WRITE ${WORK}/cconv-first.txt "${out}")
expect_sample("installed cconv, first run" ${WORK}/cconv-first.txt)
file(GLOB user_caches ${home}/.cache/LunZAV43/*.cmp)
if(NOT user_caches)
  message(FATAL_ERROR "no caches in ${home}/.cache/LunZAV43/")
endif()
file(GLOB tables ${charsets}/*.txt)
run(COMMAND chmod 000 ${tables})
run(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} --unset=XDG_CACHE_HOME ${as_user} ${cconv} OUTPUT out)
file(WRITE ${WORK}/cconv-second.txt "${out}")
expect_sample("installed cconv, tables read from the user cache" ${WORK}/cconv-second.txt)
run(COMMAND chmod 444 ${tables})
# A cache folder that cannot be written either: converted all the same, no file left.
run(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CACHE_HOME=${WORK}/nocache ${as_user} ${cconv} OUTPUT out)
file(WRITE ${WORK}/cconv-nocache.txt "${out}")
expect_sample("installed cconv, no writable cache folder" ${WORK}/cconv-nocache.txt)
file(GLOB_RECURSE left ${charsets}/* ${WORK}/nocache/*)
list(FILTER left INCLUDE REGEX "(\\.cmp|~[^/]*)$")
if(left)
  message(FATAL_ERROR "files written where writes fail: ${left}")
endif()
