# gangnand.elf: one relocatable file for the programmer's OS loader.
target_compile_options(gangnand_options INTERFACE -Wstack-usage=2048)

string(TIMESTAMP build_date "%B %d %Y %H:%M:%S" UTC)
string(SHA256 digest "gangnand ${build_date}")
string(SUBSTRING ${digest} 0 44 signature)
string(TOUPPER ${signature} signature)

add_library(gangnand_target OBJECT alg/lm_blocks.cpp platform/target/Controller.cpp platform/target/Os.cpp)
target_link_libraries(gangnand_target PRIVATE gangnand_options)
set_source_files_properties(alg/lm_blocks.cpp PROPERTIES
    COMPILE_DEFINITIONS "GANGNAND_BUILD_DATE=\"${build_date}\";GANGNAND_SIGNATURE=\"${signature}\"")

set(script ${PROJECT_SOURCE_DIR}/platform/target/module.ld)
set(objects $<TARGET_OBJECTS:gangnand_target> $<TARGET_OBJECTS:gangnand_module>)
add_custom_command(OUTPUT gangnand.elf
    COMMAND ${CMAKE_LINKER} -r --force-group-allocation -T ${script} -o gangnand.elf ${objects}
    DEPENDS gangnand_target gangnand_module ${script} ${objects}
    COMMENT "Linking the load module gangnand.elf"
    COMMAND_EXPAND_LISTS)
add_custom_target(module ALL DEPENDS gangnand.elf)

enable_testing()
add_test(NAME module COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/module/check_module.py
    ${PROJECT_BINARY_DIR}/gangnand.elf ${PROJECT_SOURCE_DIR})
