# The program's authoring of the core services (needs the program's library).
if(TARGET kelvash_app)
  add_executable(core_services_tests ${CMAKE_CURRENT_SOURCE_DIR}/app/core_services_test.cpp)
  target_link_libraries(core_services_tests PRIVATE kelvash_app test_support GTest::gtest_main)
  gtest_discover_tests(core_services_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
