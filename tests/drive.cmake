# The automation driver, run as a test harness would: commands in, JSON lines
# out. Each script starts the program through tests/drive_session.py.
if(TARGET kelvash)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    # A driver script: the program is its first argument, ARGN the rest.
    function(kelvash_drive_test name script timeout)
      add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/${script} $<TARGET_FILE:kelvash>
                                    ${ARGN})
      set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
    endfunction()
    set(out ${CMAKE_CURRENT_BINARY_DIR})
    kelvash_drive_test(program.drive_level_one drive_test.py 120 ${KELVASH_CONTENT_DIR} ${out}/drive-data)
    kelvash_drive_test(program.drive_level_by_keyboard drive_keyboard_test.py 120 ${KELVASH_CONTENT_DIR}
                       ${out}/drive-keyboard-data)
    kelvash_drive_test(program.drive_shop_rewards_settings drive_shop_test.py 120 ${out}/drive-shop-data)
    set_tests_properties(program.drive_shop_rewards_settings PROPERTIES ENVIRONMENT "TZ=Europe/Paris")
    kelvash_drive_test(program.drive_same_seed_same_answers drive_seed_test.py 300 ${KELVASH_CONTENT_DIR}
                       ${out}/drive-seed)
    kelvash_drive_test(program.drive_first_french_level drive_fr_test.py 120 ${KELVASH_CONTENT_DIR}
                       ${out}/drive-fr-data)
    # The play scene named on the command line, opened before the pack is read.
    kelvash_drive_test(program.drive_scene_game_first drive_first_scene_test.py 120 ${KELVASH_CONTENT_DIR}
                       ${out}/drive-first-scene)
    # A fast player's board moves.
    kelvash_drive_test(program.drive_quick_board_moves drive_board_test.py 120 ${KELVASH_CONTENT_DIR}
                       ${out}/drive-board-data)
    # Two devices on one machine: two data folders sharing one local accounts
    # folder; the second restores what the first played.
    kelvash_drive_test(program.online_restore_on_second_device online_drive_test.py 180 ${KELVASH_CONTENT_DIR}
                       ${out}/online-drive)
    # The layout check: every screen and panel at four window sizes in every
    # language, one driver session per size and language.
    foreach(size 720x1280 480x800 1080x1920 1280x720)
      foreach(locale en fr de es it pt ru ar no da nl jp tr se)
        kelvash_drive_test(layout.${size}.${locale} layout_check_test.py 300 ${KELVASH_CONTENT_DIR}
                           ${out}/layout/${size}-${locale} ${size} ${locale})
        set_tests_properties(layout.${size}.${locale} PROPERTIES LABELS layout)
      endforeach()
    endforeach()
  endif()
  add_test(NAME program.drive_needs_headless COMMAND $<TARGET_FILE:kelvash> --drive)
  set_tests_properties(program.drive_needs_headless PROPERTIES WILL_FAIL TRUE)
  add_test(NAME program.drive_end_of_input
           COMMAND bash -c "printf 'scene\\nnonsense\\n' | \"$0\" --headless --drive --data-dir \"$1\" 2>/dev/null"
                   $<TARGET_FILE:kelvash> ${CMAKE_CURRENT_BINARY_DIR}/drive-eof-data)
  set_tests_properties(program.drive_end_of_input PROPERTIES
    PASS_REGULAR_EXPRESSION "^\\{\"ok\":true,\"scene\":\"MainMenu\"\\}\n\\{\"ok\":false,\"error\":\"unknown command 'nonsense'\"\\}\n$")
endif()
