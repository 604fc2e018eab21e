# Fails unless the program PROGRAM imports only DLLs that come with Windows,
# as objdump (OBJDUMP) lists them: no C++ runtime, libgcc, threads or stack
# protector DLL that a user would have to find.
#   cmake -DOBJDUMP=... -DPROGRAM=... -P imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
    message(FATAL_ERROR "objdump lists no imports of ${PROGRAM}")
endif()
foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(dll MATCHES "^(kernel32|advapi32|user32|ntdll|msvcrt|ucrtbase|api-ms-win-.*)\\.dll$")
        message(STATUS "imports ${dll}: part of Windows")
    else()
        message(FATAL_ERROR "imports ${dll}, which does not come with Windows")
    endif()
endforeach()
