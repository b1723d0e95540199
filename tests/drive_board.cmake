# A fast player's board moves through the automation driver.
if(TARGET kelvash)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME program.drive_quick_board_moves
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/drive_board_test.py $<TARGET_FILE:kelvash>
                     ${KELVASH_CONTENT_DIR} ${CMAKE_CURRENT_BINARY_DIR}/drive-board-data)
    set_tests_properties(program.drive_quick_board_moves PROPERTIES TIMEOUT 120)
  endif()
endif()
