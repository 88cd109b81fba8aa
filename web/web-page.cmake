# The WebAssembly build (emcmake cmake): the web page, which runs mendex and mendex-make on the
# files a user gives it. Its folder `page` in the build holds everything the page needs: the
# HTML and the page's script from here; mendex-worker.js, the text of the worker the programs
# run in (Emscripten's loader of mendex.wasm and web/worker.js) and of the checksum worker
# (web/checksums.js); mendex.wasm; and
# mendex-wasm.js, the same .wasm as text, which the page loads instead where it is opened
# from disk and the browser lets it read no file beside it.
set(web_dir ${CMAKE_CURRENT_BINARY_DIR}/page)
set(programs_dir ${CMAKE_CURRENT_BINARY_DIR}/programs)
add_executable(mendex-web driver/web_entry.cc)
target_link_libraries(mendex-web PRIVATE mendex_driver)
set(web_exports
  _malloc _free _mendex_bytes_data _mendex_bytes_size
  _mendex_folder_new _mendex_folder_delete _mendex_folder_list _mendex_folder_load
  _mendex_folder_mark_unreadable _mendex_folder_watch _mendex_folder_unread_count
  _mendex_folder_unread
  _mendex_run_new _mendex_run_delete _mendex_run_add_argument _mendex_run_add_answer
  _mendex_run_mendex _mendex_run_make _mendex_run_transcript _mendex_run_piece_count
  _mendex_run_piece_is_error _mendex_run_piece_end _mendex_run_asked _mendex_run_asked_at
  _mendex_run_change_count _mendex_run_change_kind _mendex_run_change_name
  _mendex_run_change_contents _mendex_run_change_over_page_file _mendex_run_change_size
  _mendex_run_change_stretch_count _mendex_run_change_stretches _mendex_run_change_written
  _mendex_folder_bytes)
list(JOIN web_exports "," web_exports)
target_link_options(mendex-web PRIVATE
  --no-entry -sMODULARIZE=1 -sEXPORT_NAME=createMendexPrograms -sENVIRONMENT=worker
  -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB
  "-sEXPORTED_FUNCTIONS=[${web_exports}]")
set_target_properties(mendex-web PROPERTIES OUTPUT_NAME mendex SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${programs_dir})
# The link minifies the script with Emscripten's tools, which need the acorn parser: Debian
# keeps it where its own Node.js looks, but not where another Node.js looks.
set_property(TARGET mendex-web PROPERTY CXX_LINKER_LAUNCHER
             ${CMAKE_COMMAND} -E env "NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}")

find_program(NODE node REQUIRED)  # Emscripten runs on it
add_custom_command(OUTPUT ${web_dir}/mendex.wasm ${web_dir}/mendex-wasm.js
  COMMAND ${CMAKE_COMMAND} -E copy ${programs_dir}/mendex.wasm ${web_dir}/mendex.wasm
  COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/wasm-as-script.js ${programs_dir}/mendex.wasm
          ${web_dir}/mendex-wasm.js
  DEPENDS mendex-web web/wasm-as-script.js VERBATIM)
add_custom_command(OUTPUT ${web_dir}/mendex-worker.js
  COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/worker-as-script.js ${programs_dir}/mendex.js
          ${CMAKE_CURRENT_SOURCE_DIR}/web/worker.js ${CMAKE_CURRENT_SOURCE_DIR}/web/checksums.js
          ${web_dir}/mendex-worker.js
  DEPENDS mendex-web web/worker.js web/checksums.js web/worker-as-script.js VERBATIM)
set(page_files ${web_dir}/mendex.wasm ${web_dir}/mendex-wasm.js ${web_dir}/mendex-worker.js)
foreach(file index.html page.js)
  add_custom_command(OUTPUT ${web_dir}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/${file} ${web_dir}/${file}
    DEPENDS web/${file} VERBATIM)
  list(APPEND page_files ${web_dir}/${file})
endforeach()
add_custom_target(web-page ALL DEPENDS ${page_files})
