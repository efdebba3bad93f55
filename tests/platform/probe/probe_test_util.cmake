# The probe tests' helpers (ELF reader, firmware paths, connected session), which the
# benchmarks use as well: included by the tests and, when they are not built, by bench/.
include(${CMAKE_CURRENT_LIST_DIR}/../../support/test_support.cmake)
add_library(probe_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/probe_test_util.cpp)
target_link_libraries(probe_test_util PUBLIC probe test_tool GTest::gtest)
target_compile_definitions(probe_test_util PUBLIC
  TAVIO_FIRMWARE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/firmware/sim")
tavio_warnings(probe_test_util)
