# The Windows build's libraries. Debian's JUCE takes zlib, libpng and libjpeg from the system
# instead of its own copies: here the static MinGW ones (zlib from Debian's MinGW package,
# libpng and libjpeg built by tools/windows.sh), so the module needs no DLL of theirs.

find_library(SV_PNG_LIBRARY NAMES libpng16.a REQUIRED)
find_library(SV_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
find_library(SV_ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_path(SV_IMAGE_INCLUDE_DIR NAMES png.h jpegint.h REQUIRED)

target_include_directories(juce_graphics INTERFACE ${SV_IMAGE_INCLUDE_DIR})
target_link_libraries(juce_graphics INTERFACE ${SV_PNG_LIBRARY} ${SV_JPEG_LIBRARY} ${SV_ZLIB_LIBRARY})
target_link_libraries(juce_core INTERFACE ${SV_ZLIB_LIBRARY})
