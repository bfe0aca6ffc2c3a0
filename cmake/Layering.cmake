# Keeps the layers honest: a source file may include a project header only from its own
# folder or from the folder of a library its target links (directly or through other
# libraries), the folders form no loop (one layer per folder: no folder includes or
# links one that includes or links it back, tests subfolders aside), and no folder includes
# or links one on a higher floor of cmake/layer_order.txt. At configure time every
# target's link closure and every direct link between folders is written to
# ${CMAKE_BINARY_DIR}/layering.txt and checked at once by cmake/CheckLayering.cmake, so a
# wrong-way include (say image/ including ui/), a folder loop or a link up the floors (say
# records/ linking device/) stops the configure; the
# same check runs again as the test "layering" after every build.

# The folder (first path element under the project root) that holds a target's sources.
function(_haldrix_target_folder target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(${out} "${top}" PARENT_SCOPE)
endfunction()

# Every project target reachable through the link libraries of ${target}.
function(_haldrix_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    _haldrix_direct_links(${t} libs)
    foreach(lib IN LISTS libs)
      if(NOT lib IN_LIST seen)
        list(APPEND seen ${lib})
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_haldrix_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _haldrix_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project libraries that ${target} links directly.
function(_haldrix_direct_links target out)
  set(direct)
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      if(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          list(APPEND direct ${lib})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES direct)
  set(${out} ${direct} PARENT_SCOPE)
endfunction()

# Writes one line per checked file: "<file>|<allowed folder>,<allowed folder>...".
# Sources are checked against their own target's closure; headers against the closures of
# the libraries defined in the same source folder (or of every target there when it holds
# no library, as a tests folder). A target outside a tests subfolder that links a library
# of another folder adds "link <target> <library>|<its folder>,<the library's folder>".
function(haldrix_check_layering)
  _haldrix_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines)
  set(dirs)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _haldrix_target_folder(${t} own)
    get_target_property(srcdir ${t} SOURCE_DIR)
    file(RELATIVE_PATH reldir ${PROJECT_SOURCE_DIR} ${srcdir})
    if(own AND NOT reldir MATCHES "^[^/]+/tests(/|$)")
      _haldrix_direct_links(${t} direct)
      foreach(lib IN LISTS direct)
        _haldrix_target_folder(${lib} f)
        if(f AND NOT f STREQUAL own)
          list(APPEND lines "link ${t} ${lib}|${own},${f}")
        endif()
      endforeach()
    endif()
    _haldrix_link_closure(${t} closure)
    set(allowed ${own} testsupport)
    foreach(lib IN LISTS closure)
      _haldrix_target_folder(${lib} f)
      list(APPEND allowed ${f})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    get_target_property(sources ${t} SOURCES)
    foreach(src IN LISTS sources)
      if(src MATCHES "\\.(c|cpp)$")
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${srcdir} NORMALIZE OUTPUT_VARIABLE abs)
        if(abs MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT abs MATCHES "/autogen/|_autogen/")
          list(JOIN allowed "," text)
          list(APPEND lines "${abs}|${text}")
        endif()
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${srcdir}" key)
    if(type MATCHES "LIBRARY")
      list(APPEND lib_allowed_${key} ${allowed})
      set(lib_allowed_${key} ${lib_allowed_${key}})
    endif()
    list(APPEND any_allowed_${key} ${allowed})
    list(APPEND dirs ${srcdir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir IN LISTS dirs)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(DEFINED lib_allowed_${key})
      set(allowed ${lib_allowed_${key}})
    else()
      set(allowed ${any_allowed_${key}})
    endif()
    list(REMOVE_DUPLICATES allowed)
    file(GLOB headers ${dir}/*.h)
    foreach(h IN LISTS headers)
      list(JOIN allowed "," text)
      list(APPEND lines "${h}|${text}")
    endforeach()
  endforeach()
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/layering.txt "${text}\n")
  # The floors: editing them configures again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                               ${PROJECT_SOURCE_DIR}/cmake/layer_order.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -DLAYERING=${CMAKE_BINARY_DIR}/layering.txt
                          -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "A source includes a header of a library it does not link, the folders "
                        "include or link each other in a loop, or a folder uses a higher floor "
                        "of cmake/layer_order.txt or is on none (see above).")
  endif()
  if(HALDRIX_BUILD_TESTS)
    add_test(NAME layering
             COMMAND ${CMAKE_COMMAND} -DLAYERING=${CMAKE_BINARY_DIR}/layering.txt
                     -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(layering PROPERTIES LABELS unit)
    # The check itself must catch a wrong-way include: a fixture with one.
    add_test(NAME layering_catches_wrong_way_include
             COMMAND ${CMAKE_COMMAND} -DLAYERING=${PROJECT_SOURCE_DIR}/cmake/tests/layering_fixture.txt
                     -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/layering_fixture -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(layering_catches_wrong_way_include PROPERTIES LABELS unit WILL_FAIL TRUE)
    # And a folder loop: app/ includes ui/, whose library links app/'s back.
    add_test(NAME layering_catches_folder_loop
             COMMAND ${CMAKE_COMMAND} -DLAYERING=${PROJECT_SOURCE_DIR}/cmake/tests/layering_loop_fixture.txt
                     -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/layering_loop_fixture -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(layering_catches_folder_loop PROPERTIES LABELS unit
                         PASS_REGULAR_EXPRESSION "folder loop: app -> ui -> app")
    # The same folders without the loop: a test of ui/ that includes app/ is no edge.
    add_test(NAME layering_lets_tests_use_higher_folders
             COMMAND ${CMAKE_COMMAND} -DLAYERING=${PROJECT_SOURCE_DIR}/cmake/tests/layering_tests_fixture.txt
                     -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/layering_loop_fixture -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(layering_lets_tests_use_higher_folders PROPERTIES LABELS unit)
    # A link against the floors that makes no loop: records/ (floor 2) links device/ (floor 3).
    add_test(NAME layering_catches_link_to_higher_floor
             COMMAND ${CMAKE_COMMAND} -DLAYERING=${PROJECT_SOURCE_DIR}/cmake/tests/layering_order_fixture.txt
                     -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/layering_order_fixture -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(layering_catches_link_to_higher_floor PROPERTIES LABELS unit
                         PASS_REGULAR_EXPRESSION "records \\(floor 2\\) uses device \\(floor 3\\), a higher floor: haldrix_records \\(records/\\) links haldrix_device")
    # And a folder with code that is on no floor.
    add_test(NAME layering_catches_folder_without_floor
             COMMAND ${CMAKE_COMMAND} -DLAYERING=${PROJECT_SOURCE_DIR}/cmake/tests/layering_unplaced_fixture.txt
                     -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/layering_order_fixture -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(layering_catches_folder_without_floor PROPERTIES LABELS unit
                         PASS_REGULAR_EXPRESSION "gadgets/ is on no floor of")
  endif()
endfunction()
