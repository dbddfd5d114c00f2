# Renders one case through the Linux and the Windows test host (under the emulator) and fails
# unless the two 32-bit float WAV files are identical.
#   cmake -DLINUX_HOST=... -DWINDOWS_HOST=... -DEMULATOR=... -DDIR=... -DINPUT=... -DNAME=...
#         -DSETTINGS="id=value ..." -P CompareRender.cmake
separate_arguments(settings UNIX_COMMAND "${SETTINGS}")
set(linux ${NAME}-linux.wav)
set(windows ${NAME}-windows.wav)
file(REMOVE ${DIR}/${linux} ${DIR}/${windows})

execute_process(COMMAND ${LINUX_HOST} render ${INPUT} ${linux} ${settings} tail=1 bits=32
                WORKING_DIRECTORY ${DIR} RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "the Linux render failed: ${result}")
endif()
execute_process(COMMAND ${EMULATOR} ${WINDOWS_HOST} render ${INPUT} ${windows} ${settings} tail=1 bits=32
                WORKING_DIRECTORY ${DIR} RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "the Windows render failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${linux} ${windows}
                WORKING_DIRECTORY ${DIR} RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "${DIR}/${windows} differs from ${DIR}/${linux}")
endif()
message(STATUS "${NAME}: identical (${SETTINGS})")
