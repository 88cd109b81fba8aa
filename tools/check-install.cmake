# Installs the build in BUILD_DIR into the prefix PREFIX, as `cmake --install` does for a user,
# and checks that the prefix holds the programs and their manual pages, where they belong, and
# nothing else: the Linux layout, or, with WINDOWS set, the one of the Windows zip (run through
# EMULATOR). On Linux the files that only the Debian package holds are installed apart, by
# their component, and checked to be those and no more.

# Installs `component` (all but the Debian files when empty) into PREFIX, from scratch, and
# fails unless PREFIX then holds exactly the files `expected`.
function(install_and_expect component expected)
  file(REMOVE_RECURSE "${PREFIX}")
  set(arguments --install "${BUILD_DIR}" --prefix "${PREFIX}")
  if(component)
    list(APPEND arguments --component ${component})
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" ${arguments} RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake ${arguments} failed: ${status}")
  endif()
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
  list(SORT installed)
  list(SORT expected)
  if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "cmake ${arguments} installs: ${installed}\nnot: ${expected}")
  endif()
endfunction()

set(windows_files "mendex.exe;mendex-make.exe;README.txt;LICENSE.txt;mendex.txt;mendex-make.txt;\
example/LINKFIX.PAT;example/KLINK.EXE")
if(WINDOWS)
  install_and_expect("" "${windows_files}")
  set(program "${PREFIX}/mendex.exe")
else()
  install_and_expect(debian "share/doc/mendex/copyright;share/doc/mendex/changelog.Debian.gz;\
share/doc/mendex/examples/LINKFIX.PAT;share/doc/mendex/examples/KLINK.EXE;\
share/lintian/overrides/mendex")
  install_and_expect("" "bin/mendex;bin/mendex-make;share/man/man1/mendex.1.gz;\
share/man/man1/mendex-make.1.gz")
  set(program "${PREFIX}/bin/mendex")
endif()
if(WINDOWS)
  # The text files in Windows's line ends: every LF after a CR.
  foreach(text README.txt LICENSE.txt mendex.txt mendex-make.txt)
    # In hex, a byte a pair of digits and a blank, so that a match is always whole bytes (the
    # text itself is read by CMake without its CRs).
    file(READ "${PREFIX}/${text}" bytes HEX)
    string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
    string(REGEX MATCHALL "0a " line_ends "${bytes}")
    string(REGEX MATCHALL "0d 0a " crlf_ends "${bytes}")
    list(LENGTH line_ends lines)
    list(LENGTH crlf_ends crlf_lines)
    if(lines EQUAL 0 OR NOT lines EQUAL crlf_lines)
      message(FATAL_ERROR "${text} has a line end without CR")
    endif()
  endforeach()
  # What a Windows user reads first is written for Windows: the README of the sources, with its
  # build steps and manual pages, stays out; the manuals have their Windows part in place of
  # what only Linux has.
  if(EXISTS "${PREFIX}/README.md" OR EXISTS "${PREFIX}/LICENSE")
    message(FATAL_ERROR "the README or licence of the sources is in the zip")
  endif()
  set(windows_words
      "README.txt|mendex 1.1 for Windows|Windows 7|%ERRORLEVEL%|double-click mendex.exe|\
SmartScreen|Extract All|xcopy /y /i example"
      "mendex.txt|\nWINDOWS\r?\n|Press[ \r\n]+Enter[ \r\n]+to[ \r\n]+close[ \r\n]+this[ \r\n]+window|(Windows error 32)|\
0xC000013A|dropped[ \r\n]+onto[ \r\n]+mendex.exe"
      "mendex-make.txt|\nWINDOWS\r?\n|C:.KORVEX>")
  set(linux_words "openat2|locale|SIGTERM|ulimit|Text file busy|\n *\\$ |man -l|/dev/|\
setuid|setgid|not root|mode 0600|sticky|/tmp|terminal|man mendex")
  foreach(row ${windows_words})
    string(REPLACE "|" ";" row "${row}")
    list(POP_FRONT row text)
    file(READ "${PREFIX}/${text}" content)
    foreach(words ${row})
      if(NOT content MATCHES "${words}")
        message(FATAL_ERROR "${text} lacks: ${words}")
      endif()
    endforeach()
    if(content MATCHES "(${linux_words})")
      message(FATAL_ERROR "${text} speaks of Linux: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
if(WINDOWS)
  # The zip as a user gets it holds the same files at its top, with no folder around them: the
  # folder that Explorer's "Extract All" makes is the one whose paths the README.txt gives.
  if(NOT CMAKE_CPACK_COMMAND)
    get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
    set(CMAKE_CPACK_COMMAND "${cmake_bin}/cpack")
  endif()
  set(zip_dir "${PREFIX}-zip")
  file(REMOVE_RECURSE "${zip_dir}")
  execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake"
                          -B "${zip_dir}" RESULT_VARIABLE status OUTPUT_QUIET)
  file(GLOB zips "${zip_dir}/*.zip")
  if(NOT status EQUAL 0 OR NOT zips MATCHES "/mendex-1.1-windows-x86_64.zip$")
    message(FATAL_ERROR "cpack made no zip (${status}): ${zips}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${zips}" OUTPUT_VARIABLE entries)
  string(REGEX REPLACE "\n$" "" entries "${entries}")
  string(REPLACE "\n" ";" entries "${entries}")
  list(FILTER entries EXCLUDE REGEX "/$")  # the folders themselves
  list(SORT entries)
  set(expected ${windows_files})
  list(SORT expected)
  if(NOT entries STREQUAL expected)
    message(FATAL_ERROR "the zip holds: ${entries}\nnot: ${expected}")
  endif()
  file(REMOVE_RECURSE "${zip_dir}")
endif()
execute_process(COMMAND ${EMULATOR} "${program}" --version OUTPUT_VARIABLE version
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^mendex 1.1\r?\nCopyright")
  message(FATAL_ERROR "the installed mendex says: ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed and found: mendex and mendex-make and their manual pages, and nothing else")
