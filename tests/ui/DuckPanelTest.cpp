#include "ui/DuckPanel.h"

#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using sv::ui::DuckPanel;
using sv::ui::ValueField;

/** Counts the change gestures and writes of a tree's parameters; fails on a nested or unpaired gesture. */
struct Gestures : juce::AudioProcessorParameter::Listener
{
    explicit Gestures (juce::AudioProcessor& processor) : parameters (processor.getParameters())
    {
        for (auto* p : parameters)
            p->addListener (this);
    }

    ~Gestures() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }

    void parameterValueChanged (int, float) override { ++writes; }

    void parameterGestureChanged (int index, bool starting) override
    {
        EXPECT_NE (open[index], starting) << (starting ? "nested begin" : "end without begin") << " on " << index;
        open[index] = starting;
        ++(starting ? begins : ends);
    }

    bool anyOpen() const
    {
        for (const auto& [index, isOpen] : open)
            if (isOpen)
                return true;
        return false;
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::map<int, bool> open;
    int begins = 0, ends = 0, writes = 0;
};

juce::MouseEvent mouseAt (juce::Component& c, float y, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {20.0f, y}, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             {20.0f, 100.0f}, now, clicks, false);
}

const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
const juce::ModifierKeys shiftLeft{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier};

struct DuckPanelTest : ::testing::Test
{
    /** Commits a typed text as the label's editor does when Return is pressed. */
    static void type (ValueField& field, const juce::String& text)
    {
        field.mouseDoubleClick (mouseAt (field, 10.0f, {}, 2));
        auto* editor = field.getLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        field.getLabel().hideEditor (false);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    DuckPanel panel{host.tree};
};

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
        {"duckRangeDb", "12 dB", -12.0f, true},      {"duckRangeDb", "-75", -10.0f, false},
        {"duckRangeDb", "60", -60.0f, true},         {"duckRangeDb", " 3.5DB ", -3.5f, true},
        {"duckThresholdDb", "12db", -12.0f, true},   {"duckThresholdDb", "-12", -12.0f, true},
        {"duckThresholdDb", "80.001", -20.0f, false},
        {"duckAttackMs", "5 ms", 5.0f, true},        {"duckAttackMs", "5ms", 5.0f, true},
        {"duckAttackMs", "0.005", 0.01f, true},      {"duckAttackMs", "1000.004", 10.0f, false},
        {"duckAttackMs", "1000", 1000.0f, true},     {"duckAttackMs", "+7.5", 7.5f, true},
        {"duckAttackMs", "-5", 10.0f, false},        {"duckAttackMs", "1e3", 10.0f, false},
        {"duckAttackMs", "5 5", 10.0f, false},       {"duckAttackMs", ".", 10.0f, false},
        {"duckAttackMs", "-", 10.0f, false},         {"duckAttackMs", "", 10.0f, false},
        {"duckAttackMs", "5 s", 10.0f, false},       {"duckAttackMs", "1,5", 10.0f, false},
        {"duckReleaseMs", " 250.126 ", 250.13f, true}, {"duckReleaseMs", ".5", 0.5f, true},
        {"duckReleaseMs", "inf", 200.0f, false},
    };
    const std::map<juce::String, ValueField*> fields{{"duckRangeDb", &panel.getRange()},
                                                     {"duckThresholdDb", &panel.getThreshold()},
                                                     {"duckAttackMs", &panel.getAttack()},
                                                     {"duckReleaseMs", &panel.getRelease()}};
    for (const auto& c : cases)
    {
        host.tree.getParameter (c.id)->setValueNotifyingHost (host.tree.getParameter (c.id)->getDefaultValue());
        Gestures gestures (host);
        auto& field = *fields.at (c.id);
        type (field, c.typed);

        auto* parameter = host.tree.getParameter (c.id);
        EXPECT_NEAR (host.value (c.id), c.expected, 1e-4f) << c.id << " \"" << c.typed << "\"";
        EXPECT_EQ (gestures.begins, c.written ? 1 : 0) << c.typed;
        EXPECT_EQ (gestures.ends, gestures.begins) << c.typed;
        // Accepted or not, the field shows the parameter's own text afterwards.
        EXPECT_EQ (field.getLabel().getText(), parameter->getText (parameter->getValue(), 32)) << c.typed;
        EXPECT_FALSE (field.getLabel().isBeingEdited());
    }
}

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
    const Case cases[] = {{-30.0f, leftButton, 0.75f},  {-30.0f, shiftLeft, 0.3f}, {230.0f, leftButton, 0.0f},
                          {-1000.0f, leftButton, 1.0f}, {100.0f, leftButton, 0.25f}};
    auto* attack = host.tree.getParameter ("duckAttackMs");
    auto& field = panel.getAttack();
    for (const auto& c : cases)
    {
        attack->setValueNotifyingHost (0.25f);
        Gestures gestures (host);
        field.mouseDown (mouseAt (field, 100.0f, leftButton));
        field.mouseDrag (mouseAt (field, 40.0f, c.mods));
        field.mouseDrag (mouseAt (field, c.toY, c.mods));
        EXPECT_TRUE (field.isDragging());
        field.mouseUp (mouseAt (field, c.toY, {}));
        EXPECT_NEAR (attack->getValue(), c.expected, 1e-6f) << c.toY;
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (field.getLabel().getText(), attack->getText (attack->getValue(), 32));
    }
}

