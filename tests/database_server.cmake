# The cloud save against an independent realtime-database server. Not a CTest
# test: `make test-online` (scripts/test_online.sh) starts the server, runs
# this program and stops the server. It plays the program's online flow, so
# it needs the program's library.
if(TARGET kelvash_app)
  file(GLOB DATABASE_SERVER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/database_server/*.cpp)
  add_executable(database_server_tests ${DATABASE_SERVER_SOURCES})
  target_link_libraries(database_server_tests PRIVATE kelvash_app test_support GTest::gtest_main)
endif()
