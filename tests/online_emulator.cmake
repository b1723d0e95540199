# The sign-in client against the backend's authentication emulator. Not a
# CTest test: `make test-online` (scripts/test_online.sh) starts the emulator,
# runs this program and stops the emulator.
file(GLOB ONLINE_EMULATOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/online_emulator/*.cpp)
add_executable(online_emulator_tests ${ONLINE_EMULATOR_SOURCES})
target_link_libraries(online_emulator_tests PRIVATE test_support GTest::gtest_main)
