# The install as a player gets it: from a moved prefix, and as a Debian package.
if(TARGET kelvash)
  add_test(NAME install.moved_prefix
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/install)
  add_test(NAME install.debian_package
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${PROJECT_BINARY_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/package)
  set_tests_properties(install.moved_prefix install.debian_package PROPERTIES TIMEOUT 300)
endif()
