# The automation driver, run as a test harness would: commands in, JSON lines out.
if(TARGET kelvash)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME program.drive_level_one
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/drive_test.py $<TARGET_FILE:kelvash>
                     ${KELVASH_CONTENT_DIR} ${CMAKE_CURRENT_BINARY_DIR}/drive-data)
    set_tests_properties(program.drive_level_one PROPERTIES TIMEOUT 120)
    add_test(NAME program.drive_level_by_keyboard
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/drive_keyboard_test.py $<TARGET_FILE:kelvash>
                     ${KELVASH_CONTENT_DIR} ${CMAKE_CURRENT_BINARY_DIR}/drive-keyboard-data)
    set_tests_properties(program.drive_level_by_keyboard PROPERTIES TIMEOUT 120)
    add_test(NAME program.drive_shop_rewards_settings
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/drive_shop_test.py $<TARGET_FILE:kelvash>
                     ${CMAKE_CURRENT_BINARY_DIR}/drive-shop-data)
    set_tests_properties(program.drive_shop_rewards_settings PROPERTIES TIMEOUT 120 ENVIRONMENT "TZ=Europe/Paris")
    add_test(NAME program.drive_same_seed_same_answers
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/drive_seed_test.py $<TARGET_FILE:kelvash>
                     ${KELVASH_CONTENT_DIR} ${CMAKE_CURRENT_BINARY_DIR}/drive-seed)
    set_tests_properties(program.drive_same_seed_same_answers PROPERTIES TIMEOUT 300)
    add_test(NAME program.drive_first_french_level
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/drive_fr_test.py $<TARGET_FILE:kelvash>
                     ${KELVASH_CONTENT_DIR} ${CMAKE_CURRENT_BINARY_DIR}/drive-fr-data)
    set_tests_properties(program.drive_first_french_level PROPERTIES TIMEOUT 120)
  endif()
  add_test(NAME program.drive_needs_headless COMMAND $<TARGET_FILE:kelvash> --drive)
  set_tests_properties(program.drive_needs_headless PROPERTIES WILL_FAIL TRUE)
  add_test(NAME program.drive_end_of_input
           COMMAND bash -c "printf 'scene\\nnonsense\\n' | \"$0\" --headless --drive --data-dir \"$1\" 2>/dev/null"
                   $<TARGET_FILE:kelvash> ${CMAKE_CURRENT_BINARY_DIR}/drive-eof-data)
  set_tests_properties(program.drive_end_of_input PROPERTIES
    PASS_REGULAR_EXPRESSION "^\\{\"ok\":true,\"scene\":\"MainMenu\"\\}\n\\{\"ok\":false,\"error\":\"unknown command 'nonsense'\"\\}\n$")
endif()

# The layout check: every screen and panel at four window sizes in every
# language, one driver session per size and language (tests/layout_check_test.py).
if(TARGET kelvash AND Python3_Interpreter_FOUND)
  foreach(size 720x1280 480x800 1080x1920 1280x720)
    foreach(locale en fr de es it pt ru ar no da nl jp tr se)
      add_test(NAME layout.${size}.${locale}
               COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/layout_check_test.py $<TARGET_FILE:kelvash>
                       ${KELVASH_CONTENT_DIR} ${CMAKE_CURRENT_BINARY_DIR}/layout/${size}-${locale} ${size} ${locale})
      set_tests_properties(layout.${size}.${locale} PROPERTIES TIMEOUT 300 LABELS layout)
    endforeach()
  endforeach()
endif()
