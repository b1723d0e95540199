# Loopback HTTP servers in tests (picture downloads) use cpp-httplib.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(test_support PUBLIC PkgConfig::HTTPLIB)
