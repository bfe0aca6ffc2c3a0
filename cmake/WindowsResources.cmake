# Windows resources: haldrix.exe, haldrix-cli.exe and the simulated FT9DebugLib-simulated.dll
# carry version information from the project's version; the two programs also the icon
# (packaging/windows/haldrix.ico, the Linux package's PNGs put together by
# `icotool -c haldrix-16.png haldrix-32.png haldrix-48.png -r haldrix-256.png`) and the
# manifest (packaging/windows/haldrix.manifest.in: UTF-8 code page, long paths, DPI awareness,
# common controls 6). Every other program of the build (the test programs) gets the manifest
# alone, so that the tests run under the code page the programs have. Included by
# cmake/PackagingWindows.cmake once every target exists.
enable_language(RC)

string(REPLACE "." ";" haldrix_rc_parts "${PROJECT_VERSION}.0.0.0")
list(SUBLIST haldrix_rc_parts 0 4 haldrix_rc_parts)
list(JOIN haldrix_rc_parts "," HALDRIX_RC_VERSION_COMMAS)
list(JOIN haldrix_rc_parts "." HALDRIX_RC_VERSION_DOTS)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(HALDRIX_RC_ARCH amd64)
else()
  set(HALDRIX_RC_ARCH x86)
endif()
set(haldrix_rc_dir ${CMAKE_BINARY_DIR}/windows-resources)

# haldrix_windows_resources(TARGET NAME FILE DESCRIPTION WITH_PROGRAM_PARTS)
function(haldrix_windows_resources target name file description program)
  set(HALDRIX_RC_NAME ${name})
  set(HALDRIX_RC_FILE ${file})
  set(HALDRIX_RC_DESCRIPTION ${description})
  set(HALDRIX_RC_EXTRA "")
  set(HALDRIX_RC_FILETYPE VFT_DLL)
  if(program)
    set(HALDRIX_RC_FILETYPE VFT_APP)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/haldrix.manifest.in ${haldrix_rc_dir}/${name}.manifest @ONLY)
    set(HALDRIX_RC_EXTRA "1 ICON \"${PROJECT_SOURCE_DIR}/packaging/windows/haldrix.ico\"\n1 24 \"${haldrix_rc_dir}/${name}.manifest\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${haldrix_rc_dir}/${name}.rc @ONLY)
  target_sources(${target} PRIVATE ${haldrix_rc_dir}/${name}.rc)
  if(program AND MSVC)
    target_link_options(${target} PRIVATE /MANIFEST:NO) # the manifest is ours, not the linker's
  endif()
endfunction()

if(TARGET haldrix)
  haldrix_windows_resources(haldrix haldrix haldrix.exe "Haldrix for FT90x, flash programmer" TRUE)
endif()
haldrix_windows_resources(haldrix-cli haldrix-cli haldrix-cli.exe "Haldrix for FT90x, command-line programmer" TRUE)
haldrix_windows_resources(ft9sim FT9DebugLib-simulated FT9DebugLib-simulated.dll
                          "Haldrix for FT90x, simulated FT900 target" FALSE)

# The manifest alone for every other program.
set(HALDRIX_RC_NAME test-program)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/haldrix.manifest.in ${haldrix_rc_dir}/test-program.manifest @ONLY)
file(WRITE ${haldrix_rc_dir}/test-program.rc.in "1 24 \"${haldrix_rc_dir}/test-program.manifest\"\n")
configure_file(${haldrix_rc_dir}/test-program.rc.in ${haldrix_rc_dir}/test-program.rc COPYONLY)
function(haldrix_manifest_for_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^(haldrix|haldrix-cli)$")
      target_sources(${target} PRIVATE ${haldrix_rc_dir}/test-program.rc)
      if(MSVC)
        target_link_options(${target} PRIVATE /MANIFEST:NO)
      endif()
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    haldrix_manifest_for_programs(${child})
  endforeach()
endfunction()
haldrix_manifest_for_programs(${PROJECT_SOURCE_DIR})
