# The Windows package: cpack makes haldrix-windows-x64.zip (haldrix-windows-x86.zip from the
# 32-bit build) with haldrix.exe (when built), haldrix-cli.exe, the simulated FT9DebugLib-simulated.dll
# and a short read-me, in one folder. Included by the top-level CMakeLists.txt for Windows
# builds only; everything installed here belongs to the component HaldrixWindowsPackage, so
# install rules of other components stay out of the archive.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(haldrix_windows_arch x64)
else()
  set(haldrix_windows_arch x86)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)

set(haldrix_package_component HaldrixWindowsPackage)
foreach(target haldrix haldrix-cli ft9sim)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT ${haldrix_package_component}
                              LIBRARY DESTINATION . COMPONENT ${haldrix_package_component}
                              ARCHIVE DESTINATION lib COMPONENT Unpackaged)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows-package-readme.txt DESTINATION . RENAME README.txt
        COMPONENT ${haldrix_package_component})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Haldrix)
set(CPACK_PACKAGE_VENDOR Tarvosyn)
set(CPACK_PACKAGE_FILE_NAME haldrix-windows-${haldrix_windows_arch})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${haldrix_package_component})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
