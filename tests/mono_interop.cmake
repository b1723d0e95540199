# Save-file interoperability with Mono's BinaryFormatter. The C# peer is
# compiled by a CTest fixture when the tests run; without Mono the tests fail,
# since scripts/bootstrap.sh installs it.
find_program(KELVASH_MCS mcs)
find_program(KELVASH_MONO mono)
set(KELVASH_MONO_INTEROP_EXE ${CMAKE_CURRENT_BINARY_DIR}/mono/save_interop.exe)

add_executable(mono_interop_tests ${CMAKE_CURRENT_SOURCE_DIR}/mono/mono_interop_test.cpp)
target_link_libraries(mono_interop_tests PRIVATE test_support GTest::gtest_main)
target_compile_definitions(mono_interop_tests PRIVATE
  KELVASH_MONO="${KELVASH_MONO}"
  KELVASH_MONO_INTEROP_EXE="${KELVASH_MONO_INTEROP_EXE}")

add_test(NAME MonoInterop.CompilePeer
  COMMAND ${CMAKE_COMMAND} -DMCS=${KELVASH_MCS} -DSRC=${CMAKE_CURRENT_SOURCE_DIR}/mono/save_interop.cs
          -DOUT=${KELVASH_MONO_INTEROP_EXE} -P ${CMAKE_CURRENT_SOURCE_DIR}/mono/compile_peer.cmake)
set_tests_properties(MonoInterop.CompilePeer PROPERTIES FIXTURES_SETUP mono_peer)
gtest_discover_tests(mono_interop_tests DISCOVERY_TIMEOUT 60
  PROPERTIES FIXTURES_REQUIRED mono_peer TIMEOUT 300)
