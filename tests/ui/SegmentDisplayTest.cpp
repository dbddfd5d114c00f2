/*
 * Checks a segment display from two sides: which segments and points its cells hold after setText,
 * and how presses, drags and wheel moves become calls to a field's handlers. A field is a range of
 * cells, addressed by its position in the list given to the constructor. Text tests compare
 * cells() with masks built from the segment bits, while mouse tests use Display, whose handlers
 * record their calls in vectors. The remaining tests cover tooltips, the cached picture and the
 * brightness of the drawn pixels. A JUCE initialiser must be alive before a display is built.
 */
#include "ui/SegmentDisplay.h"

#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using sv::test::SyntheticMouse;
using sv::ui::SegmentDisplay;
using Digit = SegmentDisplay::Digit;
} // namespace

namespace sv::ui
{
// GoogleTest finds this through argument-dependent lookup, so it has to be in the namespace of
// SegmentDisplay and not in the unnamed one. A failed comparison then prints a 5 with its point as
// "109.", from 1 + 4 + 8 + 32 + 64.
void PrintTo (const SegmentDisplay::Digit& digit, std::ostream* os) { *os << digit.segments << (digit.dot ? "." : ""); }
} // namespace sv::ui

namespace
{

// Equals 0.4, so a display 828 units wide becomes about 331 pixels.
constexpr float defaultScale = 1398.0f / 3495.0f;

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
constexpr int a = 1, b = 2, c = 4, d = 8, e = 16, f = 32, g = 64;
// Letters take the nearest shape seven segments allow, in upper or lower case: T is d, e, f and g,
// which is 8 + 16 + 32 + 64 = 120. Some shapes serve twice, as S does for 5 below.
constexpr int segS = a | c | d | f | g, segH = b | c | e | f | g, segT = d | e | f | g, segR = e | g;
constexpr int segM = a | b | c | e | f, segE = a | d | e | f | g, segD = b | c | d | e | g;
constexpr int segL = d | e | f, segN = c | e | g, segG = a | c | d | e | f, segI = e | f;
constexpr int seg0 = a | b | c | d | e | f, seg1 = b | c, seg2 = a | b | d | e | g, seg3 = a | b | c | d | g;
constexpr int seg5 = segS, seg7 = a | b | c, seg8 = 127, seg9 = a | b | c | d | f | g, segMinus = g;

// Leaves the handlers unset, so a test that needs step, reset or prompt adds them itself.
SegmentDisplay::Field field (int first, int count, bool alignLeft = false)
{
    SegmentDisplay::Field result;
    result.first = first;
    result.count = count;
    result.alignLeft = alignLeft;
    return result;
}

// Each pair is a first cell and a count, so {3, 2} covers cells 3 and 4. The fields are
// right-aligned.
std::vector<SegmentDisplay::Field> fields (std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<SegmentDisplay::Field> list;
    for (const auto& r : ranges)
        list.push_back (field (r.first, r.second));
    return list;
}

// Shows the text in one field spanning the whole display and returns the resulting cells. They are
// returned by value, since the display and the initialiser end with this call.
std::vector<Digit> shown (const juce::String& text, int cells, bool alignLeft)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    std::vector<SegmentDisplay::Field> list;
    list.push_back (field (0, cells, alignLeft));
    SegmentDisplay display ({0.0f, 0.0f, 400.0f, 151.0f}, cells, std::move (list));
    display.setText (0, text);
    return display.cells();
}

// A point shares the cell of the character before it, which is how the six characters of "SHT.RT"
// fit into five cells. Left alignment puts the spare cell of "E.250" at the end.
TEST (SegmentDisplay, ProgramNamesFillTheProgramDisplay)
{
    const struct
    {
        const char* text;
        std::vector<Digit> cells;
    } cases[] = {
        {"SHT.RT", {{segS}, {segH}, {segT, true}, {segR}, {segT}}},
        {"MED.RT", {{segM}, {segE}, {segD, true}, {segR}, {segT}}},
        {"LNG.RT", {{segL}, {segN}, {segG, true}, {segR}, {segT}}},
        {"E.250", {{segE, true}, {seg2}, {seg5}, {seg0}, {}}},
        {"N.LIN", {{segN, true}, {segL}, {segI}, {segN}, {}}},
        {"sht.rt", {{segS}, {segH}, {segT, true}, {segR}, {segT}}},
    };
    for (const auto& t : cases)
        EXPECT_EQ (shown (t.text, 5, true), t.cells) << t.text;
}

