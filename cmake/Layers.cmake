# The layers and what each may include. Every target gets an include folder of its own (a
# "view") that holds links to exactly the source folders its layer may use, and nothing else:
# an include of a higher layer, or of a sibling, fails to compile. Views are PUBLIC, so a
# target also sees what the layers below it see, which are always lower layers still.
#
#   quillmere_layer(TARGET SEES folder...)
#
# Folder names are source folders relative to the project root ("adapters/linux").
function(quillmere_layer target)
  cmake_parse_arguments(ARG "" "" "SEES" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/views/${target})
  foreach(folder IN LISTS ARG_SEES)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "quillmere_layer(${target}): no folder ${folder}")
    endif()
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${view}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
    target_link_libraries(${target} PRIVATE quillmere_warnings)
  endif()
endfunction()

# A test program of a layer: its sources, what it links, discovered by ctest: one ctest entry
# per case, so a case that skips (GTEST_SKIP) is reported as skipped. WHOLE makes the program
# one ctest, for programs whose tests share something costly to start (one process); one entry
# cannot say that part of it did not run, so a case of such a program that skips fails it.
#   quillmere_test(NAME SOURCES a.cpp... LINKS lib... [SEES folder...] [WHOLE] [PROPERTIES ...])
function(quillmere_test name)
  cmake_parse_arguments(ARG "WHOLE" "" "SOURCES;LINKS;SEES;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  quillmere_layer(${name} SEES ${ARG_SEES})
  target_compile_definitions(${name} PRIVATE QUILLMERE_CORPUS_DIR="${QUILLMERE_CORPUS_DIR}")
  if(ARG_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    if(ARG_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
    endif()
  elseif(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# The sources of a folder: every .cpp but the tests and benchmarks.
function(quillmere_sources out folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_bench)\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
function(quillmere_tests out folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*_test.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
