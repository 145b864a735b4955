# Included by the tests: a one-minute fuzz run of the table reader, when
# clang-14 is there to build it.
find_program(TK_CLANGXX14 clang++-14)
if(TK_CLANGXX14)
  add_test(NAME fuzz_table_reader_bounded
           COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run_bounded.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/fuzz-build 60)
  set_tests_properties(fuzz_table_reader_bounded PROPERTIES TIMEOUT 600)
endif()
