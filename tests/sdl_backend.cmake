# The desktop backend's parts that need no display: text runs and fonts, texts
# laid out in their boxes, the text cache, drawing into a software surface, and
# sound on SDL's dummy device.
if(TARGET kelvash_app)
  file(GLOB SDL_BACKEND_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sdl_backend/*.cpp)
  add_executable(sdl_backend_tests ${SDL_BACKEND_TEST_SOURCES})
  target_link_libraries(sdl_backend_tests PRIVATE kelvash_app test_support GTest::gtest_main)
  # The sound tests read the mixer's channels themselves.
  find_package(SDL2_mixer REQUIRED)
  target_link_libraries(sdl_backend_tests PRIVATE SDL2_mixer::SDL2_mixer)
  gtest_discover_tests(sdl_backend_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan_suppressions.txt")
endif()