TEST_F (DuckPanelTest, DoubleClickEndsTheDragGestureBeforeTheEditorOpens)
{
    Gestures gestures (host);
    auto& field = panel.getThreshold();
    field.mouseDown (mouseAt (field, 100.0f, leftButton));
    field.mouseDrag (mouseAt (field, 90.0f, leftButton));
    field.mouseDoubleClick (mouseAt (field, 90.0f, leftButton, 2));
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (gestures.anyOpen());
    ASSERT_TRUE (field.getLabel().isBeingEdited());

    // The whole text is selected, so typing replaces it.
    auto* editor = field.getLabel().getCurrentTextEditor();
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, editor->getTotalNumChars()));

    // A press while the editor is open starts no drag.
    field.mouseDown (mouseAt (field, 100.0f, leftButton));
    field.mouseDrag (mouseAt (field, 0.0f, leftButton));
    field.mouseUp (mouseAt (field, 0.0f, {}));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_FALSE (field.isDragging());
    field.getLabel().hideEditor (true);
}

TEST_F (DuckPanelTest, TheEditorTakesClicksOnItsTextTheFieldAllOthers)
{
    panel.setBounds (0, 0, 370, 304);
    auto& field = panel.getAttack();
    const juce::Point<int> onText{field.getWidth() / 2, field.getHeight() / 2};
    EXPECT_EQ (field.getComponentAt (onText), &field);

    field.mouseDoubleClick (mouseAt (field, 10.0f, {}, 2));
    auto* editor = field.getLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The caret goes where the text is clicked; the margin still belongs to the field.
    EXPECT_EQ (field.getComponentAt (onText), editor);
    EXPECT_EQ (field.getComponentAt (juce::Point<int> (2, 2)), &field);
    field.getLabel().hideEditor (true);
}

TEST_F (DuckPanelTest, DestroyingAPanelMidDragEndsTheGesture)
{
    Gestures gestures (host);
    {
        DuckPanel doomed (host.tree);
        doomed.getRelease().mouseDown (mouseAt (doomed.getRelease(), 100.0f, leftButton));
        doomed.getRelease().mouseDrag (mouseAt (doomed.getRelease(), 50.0f, leftButton));
        EXPECT_TRUE (gestures.anyOpen());
    }
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (gestures.anyOpen());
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
    const ValueField* fields[] = {&panel.getRange(), &panel.getThreshold(), &panel.getAttack(),
                                  &panel.getRelease()};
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
