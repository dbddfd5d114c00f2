# Fails if the engine's code moves 32- or 64-byte vectors to or from the stack with aligned
# instructions. MinGW's GCC does not align the stack beyond 16 bytes on Windows, so such a
# spill of an AVX or AVX-512 register crashes there, on CPUs that take the wide paths.
#   cmake -DOBJDUMP=... -DLIBRARY=... -P CheckStackAlignment.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                COMMAND grep -E "%[yz]mm.*\\(%rsp\\)|\\(%rsp\\).*%[yz]mm"
                OUTPUT_VARIABLE code RESULTS_VARIABLE results)
list(GET results 0 result)
if(result)
    message(FATAL_ERROR "${OBJDUMP} -d ${LIBRARY} failed: ${result}")
endif()
string(REGEX MATCHALL "[^\n]*vmov(aps|apd|dqa|dqa32|dqa64)[ \t]+[^\n]*%[yz]mm[^\n]*\\(%rsp\\)[^\n]*" spills "${code}")
string(REGEX MATCHALL "[^\n]*vmov(aps|apd|dqa|dqa32|dqa64)[ \t]+[^\n]*\\(%rsp\\)[^\n]*%[yz]mm[^\n]*" reloads "${code}")
if(spills OR reloads)
    message(FATAL_ERROR "aligned wide moves on the stack:\n${spills}\n${reloads}")
endif()