TEST (SegmentDisplay, NumbersAreRightAlignedWithPointsAndCutToTheField)
{
    // Alignment counts cells and not characters: "2.5" needs two of the three, so one blank goes
    // in front. Characters without a shape, as in "KW?", still take up a cell but light nothing.
    const struct
    {
        const char* text;
        bool alignLeft;
        std::vector<Digit> cells;
    } cases[] = {
        {"7", false, {{}, {}, {seg7}}},
        {"10", false, {{}, {seg1}, {seg0}}},
        {"2.5", false, {{}, {seg2, true}, {seg5}}},
        {"-3.0", false, {{segMinus}, {seg3, true}, {seg0}}},
        {"999", false, {{seg9}, {seg9}, {seg9}}},
        {"1230", false, {{seg1}, {seg2}, {seg3}}}, // too long: the first characters stay
        {"12.5.", false, {{seg1}, {seg2, true}, {seg5, true}}},
        {".5", false, {{}, {}, {seg5}}}, // a leading point has no character to sit on
        {"", false, {{}, {}, {}}},
        {"7", true, {{seg7}, {}, {}}},
        {"O S", false, {{seg0}, {}, {seg5}}},
        {"KW?", false, {{}, {}, {}}},
    };
    for (const auto& t : cases)
        EXPECT_EQ (shown (t.text, 3, t.alignLeft), t.cells) << t.text;
}

TEST (SegmentDisplay, CharactersBeyondAsciiAreBlankEvenWhereTheyUpperCaseIntoTheTable)
{
    // U+017F (long s) upper-cases to S, U+0131 (dotless i) to I, U+FF21 is a full-width A.
    for (const juce::juce_wchar ch : {(juce::juce_wchar)0x17f, (juce::juce_wchar)0x131, (juce::juce_wchar)0xff21,
                                      (juce::juce_wchar)0xe9, (juce::juce_wchar)0x10ffff, (juce::juce_wchar)-1})
        EXPECT_EQ (SegmentDisplay::segmentsFor (ch), 0) << (int)ch;
    // ASCII letters in lower case do use the shapes of their capitals.
    EXPECT_EQ (SegmentDisplay::segmentsFor ('s'), segS);
    EXPECT_EQ (SegmentDisplay::segmentsFor ('i'), segI);
    // The 5 is a separate literal because a hex escape takes in all hex digits that follow it, and
    // would otherwise swallow the 5. It also shows that the two blank characters keep their cells.
    EXPECT_EQ (shown (juce::String::fromUTF8 ("\xc5\xbf\xc4\xb1"
                                              "5"),
                      3, false),
               (std::vector<Digit>{{}, {}, {seg5}}));
}

TEST (SegmentDisplay, FieldsOutsideTheDigitsNeverWriteOutside)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<SegmentDisplay::Field> list;
    // Covers cells 7 to 11 of a display that ends at cell 8, so only the "1" and "2" of "12345"
    // are shown.
    list.push_back (field (7, 5, true)); // runs past the last cell
    // Covers cells -2, -1 and 0, so of "678" only the 8 reaches a real cell.
    list.push_back (field (-2, 3, true));
    list.push_back (field (3, -4));
    list.push_back (field (4, 0));
    SegmentDisplay display ({1588.0f, 160.0f, 828.0f, 151.0f}, 9, std::move (list));
    display.setText (0, "12345");
    display.setText (1, "678");
    display.setText (2, "9");
    display.setText (3, "9");
    // Neither -1 nor 4 is an index in the list of four fields, so these two calls change nothing.
    display.setText (-1, "9");
    display.setText (4, "9");
    EXPECT_EQ (display.cells(), (std::vector<Digit>{{seg8}, {}, {}, {}, {}, {}, {}, {seg1}, {seg2}}));
    EXPECT_EQ (display.getText (4), "");
    EXPECT_EQ (display.getField (4), nullptr);
    EXPECT_EQ (display.getField (-1), nullptr);

    display.applyScale (defaultScale);
    // Painting has to cope with the same out-of-range fields.
    EXPECT_TRUE (display.createComponentSnapshot (display.getLocalBounds()).isValid());

    // No digits at all: no cells, no field under any position, and painting draws nothing.
    SegmentDisplay empty ({273.0f, 160.0f, 434.0f, 151.0f}, 0, fields ({{0, 2}}));
    empty.setText (0, "88");
    empty.applyScale (defaultScale);
    EXPECT_TRUE (empty.cells().empty());
    // -1 means that no field lies under the position.
    EXPECT_EQ (empty.fieldAt (50.0f), -1);
    EXPECT_TRUE (empty.createComponentSnapshot (empty.getLocalBounds()).isValid());
    SegmentDisplay negative ({273.0f, 160.0f, 434.0f, 151.0f}, -3, {});
    // A negative number of digits is treated as none.
    EXPECT_EQ (negative.digitCount(), 0);
}

