# The graphical layers' tests read the same GoogleTest, Qt and standard headers in every source;
# they are compiled once, into one precompiled header all of them reuse. A precompiled header is
# valid only under the same options and the same macros it was made with, so it is offered to
# test objects whose options are the header's own and whose libraries define the Qt widgets
# macros; Qt Test's headers stay out, since they read a macro each folder sets to its own path.

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

# ccache caches a source that reads a precompiled header only when told that the header's macros
# are its own and that no such source depends on the time of its compilation (no test does).
function(_tavio_pch_cacheable target)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${launcher}")
  endif()
endfunction()

# Run once every target exists (after batching, which adds options of its own to each target).
function(tavio_test_precompiled_headers)
  get_target_property(pch_options test_pch COMPILE_OPTIONS)
  _tavio_pch_cacheable(test_pch)
  tavio_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    if(NOT type STREQUAL "OBJECT_LIBRARY" OR target STREQUAL "test_pch"
       OR NOT (dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)" OR target MATCHES "^tavio_test_objects_"))
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options STREQUAL pch_options)
      continue()
    endif()
    tavio_linked_targets(${target} linked)
    if("Qt6::Widgets" IN_LIST linked)
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM test_pch)
      _tavio_pch_cacheable(${target})
    endif()
  endforeach()
endfunction()
