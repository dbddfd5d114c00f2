// Renders the embedded panel images for looking at them.
// Usage: sv_snapshot <folder> [editor width in pixels ...]
//        sv_snapshot <folder> crop <x> <y> <width> <height> [editor width]
// Writes, per width, "panel-<width>.png" (the panel with every sprite at its place) and
// "sprites-<width>.png" (each image scaled as the editor shows it, on the panel colour).

#include "ui/Images.h"
#include "ui/Palette.h"

#include <iostream>

namespace
{
using sv::layout::Image;

// An image and the rectangle it fills, in the coordinates of the panel at its full width of 3495;
// renderPanel scales them to the output.
struct Placement
{
    Image image;
    juce::Rectangle<float> area;
};

// Describes a fixed sample scene with a mix of states, so one snapshot shows several variants. The
// list order is the drawing order.
std::vector<Placement> placements()
{
    std::vector<Placement> list;
    list.push_back ({Image::powerOutIn, {54.5f, 143.5f, 188.0f, 188.0f}});

    const float programY[] = {586.0f, 738.0f, 889.0f, 1041.0f, 1193.0f};
    const Image buttons[] = {Image::sOut, Image::mIn, Image::lOut, Image::eOut, Image::nOut};
    for (int i = 0; i < 5; ++i)
    {
        // The table values are centres, so half the size is taken off to get the top left corner.
        list.push_back ({buttons[i], {445.0f - 62.5f, programY[i] - 62.5f, 125.0f, 125.0f}});
        const bool yellow = i == 4;
        // The second and fifth lamps are lit: i = 1 picks redLedOn and i = 4 picks yellowLedOn,
        // the others redLedOff.
        const bool lit = i == 1 || i == 4;
        const Image led =
            yellow ? (lit ? Image::yellowLedOn : Image::yellowLedOff) : (lit ? Image::redLedOn : Image::redLedOff);
        list.push_back ({led, {563.0f - 25.0f, programY[i] - 25.0f, 50.0f, 50.0f}});
    }

    const float joyX[] = {897.0f, 1198.0f, 1431.0f, 1722.0f, 2004.0f, 2280.0f};
    const Image levers[] = {Image::joyMid, Image::joyUp, Image::joyMid, Image::joyDown, Image::joyMid, Image::joyMid};
    for (int i = 0; i < 6; ++i)
        list.push_back ({levers[i], {joyX[i] - 96.5f, 1070.5f, 193.0f, 193.0f}});

    list.push_back ({Image::knob, {2610.5f, 186.5f, 153.0f, 153.0f}});

    // Places a cap by its centre, with value 0 at bottom and 1 at top. For the red fader, 0.7 of
    // the way from 1185 to 545 puts the centre at y 737 and the top edge at 631.5.
    const auto cap = [] (float x, float top, float bottom, float value)
    {
        const float y = bottom - value * (bottom - top);
        return juce::Rectangle<float> (x - 50.0f, y - 105.5f, 100.0f, 211.0f);
    };
    list.push_back ({Image::redFader, cap (2684.0f, 545.0f, 1185.0f, 0.7f)});
    list.push_back ({Image::whiteFader, cap (2996.0f, 218.0f, 1238.0f, 758.0f / 1020.0f)});
    list.push_back ({Image::whiteFader, cap (3307.0f, 218.0f, 1238.0f, 0.55f)});
    list.push_back ({Image::linked, {3109.0f, 64.5f, 71.5f, 31.8f}});
    return list;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A JUCE file stream continues at the end of an existing file, so the old picture must go
    // first or the new data would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image renderPanel (sv::ui::ScaledImages& images, int width)
{
    // Design coordinates times s give output pixels. At width 1398, s is 0.4 and the image is 612
    // high: the panel fills the upper 552 and the bar colour shows in the rest.
    const float s = (float)width / 3495.0f;
    juce::Image out (juce::Image::ARGB, width, juce::roundToInt ((float)width / 3495.0f * 1530.0f), true);
    juce::Graphics g (out);
    g.fillAll (sv::design::barColour);
    sv::ui::drawFitted (g, images, Image::main, {0.0f, 0.0f, 3495.0f * s, 1380.0f * s});
    for (const auto& p : placements())
    {
        const auto b = juce::Rectangle<float> (p.area.getX() * s, p.area.getY() * s, p.area.getWidth() * s,
                                               p.area.getHeight() * s);
        sv::ui::drawFitted (g, images, p.image, b);
    }
    g.setColour (sv::design::gold.withAlpha ((juce::uint8)0x8c));
    // The line marks where panel and bar meet. It keeps at least one pixel so that it does not
    // fade out at small widths.
    g.fillRect (0.0f, 1380.0f * s, (float)width, juce::jmax (4.0f * s, 1.0f));
    return out;
}

juce::Image renderSprites (sv::ui::ScaledImages& images, int width)
{
    const float s = (float)width / 3495.0f;
    // Room for a source up to 220 pixels in size plus a 4 pixel margin on each side. At width 1398
    // a cell is 96 pixels.
    const int cell = juce::roundToInt (220.0f * s) + 8;
    const int columns = 9;
    juce::Image out (juce::Image::ARGB, columns * cell, 3 * cell, true);
    juce::Graphics g (out);
    g.fillAll (juce::Colour (0xff34424au));
    // Image 0 is left out, so positions count from i - 1: image 10 starts the second row. Nine
    // columns by three rows hold 27 images, and more would need another row.
    for (int i = 1; i < sv::layout::imageCount; ++i)
    {
        const auto& src = images.source ((Image)i);
        const int x = ((i - 1) % columns) * cell;
        const int y = ((i - 1) / columns) * cell;
        const auto area = juce::Rectangle<float> ((float)x + 4.0f, (float)y + 4.0f, (float)src.getWidth() * s,
                                                  (float)src.getHeight() * s);
        sv::ui::drawFitted (g, images, (Image)i, area);
    }
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: sv_snapshot <folder> [editor width ...]\n";
        return 2;
    }
    // Must exist before any image or font is used, and outlive them. Locals are destroyed in
    // reverse order, so it has to stay declared ahead of images.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    sv::ui::ScaledImages images;
    if (argc >= 7 && juce::String (argv[2]) == "crop")
    {
        // Without a width the panel is drawn at 3495, where the crop numbers equal design
        // coordinates. With one, they count pixels of the scaled panel.
        const int width = argc >= 8 ? juce::String (argv[7]).getIntValue() : 3495;
        const auto panel = renderPanel (images, width);
        const juce::Rectangle<int> area (juce::String (argv[3]).getIntValue(), juce::String (argv[4]).getIntValue(),
                                         juce::String (argv[5]).getIntValue(), juce::String (argv[6]).getIntValue());
        // Cutting the area to the panel means a rectangle reaching past the edge gives a smaller
        // picture.
        return writePng (panel.getClippedImage (area.getIntersection (panel.getBounds())),
                         folder.getChildFile ("crop.png"))
                   ? 0
                   : 1;
    }

    std::vector<int> widths;
    for (int i = 2; i < argc; ++i)
        widths.push_back (juce::String (argv[i]).getIntValue());
    if (widths.empty())
        widths = {874, 1398, 2097, 3495};

    for (const int width : widths)
    {
        // Text that is not a number is read as 0, so it is skipped here along with negative
        // widths.
        if (width <= 0)
            continue;
        // Both renders below share one scale, so the images are cleared once per width and not
        // between them.
        images.clear();
        writePng (renderPanel (images, width), folder.getChildFile ("panel-" + juce::String (width) + ".png"));
        writePng (renderSprites (images, width), folder.getChildFile ("sprites-" + juce::String (width) + ".png"));
    }
    return 0;
}