TEST (SegmentDisplay, FieldUnderAPositionIncludingTheMargins)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SegmentDisplay display ({1588.0f, 160.0f, 828.0f, 151.0f}, 9, fields ({{0, 3}, {3, 3}, {6, 3}}));
    display.applyScale (defaultScale);
    // The margin on either side is 26 units, or 10.4 pixels at this scale.
    const float m = 26.0f * defaultScale;
    // Derived from the component's real width, which is in whole pixels: roughly (331 - 20.8) / 9,
    // or 34.5 pixels a cell. The cases below probe half a pixel to either side of a field's
    // border. Positions in the margins or beyond the edges count for the nearest cell.
    const float cell = ((float)display.getWidth() - 2.0f * m) / 9.0f;
    const struct
    {
        float x;
        int field;
    } cases[] = {
        {0.0f, 0},
        {m - 1.0f, 0},
        {m + 3.0f * cell - 0.5f, 0},
        {m + 3.0f * cell + 0.5f, 1},
        {m + 6.0f * cell - 0.5f, 1},
        {m + 6.0f * cell + 0.5f, 2},
        {(float)display.getWidth() - 1.0f, 2},
        {(float)display.getWidth() + 40.0f, 2},
        {-40.0f, 0},
    };
    for (const auto& t : cases)
        EXPECT_EQ (display.fieldAt (t.x), t.field) << t.x;

    // A cell no field covers, and a display no wider than its margins, give no field.
    SegmentDisplay gaps ({273.0f, 160.0f, 434.0f, 151.0f}, 5, fields ({{0, 2}, {3, 2}}));
    gaps.applyScale (defaultScale);
    const float gm = 26.0f * defaultScale;
    const float gcell = ((float)gaps.getWidth() - 2.0f * gm) / 5.0f;
    // Cell 2 lies between the fields covering cells 0 to 1 and 3 to 4.
    EXPECT_EQ (gaps.fieldAt (gm + 2.5f * gcell), -1);
    EXPECT_EQ (gaps.fieldAt (gm + 3.5f * gcell), 1);
    // 50 units are 20 pixels, less than the two margins of 10.4 each, so no width is left for the
    // cells.
    SegmentDisplay narrow ({273.0f, 160.0f, 50.0f, 151.0f}, 3, fields ({{0, 3}}));
    narrow.applyScale (defaultScale);
    EXPECT_EQ (narrow.fieldAt (10.0f), -1);
    SegmentDisplay noFields ({0.0f, 0.0f, 400.0f, 151.0f}, 3, {});
    noFields.applyScale (defaultScale);
    EXPECT_EQ (noFields.fieldAt (100.0f), -1);
}

// A display with three fields of three cells whose handlers record the field's index and, for
// steps, the count. The handlers capture this object, so it must stay where it was built.
struct Display
{
    Display()
    {
        std::vector<SegmentDisplay::Field> list;
        for (int i = 0; i < 3; ++i)
        {
            auto fl = field (3 * i, 3);
            fl.step = [this, i] (int n) { steps.push_back ({i, n}); };
            fl.reset = [this, i] { resets.push_back (i); };
            // Field 2 goes without a prompt, so that a double click can be tested on a field that
            // has none.
            if (i != 2)
                fl.prompt = [this, i] { prompts.push_back (i); };
            list.push_back (std::move (fl));
        }
        display = std::make_unique<SegmentDisplay> (juce::Rectangle<float> (1588.0f, 160.0f, 828.0f, 151.0f), 9,
                                                    std::move (list));
        display->applyScale (defaultScale);
        mouse = std::make_unique<SyntheticMouse> (*display);
    }

    // The centre of a field's cells.
    float xOf (int i) const
    {
        const float m = 26.0f * defaultScale;
        // The centre of field i lies 3i + 1.5 cells in, so field 1 gives 4.5 of 9, the middle of
        // the display.
        return m + ((float)display->getWidth() - 2.0f * m) * (3.0f * (float)i + 1.5f) / 9.0f;
    }

