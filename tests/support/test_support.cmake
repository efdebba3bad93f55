# Test support shared by every test folder (and by the benchmarks, which include this file
# when the tests are not built): outside tools and time limits (test_tool) and the application object
# (test_app, which needs the widgets library).
if(NOT TARGET test_tool)
  add_library(test_tool STATIC ${CMAKE_CURRENT_LIST_DIR}/test_tool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_deadline.cpp)
  target_include_directories(test_tool PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_tool PUBLIC GTest::gtest Qt6::Core)
  tavio_warnings(test_tool)

  add_library(test_app STATIC ${CMAKE_CURRENT_LIST_DIR}/test_app.cpp)
  target_include_directories(test_app PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_app PUBLIC test_tool GTest::gtest Qt6::Widgets)
  tavio_warnings(test_app)
endif()

# The answerer of modal dialogs (message boxes, input, file and colour dialogs) and the
# screenshot helpers.
if(NOT TARGET test_prompt)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  add_library(test_prompt STATIC
    ${CMAKE_CURRENT_LIST_DIR}/test_prompt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_prompt.h
    ${CMAKE_CURRENT_LIST_DIR}/test_screenshot.cpp
  )
  set_target_properties(test_prompt PROPERTIES AUTOMOC ON)
  target_include_directories(test_prompt PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_prompt PUBLIC Qt6::Widgets Qt6::Test)
  tavio_warnings(test_prompt)
endif()
