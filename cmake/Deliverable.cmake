# gangnand.elf: one relocatable file for the programmer's OS loader.
target_compile_options(gangnand_options INTERFACE -Wstack-usage=2048)

# The build date and signature, taken anew whenever the module's code has been compiled again.
set(stamp ${PROJECT_BINARY_DIR}/generated/alg/BuildStamp.h)
add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/BuildStamp.cmake
    DEPENDS gangnand_module gangnand_check_codes ${GANGNAND_MODULE_OBJECTS} ${PROJECT_SOURCE_DIR}/cmake/BuildStamp.cmake
    COMMENT "Stamping the load module with the build date"
    COMMAND_EXPAND_LISTS)

add_library(gangnand_target OBJECT alg/lm_blocks.cpp platform/target/Controller.cpp platform/target/Os.cpp
    ${stamp})
target_link_libraries(gangnand_target PRIVATE gangnand_options)
# The bus runs of page data are the module's hot loops, built for speed (benchmarks/target_paths.py
# builds them the same way).
set_source_files_properties(platform/target/Controller.cpp TARGET_DIRECTORY gangnand_target
    PROPERTIES COMPILE_OPTIONS -O2)
target_include_directories(gangnand_target PRIVATE ${PROJECT_BINARY_DIR}/generated)

set(script ${PROJECT_SOURCE_DIR}/platform/target/module.ld)
set(objects $<TARGET_OBJECTS:gangnand_target> ${GANGNAND_MODULE_OBJECTS})
add_custom_command(OUTPUT gangnand.elf
    COMMAND ${CMAKE_LINKER} -r --force-group-allocation -T ${script} -o gangnand.elf ${objects}
    DEPENDS gangnand_target gangnand_module gangnand_check_codes ${script} ${objects}
    COMMENT "Linking the load module gangnand.elf"
    COMMAND_EXPAND_LISTS)
add_custom_target(module ALL DEPENDS gangnand.elf)

enable_testing()
add_test(NAME module COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/module/check_module.py
    ${PROJECT_BINARY_DIR}/gangnand.elf ${PROJECT_SOURCE_DIR})
