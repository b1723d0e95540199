# The game's modules include one another one way only: a cycle among them
# fails the build's tests, naming the includes that close it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME game.module_graph_has_no_cycle
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/module_graph.py ${PROJECT_SOURCE_DIR}/src/kelvash)
add_test(NAME game.module_graph_check_finds_cycles
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/module_graph.py --self-test)
