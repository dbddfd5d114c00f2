// Draws the 27 panel images and writes them as palette PNGs.
// Usage: sv_artgen <folder>   (the committed images live in assets/)

#include "Art.h"
#include "PalettePng.h"
#include "ui/Layout.h"

#include <iostream>

namespace
{
using sv::layout::Image;

// Maps an image number to the call that draws it. A value matching no case falls through to a null
// image, whose size of 0 x 0 then fails the size check in main.
juce::Image draw (Image image)
{
    using namespace sv::artgen;
    switch (image)
    {
    case Image::main:
        return drawPanel();
    case Image::sOut:
        return drawProgramButton ("S", false);
    case Image::sIn:
        return drawProgramButton ("S", true);
    // The first argument chooses yellow, so the red lights pass false; the second says whether the
    // light is lit.
    case Image::redLedOn:
        return drawLed (false, true);
    case Image::redLedOff:
        return drawLed (false, false);
    case Image::mOut:
        return drawProgramButton ("M", false);
    case Image::mIn:
        return drawProgramButton ("M", true);
    case Image::lOut:
        return drawProgramButton ("L", false);
    case Image::lIn:
        return drawProgramButton ("L", true);
    case Image::eOut:
        return drawProgramButton ("E", false);
    case Image::eIn:
        return drawProgramButton ("E", true);
    case Image::nOut:
        return drawProgramButton ("N", false);
    case Image::nIn:
        return drawProgramButton ("N", true);
    case Image::yellowLedOn:
        return drawLed (true, true);
    case Image::yellowLedOff:
        return drawLed (true, false);
    case Image::powerOutOff:
        return drawPowerSwitch (false, false);
    // Released with the unit on: the first argument is the position of the switch and the second
    // the state of the unit, so the four cases cover each pairing.
    case Image::powerOutIn:
        return drawPowerSwitch (false, true);
    case Image::powerInOff:
        return drawPowerSwitch (true, false);
    case Image::powerInOn:
        return drawPowerSwitch (true, true);
    case Image::joyMid:
        return drawLever (0);
    case Image::joyUp:
        return drawLever (1);
    case Image::joyDown:
        return drawLever (-1);
    case Image::knob:
        return drawKnob();
    case Image::redFader:
        // The two caps differ by one pixel in width, and each must agree with its entry in
        // imageSizes or the run stops.
        return drawFaderCap (100, true);
    case Image::whiteFader:
        return drawFaderCap (99, false);
    case Image::linked:
        return drawLink (true);
    case Image::unlinked:
        return drawLink (false);
    }
    return {};
}
} // namespace

// Returns 2 for wrong usage, 1 for a failure and 0 once the whole set is written. The first
// failure ends the run, leaving the files already written in place.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: sv_artgen <output folder>\n";
        return 2;
    }
    // JUCE silently substitutes another typeface for a missing one, which would change the
    // lettering without any error, so the font is checked before anything is drawn.
    if (!juce::Font::findAllTypefaceNames().contains ("Liberation Sans"))
    {
        std::cerr << "sv_artgen: the font \"Liberation Sans\" is not installed (Debian: fonts-liberation)\n";
        return 1;
    }

    // Takes a relative path from the working directory and an absolute path as it stands.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // An existing folder counts as success, so the tool can be run again over its earlier output.
    if (!folder.createDirectory())
    {
        std::cerr << "sv_artgen: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The enum value is also the index into imageSizes and imageFileNames, so the three must keep
    // the same order.
    for (int i = 0; i < sv::layout::imageCount; ++i)
    {
        const auto image = draw ((Image)i);
        const auto size = sv::layout::imageSizes[(size_t)i];
        // Checked before encoding, so an image of the wrong size is never written and the encoder
        // does not receive a null image.
        if (image.getWidth() != size.width || image.getHeight() != size.height)
        {
            std::cerr << "sv_artgen: wrong size for " << sv::layout::imageFileNames[(size_t)i] << "\n";
            return 1;
        }
        const auto png = sv::artgen::encodePalettePng (image);
        const auto file = folder.getChildFile (sv::layout::imageFileNames[(size_t)i]);
        if (!file.replaceWithData (png.getData(), png.getSize()))
        {
            std::cerr << "sv_artgen: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
