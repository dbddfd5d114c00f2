# Fails unless every DLL the module imports is one that Windows itself ships, so that the
# plug-in needs no MinGW runtime (libstdc++, libgcc, winpthread) and no zlib, libpng or libjpeg,
# and unless it exports the three VST3 entry points and nothing else.
#   cmake -DOBJDUMP=... -DMODULE=... -P CheckImports.cmake
cmake_policy(SET CMP0057 NEW)
set(system_dlls
    advapi32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi user32
    version wininet winmm ws2_32 wsock32 rpcrt4 uuid dwmapi d2d1 dwrite opengl32 winhttp)

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed: ${result}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
    message(FATAL_ERROR "no imports found in ${MODULE}")
endif()
foreach(line IN LISTS lines)
    string(REGEX REPLACE "DLL Name: ([^ ]+)\\.[dD][lL][lL]" "\\1" name "${line}")
    string(TOLOWER "${name}" name)
    if(NOT name IN_LIST system_dlls)
        list(APPEND foreign ${name})
    endif()
    list(APPEND imports ${name})
endforeach()
if(foreign)
    message(FATAL_ERROR "the module imports DLLs that are not part of Windows: ${foreign}")
endif()
message(STATUS "imports: ${imports}")

# The export table: exactly the three VST3 entry points of a Windows module.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(names "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" entry "${entry}")
    list(APPEND names ${entry})
endforeach()
list(SORT names)
if(NOT names STREQUAL "ExitDll;GetPluginFactory;InitDll")
    message(FATAL_ERROR "the module exports ${names}, not exactly InitDll, ExitDll and GetPluginFactory")
endif()
