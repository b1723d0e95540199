# The desktop window's screenshot mode under a virtual X display, checked by
# a small program that reads the PNG.
if(TARGET kelvash)
  find_package(SDL2 REQUIRED)
  find_package(SDL2_image REQUIRED)
  add_executable(screenshot_check ${CMAKE_CURRENT_SOURCE_DIR}/screenshot_check.cpp)
  target_include_directories(screenshot_check PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(screenshot_check PRIVATE SDL2::SDL2 SDL2_image::SDL2_image)
  add_test(NAME program.screenshot
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/screenshot_test.sh $<TARGET_FILE:kelvash>
                   $<TARGET_FILE:screenshot_check> ${CMAKE_CURRENT_BINARY_DIR}/screenshot)
  # The whole program under a sanitizer build: X11, GL and D-Bus keep memory to
  # the end, so only our own parts (sdl_backend_tests) are leak-checked.
  set_tests_properties(program.screenshot PROPERTIES TIMEOUT 60
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
