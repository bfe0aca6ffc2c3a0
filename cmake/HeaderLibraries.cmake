# The header-only libraries from the system's packages (CLI11 from libcli11-dev, JSON for
# Modern C++ from nlohmann-json3-dev, Boost from libboost-dev for Boost.CRC), as the targets
# haldrix::cli11, haldrix::json and haldrix::boost.
#
# A cross build (mingw-w64) must not search the host's /usr/include, where the host's C
# library headers would shadow its own. So each library's folder is linked into a folder
# of the build that holds nothing else, and that folder is the include path of both builds.
find_path(HALDRIX_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
find_path(HALDRIX_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(HALDRIX_BOOST_INCLUDE_DIR boost/crc.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)

set(haldrix_header_root ${CMAKE_BINARY_DIR}/header-libraries)
foreach(pair "cli11;CLI;${HALDRIX_CLI11_INCLUDE_DIR}" "json;nlohmann;${HALDRIX_JSON_INCLUDE_DIR}"
             "boost;boost;${HALDRIX_BOOST_INCLUDE_DIR}")
  list(GET pair 0 name)
  list(GET pair 1 folder)
  list(GET pair 2 root)
  set(include_dir ${haldrix_header_root}/${name})
  file(MAKE_DIRECTORY ${include_dir})
  if(NOT EXISTS ${include_dir}/${folder})
    file(CREATE_LINK ${root}/${folder} ${include_dir}/${folder} SYMBOLIC)
  endif()
  add_library(haldrix_header_${name} INTERFACE)
  target_include_directories(haldrix_header_${name} SYSTEM INTERFACE ${include_dir})
  add_library(haldrix::${name} ALIAS haldrix_header_${name})
endforeach()
