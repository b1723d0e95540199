# Two devices on one machine: two data folders sharing one local accounts
# folder, driven as a test harness would; the second restores what the first
# played.
if(TARGET kelvash)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME program.online_restore_on_second_device
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/online_drive_test.py $<TARGET_FILE:kelvash>
                     ${KELVASH_CONTENT_DIR} ${CMAKE_CURRENT_BINARY_DIR}/online-drive)
    set_tests_properties(program.online_restore_on_second_device PROPERTIES TIMEOUT 180)
  endif()
endif()
