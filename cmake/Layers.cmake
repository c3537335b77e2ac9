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

# The layers' ranks, from the bottom up, by folder. A library may link libraries of its own
# folder and of lower ranks only: a link to its own rank or above is refused when the project
# is configured, because such a link is how a cycle between layers comes back (the include
# views then follow the link and see upward too). Programs and test programs link libraries
# but nothing links them, so they are not ranked. A new folder with a library gets its rank
# here, or the configure stops.
set(QUILLMERE_LAYER_RANKS
    text=0 platform=0
    converter=1 common=1
    forms=2 mail=2 msgwriter=2 adapters/files=2
    printlist=3 engine=3 pdffolder=3 adapters/pdf=3 adapters/mime=3
    app=4 batch=4
    testing=5 adapters/linux=5
    adapters/qt=6
    adapters/web=7
    adapters/batch=8
    programs=9
    tests=10)

# The rank of the folder `folder` (relative to the project root; a subfolder of a ranked
# folder has its rank) in `out`, or "" when it has none.
function(quillmere_rank_of out folder)
  set(best "")
  set(best_length -1)
  foreach(entry IN LISTS QUILLMERE_LAYER_RANKS)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 name)
    list(GET pair 1 rank)
    string(LENGTH "${name}" length)
    if((folder STREQUAL name OR folder MATCHES "^${name}/") AND length GREATER best_length)
      set(best ${rank})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(quillmere_collect_targets out directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    quillmere_collect_targets(more ${subdirectory})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Checks every library's link line against the ranks; called once all folders are added.
function(quillmere_check_layer_links)
  quillmere_collect_targets(targets ${PROJECT_SOURCE_DIR})
  set(refused "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|OBJECT|MODULE|INTERFACE)_LIBRARY$")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    if(folder STREQUAL "")
      continue()  # the build's own settings (warnings), which every layer uses
    endif()
    quillmere_rank_of(rank "${folder}")
    if(rank STREQUAL "")
      message(FATAL_ERROR "Library ${target} is in ${folder}, which has no rank: give the folder "
                          "its place in QUILLMERE_LAYER_RANKS (cmake/Layers.cmake).")
    endif()
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    set(links "")
    if(interface_links)
      list(APPEND links ${interface_links})
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct_links ${target} LINK_LIBRARIES)
      if(direct_links)
        list(APPEND links ${direct_links})
      endif()
    endif()
    list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
      if(NOT TARGET ${link})
        continue()  # a system library, or one of a package (Qt, CUPS, GoogleTest)
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(link_dir ${link} SOURCE_DIR)
      file(RELATIVE_PATH link_folder ${PROJECT_SOURCE_DIR} ${link_dir})
      if(link_folder STREQUAL folder OR link_folder STREQUAL "")
        continue()
      endif()
      quillmere_rank_of(link_rank "${link_folder}")
      if(link_rank STREQUAL "" OR NOT link_rank LESS rank)
        string(APPEND refused "\n  ${target} (${folder}, rank ${rank}) links ${link} "
                              "(${link_folder}, rank ${link_rank})")
      endif()
    endforeach()
  endforeach()
  if(refused)
    message(FATAL_ERROR "A library may link only the layers below it (cmake/Layers.cmake):"
                        "${refused}")
  endif()
endfunction()

# The application's logic and the folders below it: plain C++ on the standard library, the seam
# included. tests/layering/check_layers.sh holds them to the include rules the views cannot see
# (standard library headers only, less file streams and the file system; nothing of the layers
# above); every library waits for that check, so a build with an offending include fails.
set(QUILLMERE_CORE_FOLDERS text platform converter common forms printlist engine pdffolder app
                           batch mail msgwriter)

function(quillmere_check_includes)
  set(patterns "")
  foreach(folder IN LISTS QUILLMERE_CORE_FOLDERS)
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
         ${PROJECT_SOURCE_DIR}/${folder}/*.in)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  set(script ${PROJECT_SOURCE_DIR}/tests/layering/check_layers.sh)
  set(stamp ${CMAKE_BINARY_DIR}/include_rules.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${script} ${PROJECT_SOURCE_DIR} ${QUILLMERE_CORE_FOLDERS}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${sources}
    COMMENT "Checking the includes of the application's logic"
    VERBATIM)
  add_custom_target(quillmere_include_rules DEPENDS ${stamp})
  quillmere_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT|MODULE)_LIBRARY$")
      add_dependencies(${target} quillmere_include_rules)
    endif()
  endforeach()
endfunction()
