# The program's own pieces (authoring, analytics sink, scenes) need the
# program's library, so they get their own test program.
if(TARGET kelvash_app)
  file(GLOB APP_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp)
  add_executable(app_tests ${APP_TEST_SOURCES})
  target_link_libraries(app_tests PRIVATE kelvash_app test_support GTest::gtest_main)
  gtest_discover_tests(app_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
