#include "EditorWindow.h"

#if JUCE_LINUX

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sv::host
{
EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin)
{
    setOpaque (true);
    hostedEditor.reset (plugin.createEditorIfNeeded());
    jassert (hostedEditor != nullptr);
    addAndMakeVisible (*hostedEditor);
    hostedEditor->addComponentListener (this);
    setSize (hostedEditor->getWidth(), hostedEditor->getHeight());
    setTopLeftPosition (0, 0);
    addToDesktop (0);
    setVisible (true);
    toFront (true);
}

EditorWindow::~EditorWindow() { closeEditor(); }

void EditorWindow::resizeEditor (int width, int height)
{
    if (hostedEditor != nullptr)
        hostedEditor->setSize (width, height);
}

void EditorWindow::closeEditor()
{
    if (hostedEditor == nullptr)
        return;
    hostedEditor->removeComponentListener (this);
    // JUCE's XEmbed host answers each ConfigureNotify of the plug-in's window with a posted
    // callback that holds a raw pointer to itself. Let the events of the last resize arrive and
    // those callbacks run before the view goes, or they would run on a deleted object.
    pump (250);
    hostedEditor.reset();
}

void EditorWindow::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized)
        setSize (c.getWidth(), c.getHeight());
}

namespace
{
/** Copies the screen's area at (left, top) into the image at (destX, 0). */
void grab (Display* display, int left, int top, int width, int height, juce::Image& image, int destX)
{
    auto* x = XGetImage (display, DefaultRootWindow (display), left, top, (unsigned)width, (unsigned)height, AllPlanes,
                         ZPixmap);
    if (x == nullptr)
        return;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
        {
            const auto p = XGetPixel (x, col, row);
            pixels.setPixelColour (destX + col, row,
                                   juce::Colour ((juce::uint8) ((p & x->red_mask) >> 16),
                                                 (juce::uint8) ((p & x->green_mask) >> 8),
                                                 (juce::uint8) (p & x->blue_mask)));
        }
    XDestroyImage (x);
}
} // namespace

juce::Image EditorWindow::screenshot()
{
    const int width = juce::jmax (1, getWidth());
    const int height = juce::jmax (1, getHeight());
    juce::Image image (juce::Image::RGB, width, height, true);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return image;

    // A window wider than the screen is taken in two parts, moving it left for the second.
    const int screenWidth = DisplayWidth (display, DefaultScreen (display));
    const int screenHeight = DisplayHeight (display, DefaultScreen (display));
    const int rows = juce::jmin (height, screenHeight);
    const int first = juce::jmin (width, screenWidth);
    setTopLeftPosition (0, 0);
    pump (100);
    grab (display, 0, 0, first, rows, image, 0);
    if (first < width)
    {
        const int shift = width - screenWidth;
        setTopLeftPosition (-shift, 0);
        pump (400);
        grab (display, first - shift, 0, width - first, rows, image, first);
        setTopLeftPosition (0, 0);
        pump (100);
    }
    XCloseDisplay (display);
    return image;
}

juce::Colour screenPixel (int x, int y)
{
    juce::Image pixel (juce::Image::RGB, 1, 1, true);
    if (auto* display = XOpenDisplay (nullptr))
    {
        grab (display, x, y, 1, 1, pixel, 0);
        XCloseDisplay (display);
    }
    return pixel.getPixelAt (0, 0);
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    for (int waited = 0; waited < timeoutMilliseconds; waited += 20)
    {
        if (condition())
            return true;
        pump (20);
    }
    return condition();
}

namespace
{
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

void ignoreXErrors() { XSetErrorHandler (ignoreError); }

int xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    juce::ChildProcess process;
    if (!process.start (command, 0))
        return -1;
    // Only the call of isRunning that sees the exit reads the exit code; a later one finds the
    // child reaped and takes it for a clean exit.
    for (int waited = 0; process.isRunning(); waited += 10)
    {
        if (waited >= 10000)
            return -1;
        pump (10);
    }
    return (int)process.getExitCode();
}

juce::File screenshotFolder()
{
    const juce::File folder (SV_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder;
}
} // namespace sv::host

#endif
