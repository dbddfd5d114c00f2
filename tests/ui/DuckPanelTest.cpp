/*
 * Drives the ducker panel with typed text, synthetic mouse events and outside parameter changes,
 * then checks the parameters, the shown text and the layout. The fixture builds one panel on a
 * parameter host's tree, and a recorder beside it notes when gestures begin and end. User input
 * goes through a field or the button into the parameter, and the field's label is then compared
 * with the parameter's own text, so the parameter decides what is displayed. The last test paints
 * the panel at two pixel scales and samples single pixels.
 */
#include "ui/DuckPanel.h"

#include "support/Clicks.h"
#include "support/GestureRecorder.h"
#include "support/ParameterHost.h"
#include "support/SyntheticMouse.h"

#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using sv::ui::DuckPanel;
using sv::ui::ValueField;

/** Records the gestures of every parameter of a processor. */
struct Gestures : sv::test::GestureRecorder
{
    // Copies the parameter pointers into a vector for the recorder without owning them, so the
    // processor must outlive this object.
    explicit Gestures (juce::AudioProcessor& processor)
        : GestureRecorder (std::vector<juce::AudioProcessorParameter*> (processor.getParameters().begin(),
                                                                        processor.getParameters().end()))
    {
    }
};

// The order of the members matters: JUCE starts first, then the host, and the panel comes last
// because it is built on the host's tree. Destruction runs the other way, so the panel goes while
// the tree still exists.
struct DuckPanelTest : ::testing::Test
{
    /** Commits a typed text as the label's editor does when Return is pressed. */
    static void type (ValueField& field, const juce::String& text)
    {
        field.mouseDoubleClick (sv::test::SyntheticMouse (field).at ({20.0f, 10.0f}, {}, 2));
        auto* editor = field.getLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        // False means the text is kept, so the label takes it over as an entry; true would throw
        // it away.
        field.getLabel().hideEditor (false);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    DuckPanel panel{host.tree};
};

// Runs each entry against a field reset to its default. An unsigned number in a dB field is taken
// as negative ("12 dB" gives -12), while a negative time is refused. The unit may be missing or in
// another case, but a wrong unit, an exponent, a comma or a space between digits refuses the
// entry. Accepted values are rounded to two decimals, as 250.126 to 250.13.
TEST_F (DuckPanelTest, TypedValuesFollowTheUnitsSignRuleRangeAndRounding)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float expected; // the value after the entry; the start value when refused
        bool written;
    };
    const Case cases[] = {
        {"duckRangeDb", "12 dB", -12.0f, true},       {"duckRangeDb", "-75", -10.0f, false},
        {"duckRangeDb", "60", -60.0f, true},          {"duckRangeDb", " 3.5DB ", -3.5f, true},
        {"duckThresholdDb", "12db", -12.0f, true},    {"duckThresholdDb", "-12", -12.0f, true},
        {"duckThresholdDb", "80.001", -20.0f, false}, {"duckAttackMs", "5 ms", 5.0f, true},
        {"duckAttackMs", "5ms", 5.0f, true},          {"duckAttackMs", "0.005", 0.01f, true},
        {"duckAttackMs", "1000.004", 10.0f, false},   {"duckAttackMs", "1000", 1000.0f, true},
        {"duckAttackMs", "+7.5", 7.5f, true},         {"duckAttackMs", "-5", 10.0f, false},
        {"duckAttackMs", "1e3", 10.0f, false},        {"duckAttackMs", "5 5", 10.0f, false},
        {"duckAttackMs", ".", 10.0f, false},          {"duckAttackMs", "-", 10.0f, false},
        {"duckAttackMs", "", 10.0f, false},           {"duckAttackMs", "5 s", 10.0f, false},
        {"duckAttackMs", "1,5", 10.0f, false},        {"duckReleaseMs", " 250.126 ", 250.13f, true},
        {"duckReleaseMs", ".5", 0.5f, true},          {"duckReleaseMs", "inf", 200.0f, false},
    };
    const std::map<juce::String, ValueField*> fields{{"duckRangeDb", &panel.getRange()},
                                                     {"duckThresholdDb", &panel.getThreshold()},
                                                     {"duckAttackMs", &panel.getAttack()},
                                                     {"duckReleaseMs", &panel.getRelease()}};
    for (const auto& c : cases)
    {
        // Done before the recorder exists, so that it sees only the entry itself.
        host.tree.getParameter (c.id)->setValueNotifyingHost (host.tree.getParameter (c.id)->getDefaultValue());
        Gestures gestures (host);
        auto& field = *fields.at (c.id);
        type (field, c.typed);

        auto* parameter = host.tree.getParameter (c.id);
        EXPECT_NEAR (host.value (c.id), c.expected, 1e-4f) << c.id << " \"" << c.typed << "\"";
        // A refused entry must not even open a gesture.
        EXPECT_EQ (gestures.begins, c.written ? 1 : 0) << c.typed;
        EXPECT_EQ (gestures.ends, gestures.begins) << c.typed;
        // Accepted or not, the field shows the parameter's own text afterwards.
        EXPECT_EQ (field.getLabel().getText(), parameter->getText (parameter->getValue(), 32)) << c.typed;
        EXPECT_FALSE (field.getLabel().isBeingEdited());
    }
}

