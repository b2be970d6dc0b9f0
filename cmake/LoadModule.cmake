# The load module's code, the same for the programmer and the simulator. It is an object library:
# nothing refers to a scheme, so the linker would drop every one of them from an archive.
include(bbm/schemes.cmake)
list(TRANSFORM GANGNAND_SCHEMES PREPEND ${PROJECT_SOURCE_DIR}/bbm/)

file(GLOB framework CONFIGURE_DEPENDS platform/*.cpp alg/*.cpp)
list(FILTER framework EXCLUDE REGEX "/lm_blocks\\.cpp$")
file(GLOB_RECURSE shared CONFIGURE_DEPENDS bbm/*.cpp)

list(REMOVE_ITEM shared ${GANGNAND_SCHEMES})
foreach(source ${shared})
    if(source MATCHES "/BBMgr_[^/]*$")
        message(FATAL_ERROR "${source} is not listed in bbm/schemes.cmake")
    endif()
endforeach()

add_library(gangnand_module OBJECT ${framework} ${shared} ${GANGNAND_SCHEMES})
target_link_libraries(gangnand_module PUBLIC gangnand_options)