    void down (int i, float y, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        // A press with a higher click count is sent to mouseDown directly as an event. The
        // left-button flag is added there by hand.
        if (clicks == 1)
            mouse->press (xOf (i), y, mods);
        else
            display->mouseDown (
                mouse->at ({xOf (i), y}, mods.withFlags (juce::ModifierKeys::leftButtonModifier), clicks));
    }
    void drag (float x, float y) { mouse->drag (x, y); }
    void wheel (int i, float delta, bool reversed = false)
    {
        // The wheel event takes its place from the stored press position, so this selects the
        // field under the mouse.
        mouse->downPosition = {xOf (i), 30.0f};
        mouse->wheel (delta, {}, reversed);
    }

    // Declared before the display and the mouse, so it is destroyed after them.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<SegmentDisplay> display;
    std::unique_ptr<SyntheticMouse> mouse;
    std::vector<std::pair<int, int>> steps;
    std::vector<int> resets, prompts;
};

TEST (SegmentDisplay, DragStepsEverySixPixelsAndCarriesTheRest)
{
    Display t;
    t.down (1, 40.0f);
    t.drag (t.xOf (1), 27.0f); // 13 up: two steps, 1 pixel kept
    EXPECT_EQ (t.steps, (std::vector<std::pair<int, int>>{{1, 2}}));
    t.drag (t.xOf (1), 29.0f); // 2 down: the remainder goes to -1, no step
    EXPECT_EQ (t.steps.size(), 1u);
    t.drag (t.xOf (1), 23.0f); // 6 up from there: 5 pixels, still no step
    EXPECT_EQ (t.steps.size(), 1u);
    t.drag (t.xOf (2), 22.0f); // one more: a step, on the pressed field wherever the mouse is
    EXPECT_EQ (t.steps.back(), (std::pair<int, int>{1, 1}));
    // The last step left no remainder, so 13 down gives two steps and carries -1.
    t.drag (t.xOf (0), 35.0f); // 13 down
    EXPECT_EQ (t.steps.back(), (std::pair<int, int>{1, -2}));
    t.drag (t.xOf (0), 40.0f); // 5 more down: -1 - 5 = -6, one more step down
    EXPECT_EQ (t.steps.back(), (std::pair<int, int>{1, -1}));
    // A single move reports its steps in one call with a count, so seven steps in total arrive as
    // four calls.
    EXPECT_EQ (t.steps.size(), 4u);
}

TEST (SegmentDisplay, DragOutsideAnyFieldOrWithoutAStepHandlerDoesNothing)
{
    Display t;
    // This display has no fields at all. The press, drag and wheel only have to pass without harm,
    // as there is nothing to record.
    SegmentDisplay gaps ({273.0f, 160.0f, 434.0f, 151.0f}, 5, {});
    gaps.applyScale (defaultScale);
    SyntheticMouse mouse (gaps);
    mouse.press (30.0f, 30.0f);
    mouse.drag (30.0f, 0.0f);
    mouse.wheel (1.0f);

    // Calling an empty std::function throws, so both the drag and the wheel have to check the
    // handler first.
    t.display->getField (0)->step = nullptr;
    t.down (0, 40.0f);
    t.drag (t.xOf (0), 0.0f);
    t.wheel (0, 1.0f);
    EXPECT_TRUE (t.steps.empty());
}

TEST (SegmentDisplay, WheelStepsTheFieldUnderTheMouse)
{
    Display t;
    t.wheel (2, 0.3f);
    t.wheel (0, -0.3f);
    t.wheel (1, 0.3f, true);
    t.wheel (1, 0.0f);
    // A movement of 0.3 makes one step, its sign gives the direction and the reversed flag turns
    // it round. The zero movement adds no entry, hence three for four calls.
    EXPECT_EQ (t.steps, (std::vector<std::pair<int, int>>{{2, 1}, {0, -1}, {1, -1}}));
}

TEST (SegmentDisplay, DoubleClickPromptsOnceAndAltClickResets)
{
    Display t;
    t.down (1, 40.0f);
    // The second press of a double click arrives with a click count of 2, and only that one
    // prompts.
    t.down (1, 40.0f, {}, 2);
    EXPECT_EQ (t.prompts, (std::vector<int>{1}));
    t.drag (t.xOf (1), 0.0f); // the prompting press starts no drag
    EXPECT_TRUE (t.steps.empty());

    t.down (2, 40.0f, {}, 2); // no prompt on this field: the press starts a drag
    EXPECT_EQ (t.prompts.size(), 1u);
    // 12 pixels up make two steps, so the double click started an ordinary drag here.
    t.drag (t.xOf (2), 28.0f);
    EXPECT_EQ (t.steps, (std::vector<std::pair<int, int>>{{2, 2}}));

    t.steps.clear();
    t.down (0, 40.0f, SyntheticMouse::alt());
    t.down (0, 40.0f, SyntheticMouse::alt(), 2);
    // Both presses reset field 0, the second one too: Alt takes precedence over the prompt of a
    // double click.
    EXPECT_EQ (t.resets, (std::vector<int>{0, 0}));
    EXPECT_EQ (t.prompts.size(), 1u);
    t.drag (t.xOf (0), 0.0f);
    EXPECT_TRUE (t.steps.empty());
}

