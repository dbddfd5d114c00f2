/*
 * Holds the fixed tables of the panel: which images exist, their file names and sizes, and where
 * the level lights sit. The Image value is the shared index that ties the image tables together,
 * so the enumerators, imageFileNames and imageSizes must keep the same order. Everything is
 * constexpr data without behaviour.
 */
#pragma once

#include <array>

namespace sv::layout
{
/** The panel images; the value indexes imageFileNames. */
enum class Image : int
{
    // Values run on from 0, so an entry inserted in the middle shifts those after it, and both
    // tables need a row at the same place.
    main = 0,
    sOut,
    sIn,
    redLedOn,
    redLedOff,
    mOut,
    mIn,
    lOut,
    lIn,
    eOut,
    eIn,
    nOut,
    nIn,
    yellowLedOn,
    yellowLedOff,
    powerOutOff,
    powerOutIn,
    powerInOff,
    powerInOn,
    joyMid,
    joyUp,
    joyDown,
    knob,
    redFader,
    whiteFader,
    linked,
    unlinked
};

// Must equal the number of enumerators. Too many table entries fail to compile, but too few leave
// a null file name, which the strcmp in findResource cannot take.
inline constexpr int imageCount = 27;

/** File names of the embedded images, matched exactly (mixed case included). */
inline constexpr std::array<const char*, imageCount> imageFileNames{
    "main.png",          "S Out.png",        "S In.png",         "red led on.png",    "red led off.png",
    "M Out.png",         "M In.png",         "L Out.png",        "L In.png",          "E Out.png",
    "E In.png",          "N Out.png",        "N In.png",         "yellow led on.png", "Yellow led off.png",
    "Power Out Off.png", "Power Out In.png", "Power In Off.png", "Power In On.png",   "joy-mid.png",
    "joy-up.png",        "joy-down.png",     "Knob.png",         "red fader.png",     "White Fader.png",
    "linked.png",        "unlinked.png"};

/** Native pixel size of each image, which is also its design size. */
struct ImageSize
{
    int width;
    int height;
};

inline constexpr std::array<ImageSize, imageCount> imageSizes{
    {{3495, 1380}, {125, 125}, {125, 125}, {50, 50},   {50, 50},   {125, 125}, {125, 125}, {125, 125}, {125, 125},
     {125, 125},   {125, 125}, {125, 125}, {125, 125}, {50, 50},   {50, 50},   {188, 188}, {188, 188}, {188, 188},
     {188, 188},   {193, 193}, {193, 193}, {193, 193}, {153, 153}, {100, 211}, {99, 211},  {72, 32},   {72, 32}}};

/** A level light: centre and size in design units. */
struct LightRect
{
    float centreX;
    float centreY;
    float width;
    float height;
};

// The centres are 105.2 units apart going down, which leaves gaps of 30.2 between lights 75 high.
inline constexpr LightRect levelOvl{149.5f, 525.0f, 52.0f, 75.0f};
inline constexpr LightRect levelP3{149.5f, 630.2f, 52.0f, 75.0f};
inline constexpr LightRect level0{149.5f, 735.4f, 52.0f, 75.0f};
inline constexpr LightRect levelM3{149.5f, 840.6f, 52.0f, 75.0f};
inline constexpr LightRect levelM6{149.5f, 945.8f, 52.0f, 75.0f};
inline constexpr LightRect levelM9{149.5f, 1051.0f, 52.0f, 75.0f};
inline constexpr LightRect levelM12{149.5f, 1156.2f, 52.0f, 75.0f};
} // namespace sv::layout
