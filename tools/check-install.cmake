# Installs the build in BUILD_DIR into the prefix PREFIX, as `cmake --install` does for a user,
# and checks that the program and its manual page are where they belong.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed bin/mendex bin/mendex-make share/man/man1/mendex.1.gz
                  share/man/man1/mendex-make.1.gz share/doc/mendex/copyright
                  share/doc/mendex/changelog.Debian.gz)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/mendex" --version OUTPUT_VARIABLE version
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^mendex 1.1\nCopyright")
  message(FATAL_ERROR "the installed mendex says: ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed and found: mendex and mendex-make, and their manual pages")