// Both typed numbers round to 1000.00, yet only 999.995 is within the range as typed; the other
// leaves the default of 10 in place.
TEST_F (DuckPanelTest, EntryIsRefusedBeforeItIsRounded)
{
    // 1000.004 would round to 1000, but the range is tested first.
    type (panel.getAttack(), "1000.004");
    EXPECT_EQ (panel.getAttack().getLabel().getText(), "10.00 ms");
    type (panel.getAttack(), "999.995");
    EXPECT_EQ (panel.getAttack().getLabel().getText(), "1000.00 ms");
}

TEST_F (DuckPanelTest, FieldsShowTheParameterTextAndFollowOutsideChanges)
{
    EXPECT_EQ (panel.getRange().getLabel().getText(), "-10.00 dB");
    EXPECT_EQ (panel.getThreshold().getLabel().getText(), "-20.00 dB");
    EXPECT_EQ (panel.getAttack().getLabel().getText(), "10.00 ms");
    EXPECT_EQ (panel.getRelease().getLabel().getText(), "200.00 ms");

    host.set ("duckReleaseMs", 512.5f);
    EXPECT_EQ (panel.getRelease().getLabel().getText(), "512.50 ms");
}

TEST_F (DuckPanelTest, DragCovers260PixelsOrTenTimesMoreWithShift)
{
    struct Case
    {
        float toY;
        juce::ModifierKeys mods;
        float expected;
    };
    const auto shift = sv::test::SyntheticMouse::shift();
    const Case cases[] = {
        {-30.0f, {}, 0.75f}, {-30.0f, shift, 0.3f}, {230.0f, {}, 0.0f}, {-1000.0f, {}, 1.0f}, {100.0f, {}, 0.25f}};
    auto* attack = host.tree.getParameter ("duckAttackMs");
    auto& field = panel.getAttack();
    for (const auto& c : cases)
    {
        attack->setValueNotifyingHost (0.25f);
        Gestures gestures (host);
        sv::test::SyntheticMouse mouse (field);
        mouse.press (20.0f, 100.0f);
        mouse.drag (20.0f, 40.0f, c.mods);
        mouse.drag (20.0f, c.toY, c.mods);
        EXPECT_TRUE (field.isDragging());
        mouse.release (20.0f, c.toY);
        EXPECT_NEAR (attack->getValue(), c.expected, 1e-6f) << c.toY;
        // Returning to the start at y = 100 still makes one complete gesture.
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (field.getLabel().getText(), attack->getText (attack->getValue(), 32));
    }
}

TEST_F (DuckPanelTest, DoubleClickEndsTheDragGestureBeforeTheEditorOpens)
{
    Gestures gestures (host);
    auto& field = panel.getThreshold();
    sv::test::SyntheticMouse mouse (field);
    mouse.press (20.0f, 100.0f);
    mouse.drag (20.0f, 90.0f);
    field.mouseDoubleClick (mouse.at ({20.0f, 90.0f}, {}, 2));
    // The parentheses mark the begin and the end of a gesture and v a change of value: the drag is
    // closed although no release was sent.
    EXPECT_EQ (gestures.trace(), "duckThresholdDb( duckThresholdDb v duckThresholdDb)");
    ASSERT_TRUE (field.getLabel().isBeingEdited());

    // The whole text is selected, so typing replaces it.
    auto* editor = field.getLabel().getCurrentTextEditor();
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, editor->getTotalNumChars()));

    // A press while the editor is open starts no drag.
    mouse.press (20.0f, 100.0f);
    mouse.drag (20.0f, 0.0f);
    mouse.release (20.0f, 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_FALSE (field.isDragging());
    field.getLabel().hideEditor (true);
}

TEST_F (DuckPanelTest, TheEditorTakesClicksOnItsTextTheFieldAllOthers)
{
    panel.setBounds (0, 0, 370, 304);
    auto& field = panel.getAttack();
    const juce::Point<int> onText{field.getWidth() / 2, field.getHeight() / 2};
    // Without an editor the field itself takes clicks even over the label, which lets a drag start
    // on the text.
    EXPECT_EQ (field.getComponentAt (onText), &field);

    sv::test::SyntheticMouse (field).doubleClick (20.0f, 10.0f);
    auto* editor = field.getLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The caret goes where the text is clicked; the margin still belongs to the field.
    EXPECT_EQ (field.getComponentAt (onText), editor);
    // The label begins 6 pixels from the field's left edge, so x = 2 lies outside it and the
    // editor.
    EXPECT_EQ (field.getComponentAt (juce::Point<int> (2, 2)), &field);
    field.getLabel().hideEditor (true);
}

