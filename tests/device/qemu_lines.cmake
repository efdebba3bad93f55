# The source steps' reference, gdb-multiarch on QEMU, which the step benchmark uses as well:
# included by the device tests and, when they are not built, by bench/.
add_library(device_qemu_lines STATIC ${CMAKE_CURRENT_LIST_DIR}/qemu_lines.cpp)
target_link_libraries(device_qemu_lines PUBLIC core Qt6::Core)
target_compile_definitions(device_qemu_lines PRIVATE
  QEMU_REFERENCE_SCRIPT="${PROJECT_SOURCE_DIR}/tests/platform/probe/qemu_reference.py")
tavio_warnings(device_qemu_lines)

# The comparison of source-step stops with gdb's, with its table of deliberate differences.
add_library(device_step_diff STATIC ${CMAKE_CURRENT_LIST_DIR}/step_diff.cpp)
target_link_libraries(device_step_diff PUBLIC device_qemu_lines probe_test_util GTest::gtest)
target_include_directories(device_step_diff PUBLIC ${PROJECT_SOURCE_DIR})
tavio_warnings(device_step_diff)
