# Fails unless the programs FIRST and SECOND hold the same machine code: the
# same .text section, byte for byte, as objcopy (OBJCOPY) takes it out.
#   cmake -DOBJCOPY=... -DFIRST=... -DSECOND=... -DWORK=... -P same_code.cmake
foreach(program FIRST SECOND)
    execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.text ${${program}}
                            ${WORK}/${program}.text COMMAND_ERROR_IS_FATAL ANY)
    file(SIZE ${WORK}/${program}.text size_${program})
endforeach()
if(size_FIRST EQUAL 0)
    message(FATAL_ERROR "no code found in ${FIRST}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/FIRST.text ${WORK}/SECOND.text
                RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "${FIRST} has ${size_FIRST} bytes of code and ${SECOND} "
                        "${size_SECOND}, not the same")
endif()
message(STATUS "the same ${size_FIRST} bytes of code")