TEST_F (DuckPanelTest, DestroyingAPanelMidDragEndsTheGesture)
{
    // Lives outside the inner block, so it still listens while the panel is destroyed; no release
    // is sent, and the closing mark has to come from that destruction.
    Gestures gestures (host);
    {
        DuckPanel doomed (host.tree);
        sv::test::SyntheticMouse mouse (doomed.getRelease());
        mouse.press (20.0f, 100.0f);
        mouse.drag (20.0f, 50.0f);
        EXPECT_TRUE (gestures.isOpen (*host.tree.getParameter ("duckReleaseMs")));
    }
    EXPECT_EQ (gestures.trace(), "duckReleaseMs( duckReleaseMs v duckReleaseMs)");
}

TEST_F (DuckPanelTest, EnableButtonNamesTheActionAndFollowsTheParameter)
{
    auto& button = panel.getEnableButton();
    EXPECT_EQ (button.getButtonText(), "Enable");
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff2a373cu));

    Gestures gestures (host);
    button.onClick();
    EXPECT_EQ (host.value ("duckEnabled"), 1.0f);
    EXPECT_EQ (button.getButtonText(), "Disable");
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x38f8c55eu));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    host.set ("duckEnabled", 0.0f); // automation
    EXPECT_EQ (button.getButtonText(), "Enable");
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (DuckPanelTest, LayoutAt370By304)
{
    EXPECT_EQ (panel.getWidth(), 370);
    EXPECT_EQ (panel.getHeight(), 304);
    EXPECT_EQ (panel.getEnableButton().getBounds(), juce::Rectangle<int> (16, 48, 338, 34));
    const ValueField* fields[] = {&panel.getRange(), &panel.getThreshold(), &panel.getAttack(), &panel.getRelease()};
    // Rows are 37 apart: 30 for the field and 7 between. The fields end at 124 + 230 = 354, which
    // leaves a 16-pixel margin in the 370 wide panel.
    const int rows[] = {92, 129, 166, 203};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fields[i]->getBounds(), juce::Rectangle<int> (124, rows[i], 230, 30)) << i;
    EXPECT_EQ (panel.getRange().getLabel().getBounds(), juce::Rectangle<int> (6, 2, 218, 26));

    juce::StringArray texts;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText() + " " + label->getBounds().toString());
    EXPECT_TRUE (texts.contains ("DUCKER 16 16 338 26"));
    EXPECT_TRUE (texts.contains ("THRESHOLD 16 129 108 30"));
    EXPECT_TRUE (
        texts.contains ("Keyed by the input: lowers the reverb while the input is over the threshold. 16 240 338 44"));

    // Squeezed, every piece stays inside what is left.
    panel.setSize (20, 60);
    // Twenty pixels are less than the two 16-pixel margins together, so a plain subtraction would
    // give widths of -12; the height of 60 ends inside the button's usual rows of 48 to 82.
    for (auto* child : panel.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getBottom() <= 60) << child->getBounds().toString();
}

TEST_F (DuckPanelTest, FactoryBuildsAPanel)
{
    auto built = sv::ui::createDuckPanel (host.tree);
    ASSERT_NE (dynamic_cast<DuckPanel*> (built.get()), nullptr);
    EXPECT_EQ (built->getWidth(), 370);
}
} // namespace

namespace
{
TEST (DuckPanelSnapshot, DrawsItsBoxFieldsLitButtonAndBothDescriptionLines)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    DuckPanel panel (host.tree);
    // Set after the panel is built, so the picture is right only if the panel follows the
    // parameter.
    host.set ("duckEnabled", 1.0f);
    host.set ("duckThresholdDb", -32.5f);

    for (float scale : {1.0f, 2.0f})
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        sv::test::keepSnapshot (image, "duck-panel-x" + juce::String ((int)scale));

        // Takes panel coordinates and scales them, so the same points serve both pictures: (130,
        // 95) is read at (260, 190) for scale 2.
        const auto at = [&] (int x, int y) { return image.getPixelAt ((int)(x * scale), (int)(y * scale)); };
        EXPECT_EQ (at (0, 0).getAlpha(), 0) << "rounded corner";
        EXPECT_EQ (at (185, 290).getARGB(), sv::design::barColour.getARGB());
        // A field's inside is the bar colour under a faint gold wash.
        const auto wash = sv::design::barColour.overlaidWith (sv::design::gold.withAlpha ((juce::uint8)0x1a));
        const auto inside = at (130, 95);
        for (auto [a, b] : {std::pair{inside.getRed(), wash.getRed()},
                            {inside.getGreen(), wash.getGreen()},
                            {inside.getBlue(), wash.getBlue()}})
            EXPECT_NEAR (a, b, 1) << inside.toString();
        // The description takes both lines of its row rather than being cut to one.
        int inked = 0;
        // Row 270 is below the middle, 262, of the description's box from 240 to 284, so text
        // found here belongs to the second line.
        for (int x = 16; x < 354; ++x)
            inked += at (x, 270) != sv::design::barColour ? 1 : 0;
        EXPECT_GT (inked, 20);
        // The enabled button is drawn lit, brighter than its own colour.
        EXPECT_GT (at (20, 65).getBrightness(), sv::design::barColour.brighter (0.08f).getBrightness());
    }
    EXPECT_EQ (panel.getThreshold().getLabel().getText(), "-32.50 dB");
}
} // namespace
