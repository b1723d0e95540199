# The program's command line, run as a player or a support person would.
if(TARGET kelvash)
  add_test(NAME program.version COMMAND $<TARGET_FILE:kelvash> --version)
  set_tests_properties(program.version PROPERTIES PASS_REGULAR_EXPRESSION "^kelvash ${KELVASH_VERSION_TEXT}")
  add_test(NAME program.help COMMAND $<TARGET_FILE:kelvash> --help)
  set_tests_properties(program.help PROPERTIES PASS_REGULAR_EXPRESSION "--data-dir.*--content-dir.*--dev.*--headless")
  add_test(NAME program.headless_frames
           COMMAND $<TARGET_FILE:kelvash> --headless --frames 30 --data-dir ${CMAKE_CURRENT_BINARY_DIR}/headless-data)
  add_test(NAME program.unknown_option COMMAND $<TARGET_FILE:kelvash> --no-such-flag)
  set_tests_properties(program.unknown_option PROPERTIES WILL_FAIL TRUE)
  add_test(NAME program.save_dump_missing_file COMMAND $<TARGET_FILE:kelvash> save dump ${CMAKE_CURRENT_BINARY_DIR}/no-such.bin)
  set_tests_properties(program.save_dump_missing_file PROPERTIES WILL_FAIL TRUE)
  # No display: one line on standard error and a plain non-zero exit, no hang, no crash.
  add_test(NAME program.no_display
           COMMAND bash -c "out=$(env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" --data-dir \"$1\" 2>&1 >/dev/null); rc=$?; \
echo \"$out\"; [ $rc -ne 0 ] && [ $rc -lt 128 ] && [ $(printf '%s\\n' \"$out\" | wc -l) -eq 1 ]"
                   $<TARGET_FILE:kelvash> ${CMAKE_CURRENT_BINARY_DIR}/nodisplay-data)
  set_tests_properties(program.no_display PROPERTIES TIMEOUT 20)
endif()
if(TARGET kelvash)
  add_test(NAME program.autoplay
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/autoplay_test.sh $<TARGET_FILE:kelvash> ${KELVASH_CONTENT_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/autoplay)
  set_tests_properties(program.autoplay PROPERTIES TIMEOUT 120)
  add_test(NAME program.autoplay_needs_headless COMMAND $<TARGET_FILE:kelvash> --autoplay 1)
  set_tests_properties(program.autoplay_needs_headless PROPERTIES WILL_FAIL TRUE)
endif()
if(TARGET kelvash)
  add_test(NAME program.option_errors
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_errors_test.sh $<TARGET_FILE:kelvash>
                   ${CMAKE_CURRENT_BINARY_DIR}/cli-errors)
endif()
if(TARGET kelvash)
  add_test(NAME program.help_lists_subcommands COMMAND $<TARGET_FILE:kelvash> --help)
  set_tests_properties(program.help_lists_subcommands PROPERTIES
                       PASS_REGULAR_EXPRESSION "Subcommands:.*save  +[A-Z][^\n]*\n.*report  +Write a bug report")
endif()
