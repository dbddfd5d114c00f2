#pragma once

#include "ui/Layout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace sv::layout
{
/** The whole editor in design units: the panel image on top, the bottom bar below it. */
inline constexpr float editorDesignWidth = 3495.0f;
inline constexpr float editorDesignHeight = 1530.0f;
inline constexpr float panelDesignHeight = 1380.0f;

/** Window limits in pixels; the height follows the width at the fixed aspect ratio. */
inline constexpr int minEditorWidth = 874;
inline constexpr int maxEditorWidth = 2097;
inline constexpr int minEditorHeight = 382;
inline constexpr int maxEditorHeight = 918;

/** Width over height, formed in single precision (2.2843137). */
inline constexpr float editorAspectRatio = editorDesignWidth / editorDesignHeight;

/** The stored width as the editor opens with it: clamped to 874..2097. */
int restoredEditorWidth (int storedWidth);
/** The editor's height at a width: the width over the aspect ratio in single precision, rounded. */
int editorHeightFor (int width);

/** A program's button and light: centres and images. */
struct ProgramArt
{
    float buttonX, buttonY;
    float lightX, lightY;
    Image buttonOut, buttonIn;
    Image lightOn, lightOff;
};

inline constexpr float programButtonSize = 125.0f;
inline constexpr float programLightSize = 50.0f;

inline constexpr std::array<ProgramArt, 5> programArt{{
    {445.0f, 586.0f, 563.0f, 586.0f, Image::sOut, Image::sIn, Image::redLedOn, Image::redLedOff},
    {445.0f, 738.0f, 563.0f, 738.0f, Image::mOut, Image::mIn, Image::redLedOn, Image::redLedOff},
    {445.0f, 889.0f, 563.0f, 889.0f, Image::lOut, Image::lIn, Image::redLedOn, Image::redLedOff},
    {445.0f, 1041.0f, 563.0f, 1041.0f, Image::eOut, Image::eIn, Image::redLedOn, Image::redLedOff},
    {445.0f, 1193.0f, 563.0f, 1193.0f, Image::nOut, Image::nIn, Image::yellowLedOn, Image::yellowLedOff},
}};

/** A lever's slot: centre and size in design units, in lever order. */
struct JoySlot
{
    float centreX, centreY, width, height;
};

inline constexpr std::array<JoySlot, 6> joySlots{{{897.0f, 1167.0f, 193.0f, 193.0f},
                                                  {1198.0f, 1167.0f, 193.0f, 193.0f},
                                                  {1431.0f, 1167.0f, 193.0f, 193.0f},
                                                  {1722.0f, 1167.0f, 193.0f, 193.0f},
                                                  {2004.0f, 1167.0f, 193.0f, 193.0f},
                                                  {2280.0f, 1167.0f, 193.0f, 193.0f}}};

/** Fixed places of the editor's own widgets, in design units. */
inline const juce::Rectangle<float> programDisplayRect{273.0f, 160.0f, 434.0f, 151.0f};
inline const juce::Rectangle<float> lowpassDisplayRect{755.0f, 160.0f, 285.0f, 151.0f};
inline const juce::Rectangle<float> reflectionsDisplayRect{1087.0f, 160.0f, 461.0f, 151.0f};
inline const juce::Rectangle<float> decayDisplayRect{1588.0f, 160.0f, 828.0f, 151.0f};
inline const juce::Rectangle<float> levelMeterRect{53.5f, 417.5f, 192.0f, 846.2f};
inline const juce::Rectangle<float> linkImageArea{3109.0f, 64.5f, 71.5f, 31.8f};
inline const juce::Rectangle<float> calButtonRect{1172.0f, 1415.0f, 220.0f, 80.0f};

/** Fader centre lines and the design y of their travel's top (value 1) and bottom (value 0). */
struct FaderPlace
{
    float x, top, bottom;
};

inline constexpr FaderPlace mixFaderPlace{2684.0f, 545.0f, 1185.0f};
inline constexpr FaderPlace inputFaderPlace{2996.0f, 218.0f, 1238.0f};
inline constexpr FaderPlace outputFaderPlace{3307.0f, 218.0f, 1238.0f};

/** The bottom bar's right half: y, height and the widths that do not depend on the version text. */
inline constexpr float barY = 1415.0f;
inline constexpr float barHeight = 80.0f;
inline constexpr float barRight = 3475.0f;
inline constexpr float barGap = 12.0f;
inline constexpr float helpGap = 40.0f;
inline constexpr float helpWidth = 90.0f;
inline constexpr float transformerWidth = 180.0f;
inline constexpr float sixteenBitWidth = 210.0f;
inline constexpr float trueStereoWidth = 300.0f;
inline constexpr float duckerWidth = 200.0f;
inline constexpr float widthKnobWidth = 140.0f;
inline constexpr float widthKnobY = 1390.0f;
inline constexpr float widthKnobHeight = 130.0f;
inline constexpr float titleWidth = 300.0f;
/** The right end of CAL, the left limit of the title's span. */
inline constexpr float titleSpanLeft = 1392.0f;

/** The x of each bottom-bar widget that the version text's width places. */
struct BottomBarPlaces
{
    float versionX, versionWidth;
    float help, transformer, sixteenBit, trueStereo, ducker, widthKnob, title;
};

/** The places for a version text measured `textWidth` design units wide. */
BottomBarPlaces bottomBarPlaces (float textWidth);

/** The width of a version text set on one line in the label font of cap height 30. */
float versionTextWidth (const juce::String& text);
} // namespace sv::layout
