# Cross-builds the 64-bit Windows plug-in with Debian's MinGW-w64 (posix threads).
# Everything is linked statically, so the module imports only Windows system DLLs.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DSV_WINDOWS_DEPS=<prefix holding the static libpng and libjpeg>
# (tools/windows.sh does all of this.)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SV_MINGW_TRIPLE}-windres)

# Libraries and headers come only from the MinGW tree and the static libraries built for it;
# programs (juceaide, wine) come from the build machine.
set(SV_WINDOWS_DEPS "" CACHE PATH "Prefix of the static MinGW libpng and libjpeg")
set(CMAKE_FIND_ROOT_PATH /usr/${SV_MINGW_TRIPLE} ${SV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's JUCE package: its CMake config and its Linux juceaide serve the cross build as they are.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake config folder")

foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

# Wine runs headless (no display) in a prefix of its own inside the build folder; tools/windows.sh
# starts it with the same settings before the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEARCH=win64 WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= wine)
