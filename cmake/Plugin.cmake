# The VST3 plug-in. Its shared-code target SOLVANE holds JUCE and all of the
# plug-in's own code; the tests link that same target.

set(SV_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

juce_add_plugin(SOLVANE
    PRODUCT_NAME "SOLVANE"
    COMPANY_NAME "Hollenby"
    BUNDLE_ID "com.hollenby.solvane"
    PLUGIN_MANUFACTURER_CODE Hwnb
    PLUGIN_CODE Slv1
    VERSION 1.0.0
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Reverb
    COPY_PLUGIN_AFTER_BUILD FALSE)

# On ELF platforms the module exports its three entry points and nothing else, not even the
# standard library's template instances, so a host that binds symbols globally cannot mix builds.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(SOLVANE_VST3 PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/vst3-exports.map")
    set_property(TARGET SOLVANE_VST3 APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/vst3-exports.map)
endif()

file(GLOB SV_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/plugin/*.cpp
    ${PROJECT_SOURCE_DIR}/params/*.cpp
    ${PROJECT_SOURCE_DIR}/presets/*.cpp
    ${PROJECT_SOURCE_DIR}/ui/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp)
target_sources(SOLVANE PRIVATE ${SV_PLUGIN_SOURCES})
target_include_directories(SOLVANE PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(SOLVANE PUBLIC ${SV_JUCE_DEFINITIONS})

# The panel images, once they exist, compiled in as binary data.
file(GLOB SV_ASSET_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.png)
if(SV_ASSET_FILES)
    juce_add_binary_data(sv_assets NAMESPACE BinaryData HEADER_NAME BinaryData.h SOURCES ${SV_ASSET_FILES})
    set_target_properties(sv_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(SOLVANE PUBLIC sv_assets)
    target_compile_definitions(SOLVANE PUBLIC SV_HAS_ASSETS=1)
endif()

target_link_libraries(SOLVANE
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_recommended_config_flags
    PUBLIC
        sv_dsp)

# Let the tests and tools that link SOLVANE see JUCE's headers and settings.
target_include_directories(SOLVANE INTERFACE $<TARGET_PROPERTY:SOLVANE,INCLUDE_DIRECTORIES>)
target_compile_definitions(SOLVANE INTERFACE $<TARGET_PROPERTY:SOLVANE,COMPILE_DEFINITIONS>)
