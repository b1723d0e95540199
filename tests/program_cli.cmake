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
  # Three levels, the whole first pack and two replays: about 20 s in a plain
  # build, 100-140 s under ThreadSanitizer.
  set_tests_properties(program.autoplay PROPERTIES TIMEOUT 300)
  add_test(NAME program.data_folder_lock
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/data_folder_lock_test.sh $<TARGET_FILE:kelvash>
                   ${CMAKE_CURRENT_BINARY_DIR}/data-folder-lock)
  set_tests_properties(program.data_folder_lock PROPERTIES TIMEOUT 60)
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
# Every bundled pack played to its end, one test per locale, with LANG set
# as a player's desktop would.
if(TARGET kelvash)
  file(GLOB KELVASH_BUNDLED_SOURCES CONFIGURE_DEPENDS ${KELVASH_CONTENT_DIR}/levels/*.json)
  foreach(source ${KELVASH_BUNDLED_SOURCES})
    get_filename_component(locale ${source} NAME_WE)
    add_test(NAME program.autoplay_all.${locale}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/autoplay_all_test.sh $<TARGET_FILE:kelvash> ${KELVASH_CONTENT_DIR}
                     ${CMAKE_CURRENT_BINARY_DIR}/autoplay-all-${locale} ${locale})
    set_tests_properties(program.autoplay_all.${locale} PROPERTIES TIMEOUT 300)
  endforeach()
  # The pack commands as an author runs them: the bundled packs check clean,
  # a source that cannot be laid out fails and writes nothing.
  add_test(NAME program.pack_check_bundled
           COMMAND bash -c "for p in \"$1\"/Assets/Data/Levels/*.asset; do \"$0\" pack check \"$p\" || exit 1; done"
                   $<TARGET_FILE:kelvash> ${KELVASH_CONTENT_DIR})
  add_test(NAME program.pack_build_refuses
           COMMAND bash -c "printf '%s' '{\"locale\": \"en\", \"levels\": [{\"image\": \"farm.svg\", \"words\": [{\"word\": \"CAT\", \"hint\": \"h\"}, {\"word\": \"DOG\", \"hint\": \"h\"}]}]}' >\"$1/refused.json\"; rm -f \"$1/refused.asset\"; \
out=$(\"$0\" pack build \"$1/refused.json\" \"$1/refused.asset\" 2>&1); rc=$?; echo \"$out\"; \
[ $rc -eq 1 ] && [ ! -e \"$1/refused.asset\" ] && printf '%s' \"$out\" | grep -q 'level 1: cannot lay out \"CAT\", \"DOG\"'"
                   $<TARGET_FILE:kelvash> ${CMAKE_CURRENT_BINARY_DIR})
endif()
