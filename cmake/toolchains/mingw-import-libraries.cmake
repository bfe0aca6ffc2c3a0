# Windows cross build: every DLL's import library (.dll.a) goes to the DLL's own folder.
# CMake otherwise puts all import libraries into the one archive folder (lib/), where two
# DLLs of the same name built into different folders (stand-in programmer libraries of the
# tests) would claim the same file. Loaded by the windows preset through
# CMAKE_PROJECT_TOP_LEVEL_INCLUDES; runs once the whole project has been read.
function(haldrix_place_import_libraries dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      get_target_property(runtime ${target} RUNTIME_OUTPUT_DIRECTORY)
      if(runtime)
        set_target_properties(${target} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${runtime})
      endif()
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    haldrix_place_import_libraries(${child})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL haldrix_place_import_libraries ${CMAKE_SOURCE_DIR})
