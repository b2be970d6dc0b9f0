# Libraries of the simulator, the runner and the tests, all from Debian. The load module has none.
find_package(Threads REQUIRED)

# CLI11 and toml++ are used header-only. They get a folder of their own, so that a cross build sees
# none of the build machine's other headers.
set(header_only ${PROJECT_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only})
foreach(header CLI/CLI.hpp toml++/toml.h)
    get_filename_component(folder ${header} DIRECTORY)
    find_path(GANGNAND_${folder}_DIR ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(CREATE_LINK ${GANGNAND_${folder}_DIR}/${folder} ${header_only}/${folder} SYMBOLIC)
endforeach()
add_library(gangnand_header_only INTERFACE)
target_include_directories(gangnand_header_only SYSTEM INTERFACE ${header_only})

if(CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF)
    set(BUILD_GMOCK OFF CACHE BOOL "")
    add_subdirectory(/usr/src/googletest googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