TEST (SegmentDisplay, TooltipFollowsTheFieldUnderTheMouse)
{
    Display t;
    t.display->setTooltip ("display");
    // Tips are indexed by field. Field 1 has none, so it falls back to the display's own tooltip.
    t.display->fieldTips[0] = "first";
    t.display->fieldTips[2] = "third";
    EXPECT_EQ (t.display->tooltipAt (juce::roundToInt (t.xOf (0))), "first");
    EXPECT_EQ (t.display->tooltipAt (juce::roundToInt (t.xOf (1))), "display");
    EXPECT_EQ (t.display->tooltipAt (juce::roundToInt (t.xOf (2))), "third");
    t.display->fieldTips.clear(); // the editor's vector, shrunk: the display's tip
    EXPECT_EQ (t.display->tooltipAt (juce::roundToInt (t.xOf (2))), "display");
}

TEST (SegmentDisplay, PictureIsRebuiltOnlyWhenSomethingShownChanges)
{
    Display t;
    auto& display = *t.display;
    display.setText (0, "2.0");
    const auto area = display.getLocalBounds();
    display.createComponentSnapshot (area);
    EXPECT_EQ (display.cachedKey(), "n");
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // they look alike. Equality below therefore means that the picture was reused.
    const auto picture = display.cachedPicture();

    display.setText (0, "2.0");
    // Setting the same text again leaves the key valid; a different text empties it, which forces
    // a rebuild at the next paint.
    EXPECT_EQ (display.cachedKey(), "n");
    display.createComponentSnapshot (area);
    EXPECT_TRUE (display.cachedPicture() == picture);

    display.setText (0, "3.0");
    EXPECT_TRUE (display.cachedKey().isEmpty());
    display.createComponentSnapshot (area);
    EXPECT_FALSE (display.cachedPicture() == picture);

    // Nothing is cleared by this assignment. The next paint finds that the key no longer matches
    // and draws a new picture.
    display.dimmed = true;
    display.createComponentSnapshot (area);
    EXPECT_EQ (display.cachedKey(), "d");
    const auto dimmedPicture = display.cachedPicture();
    // The picture is made for the scale being painted at, so twice the scale needs a new one of
    // twice the width.
    display.createComponentSnapshot (area, true, 2.0f);
    EXPECT_FALSE (display.cachedPicture() == dimmedPicture);
    EXPECT_EQ (display.cachedPicture().getWidth(), 2 * display.getWidth());
}

// Lit segments glow over faint unlit ones; a dimmed display is drawn weaker.
TEST (SegmentDisplay, LitCellsOutshineBlankOnes)
{
    Display t;
    auto& display = *t.display;
    // Lights all seven segments and the point in each cell of field 0 and leaves the other two
    // fields blank.
    display.setText (0, "8.8.8.");
    const auto image = display.createComponentSnapshot (display.getLocalBounds());
    // Adds up red weighted by alpha over the columns from x0 up to but not including x1, so
    // transparent pixels add nothing.
    const auto redIn = [&image] (int x0, int x1)
    {
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                sum += image.getPixelAt (x, y).getFloatRed() * image.getPixelAt (x, y).getFloatAlpha();
        return sum;
    };
    const int w = display.getWidth();
    // Compares the left third, which holds the lit field, with the right third, which is blank.
    // The two are about equally wide, so their sums can be compared directly.
    const double lit = redIn (0, w / 3);
    const double blank = redIn (2 * w / 3, w);
    EXPECT_GT (blank, 0.0) << "the unlit segments show faintly";
    EXPECT_GT (lit, 4.0 * blank);

    display.dimmed = true;
    const auto faint = display.createComponentSnapshot (display.getLocalBounds());
    double faintLit = 0.0;
    for (int y = 0; y < faint.getHeight(); ++y)
        for (int x = 0; x < w / 3; ++x)
            faintLit += faint.getPixelAt (x, y).getFloatRed() * faint.getPixelAt (x, y).getFloatAlpha();
    // Same text and same area as before, so only the dimming can account for the drop below 60
    // percent.
    EXPECT_LT (faintLit, 0.6 * lit);
}
} // namespace
