# The program's authoring of the sound service and its analytics sink; these
# need the program's library, so they get their own test program.
if(TARGET kelvash_app)
  add_executable(app_services_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/app/audio_authoring_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/app/analytics_setup_test.cpp)
  target_link_libraries(app_services_tests PRIVATE kelvash_app test_support GTest::gtest_main)
  gtest_discover_tests(app_services_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
