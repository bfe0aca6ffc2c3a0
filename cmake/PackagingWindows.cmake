# The Windows packages: cpack makes haldrix-windows-x64.zip (haldrix-windows-x86.zip from the
# 32-bit build) with haldrix.exe (when built), haldrix-cli.exe, the simulated FT9DebugLib-simulated.dll,
# a short read-me, the third-party notice and the licence texts, in one folder, and the
# installer haldrix-windows-x64-setup.exe (x86) of the same files by NSIS (makensis, Debian's
# nsis; packaging/windows/NSIS.template.in says what it installs) when makensis is found. Included by the top-level CMakeLists.txt for Windows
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
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt DESTINATION .
        COMPONENT ${haldrix_package_component})

# The licence texts the notice names: Debian's texts of the same libraries (the packages of
# scripts/deps/windows.txt and of the host's Qt), PostgreSQL's from the libpq prefix.
set(haldrix_licenses
    "Qt-LGPL-3.txt=/usr/share/common-licenses/LGPL-3"
    "GPL-3.txt=/usr/share/common-licenses/GPL-3"
    "FreeType.txt=/usr/share/doc/libfreetype6/copyright"
    "HarfBuzz.txt=/usr/share/doc/libharfbuzz0b/copyright"
    "PCRE2.txt=/usr/share/doc/libpcre2-16-0/copyright"
    "libpng.txt=/usr/share/doc/libpng16-16/copyright"
    "zlib.txt=/usr/share/doc/libz-mingw-w64/copyright"
    "mingw-w64.txt=/usr/share/doc/mingw-w64-common/copyright"
    "GCC-runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright"
    "Boost.txt=/usr/share/doc/libboost1.74-dev/copyright"
    "CLI11.txt=/usr/share/doc/libcli11-dev/copyright"
    "nlohmann-json.txt=/usr/share/doc/nlohmann-json3-dev/copyright")
if(HALDRIX_LIBPQ_WINDOWS_PREFIX)
  list(APPEND haldrix_licenses "PostgreSQL-COPYRIGHT.txt=${HALDRIX_LIBPQ_WINDOWS_PREFIX}/COPYRIGHT")
endif()
foreach(entry IN LISTS haldrix_licenses)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 source)
  if(NOT EXISTS "${source}")
    # The cross build on Debian has them all (scripts/deps/windows.txt); a build on Windows
    # itself has no Debian texts and packs without them, saying so.
    if(CMAKE_CROSSCOMPILING)
      message(FATAL_ERROR "the licence text ${source} (for licenses/${name} of the Windows package) is missing; "
                          "run scripts/install-deps.sh")
    endif()
    message(WARNING "the licence text ${source} is missing: the package lacks licenses/${name}")
    continue()
  endif()
  install(FILES "${source}" DESTINATION licenses RENAME ${name} COMPONENT ${haldrix_package_component})
endforeach()

set(CPACK_GENERATOR ZIP)
find_program(HALDRIX_MAKENSIS makensis)
if(HALDRIX_MAKENSIS)
  list(APPEND CPACK_GENERATOR NSIS)
  set(CPACK_NSIS_EXECUTABLE ${HALDRIX_MAKENSIS})
endif()
set(CPACK_PACKAGE_NAME Haldrix)
set(CPACK_PACKAGE_VENDOR Tarvosyn)
set(CPACK_PACKAGE_FILE_NAME haldrix-windows-${haldrix_windows_arch})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${haldrix_package_component})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The installer: this project's own template (packaging/windows/NSIS.template.in), one
# monolithic install of the package's component (cmake/WindowsInstallerConfig.cmake.in).
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(HALDRIX_NSIS_TARGET amd64-unicode)
  set(HALDRIX_NSIS_WORD_SIZE 64-bit)
else()
  set(HALDRIX_NSIS_TARGET x86-unicode)
  set(HALDRIX_NSIS_WORD_SIZE 32-bit)
endif()
set(HALDRIX_NSIS_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/haldrix.ico)
configure_file(${PROJECT_SOURCE_DIR}/cmake/WindowsInstallerConfig.cmake.in
               ${CMAKE_BINARY_DIR}/WindowsInstallerConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/WindowsInstallerConfig.cmake)
include(CPack)
