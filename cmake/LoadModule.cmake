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

# The check codes, apart: on the controller's core they are the hot code, built for speed, and their
# cost there is counted on these very objects (benchmarks/target).
file(GLOB check_codes CONFIGURE_DEPENDS bbm/ecc/*.cpp)
list(REMOVE_ITEM shared ${check_codes})
add_library(gangnand_check_codes OBJECT ${check_codes})
target_link_libraries(gangnand_check_codes PUBLIC gangnand_options)
if(GANGNAND_MODULE)
    # Section anchors would make every table lookup an add and a load with an offset.
    target_compile_options(gangnand_check_codes PRIVATE -O2 -fno-section-anchors)
endif()

add_library(gangnand_module OBJECT ${framework} ${shared} ${GANGNAND_SCHEMES})
target_link_libraries(gangnand_module PUBLIC gangnand_options)
# The page loops and what they call for every page are the module's other hot code, built for speed as
# well; benchmarks/target_page_work.py counts them so built.
set(page_loops alg/stdnand_program.cpp alg/stdnand_verify.cpp alg/stdnand_access.cpp alg/stdnand_image.cpp
    alg/NANDAPI.cpp alg/NANDAPI_statemachine.cpp bbm/BadBlockMgr.cpp)
if(GANGNAND_MODULE)
    set_source_files_properties(${page_loops} TARGET_DIRECTORY gangnand_module PROPERTIES COMPILE_OPTIONS -O2)
endif()
set(GANGNAND_MODULE_OBJECTS $<TARGET_OBJECTS:gangnand_module> $<TARGET_OBJECTS:gangnand_check_codes>)
