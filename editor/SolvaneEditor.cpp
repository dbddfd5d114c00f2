/*
 * Builds the panel's controls, wires their callbacks to the processor's parameters, and redraws
 * them from those parameters. A user action ends in a parameter write, and the listener's flag
 * then brings the new value back to the panel through timerCallback and refreshAll, so the widgets
 * mirror the parameters and hold no second copy of them. Steps, programs and gains are clamped on
 * the way in, because the highest step of a lever depends on the current program. Construction
 * order matters: the controls must exist and be registered before the first resize scales them and
 * the first refresh fills them.
 */
#include "editor/SolvaneEditor.h"

#include "editor/CalMenu.h"
#include "editor/EditorLayout.h"
#include "editor/HelpTexts.h"
#include "params/FaderLaw.h"
#include "params/ValueText.h"
#include "plugin/MeterCalibration.h"
#include "ui/DuckPanel.h"
#include "ui/Palette.h"

namespace
{
using sv::params::Joy;
using sv::ui::BarButton;
using Field = sv::ui::SegmentDisplay::Field;

// Describes a run of character cells in a segment display. The reflections display has six cells,
// split by field (0, 3) and field (3, 3) into two neighbouring fields of three.
Field field (int first, int count, bool alignLeft = false)
{
    Field f;
    f.first = first;
    f.count = count;
    f.alignLeft = alignLeft;
    return f;
}

/** A bottom-bar rectangle whose x the bottom-bar layout sets. */
juce::Rectangle<float> barRect (float width, float y = sv::layout::barY, float height = sv::layout::barHeight)
{
    return {0.0f, y, width, height};
}

// Turns a signed pan position into bubble text: the sign picks the letter and the magnitude
// becomes a percentage, so -0.25 reads "L 25.00 %".
juce::String panText (float v)
{
    const float magnitude = std::abs (v);
    // Anything under half a percent counts as the middle: 0.004 reads "Centre", not "R 0.40 %".
    if (magnitude < 0.005f)
        return "Centre";
    return juce::String (v < 0.0f ? "L " : "R ") + juce::String ((double)(magnitude * 100.0f), 2) + " %";
}
} // namespace

// Adding and removing listeners both walk this list, which keeps the two paired. The size must
// match the number of ids: a missing entry would leave a null pointer in the array.
const std::array<const char*, 22> SolvaneEditor::listenedIds{
    "program",     "mix",        "pan",         "stereoWidth",     "inputGain",    "outputGain",   "power", "link",
    "transformer", "trueStereo", "sixteenBit",  "duckEnabled",     "lowpass",      "delay",        "ampl",  "lf",
    "rt",          "hf",         "duckRangeDb", "duckThresholdDb", "duckAttackMs", "duckReleaseMs"};

SolvaneEditor::PanelLookAndFeel::PanelLookAndFeel()
{
    // The colours are in ARGB order, so the leading f2 makes the background about 95 % opaque (242
    // of 255).
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xf2161615u));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffe6e6e2u));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff4a4a47u));
}

// The initialiser list already calls findParameter, which works because processor is the first
// member to be initialised. The image cache and the bubble also come before the widgets that
// receive them. Rectangles made by barRect stand at x = 0 until layoutBottomBar moves them.
SolvaneEditor::SolvaneEditor (SolvaneProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), powerButton (images),
      programDisplay (sv::layout::programDisplayRect, 5, {field (0, 5, true)}),
      lowpassDisplay (sv::layout::lowpassDisplayRect, 3, {field (0, 3)}),
      reflectionsDisplay (sv::layout::reflectionsDisplayRect, 6, {field (0, 3), field (3, 3)}),
      decayDisplay (sv::layout::decayDisplayRect, 9, {field (0, 3), field (3, 3), field (6, 3)}),
      panKnob (images, findParameter ("pan"), bubble, panText),
      widthKnob (barRect (sv::layout::widthKnobWidth, sv::layout::widthKnobY, sv::layout::widthKnobHeight),
                 findParameter ("stereoWidth"), bubble, sv::params::widthText, "WIDTH"),
      mixFader (images, sv::layout::Image::redFader, sv::layout::mixFaderPlace.x, sv::layout::mixFaderPlace.top,
                sv::layout::mixFaderPlace.bottom, findParameter ("mix"), bubble, sv::params::mixText),
      inputFader (images, sv::layout::Image::whiteFader, sv::layout::inputFaderPlace.x, sv::layout::inputFaderPlace.top,
                  sv::layout::inputFaderPlace.bottom, findParameter ("inputGain"), bubble, sv::params::gainText),
      outputFader (images, sv::layout::Image::whiteFader, sv::layout::outputFaderPlace.x,
                   sv::layout::outputFaderPlace.top, sv::layout::outputFaderPlace.bottom, findParameter ("outputGain"),
                   bubble, sv::params::gainText),
      presetBar (p.presetManager, *this), linkButton (images, sv::layout::linkImageArea),
      duckerButton (barRect (sv::layout::duckerWidth), "DUCKER", BarButton::Kind::toggle, 28.0f),
      transformerButton (barRect (sv::layout::transformerWidth), "XFMR", BarButton::Kind::toggle, 34.0f),
      sixteenBitButton (barRect (sv::layout::sixteenBitWidth), "FLOAT", BarButton::Kind::toggle, 34.0f),
      trueStereoButton (barRect (sv::layout::trueStereoWidth), "ORIGINAL", BarButton::Kind::toggle, 34.0f),
      calButton (sv::layout::calButtonRect, sv::ui::calLabel (sv::design::defaultMeterCal), BarButton::Kind::push,
                 34.0f),
      helpButton (barRect (sv::layout::helpWidth), 34.0f),
      titleLabel (barRect (sv::layout::titleWidth), "SOLVANE", 42.0f, sv::design::gold, juce::Justification::centred),
      versionLabel (barRect (0.0f), versionText(), 30.0f, sv::design::labelDimmed, juce::Justification::centredRight)
{
    setLookAndFeel (&lookAndFeel);
    // Holds only as long as paint covers the whole area, which its opening fillAll does.
    setOpaque (true);

    layoutBottomBar();
    setUpProgramControls();
    for (int lever = 0; lever < sv::params::joyCount; ++lever)
        setUpJoy (lever);
    setUpDisplays();
    setUpBarButtons();
    setUpKnobsAndFaders();
    // Needs the filled vectors of buttons, lights, joysticks and funnels, and must come before
    // restoreSize, whose resize scales only what is registered here.
    registerDesignComponents();
    // Listening starts before the first refresh, so a change that lands between the two raises the
    // flag and is picked up by a later tick.
    addParameterListeners();
    restoreSize();

    // Fills the panel before it is first shown. The flag starts raised and is not lowered here, so
    // the first tick refreshes once more.
    refreshAll();
    // About 30 ticks a second.
    startTimer (33);
}

// Takes the editor apart while its children are still alive: first input and the timer, then the
// boxes and menus, then open gestures and listeners, and the look last.
SolvaneEditor::~SolvaneEditor()
{
    releaseHeldMouseButton();
    stopTimer();
    // The boxes are associated with the editor and drawn in its look: they go first, at once.
    valueDialogs.closeAll();
    duckCallOut.close();
    // A menu of the panel (presets, calibration) closes with the window, not a tick later; its
    // result then finds the panel gone and does nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    // An open gesture would leave the host believing the linked gain is still being moved. Does
    // nothing when none is open.
    endLinkedGestures();
    // The processor outlives the editor and may report changes from other threads, so it must let
    // go of this pointer before the members are destroyed.
    removeParameterListeners();
    // The look is a member and dies before the Component base, which must not be left pointing at
    // it.
    setLookAndFeel (nullptr);
}

void SolvaneEditor::releaseHeldMouseButton()
{
    // A window closed under a held button never sees the release, and JUCE would take the
    // next press, in the next window, for the rest of that drag. End the drag here instead.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = mouse.getComponentUnderMouse();
    auto* peer = getPeer();
    // Acts only on a drag over this editor or one of its children. Drags elsewhere, and an editor
    // with no native window, are left alone.
    if (!mouse.isDragging() || peer == nullptr || under == nullptr || !(under == this || isParentOf (under)))
        return;

    // Only the mouse buttons are taken out; held keys such as shift stay in the modifiers.
    const auto buttonsUp = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    // The global state changes before the event is sent, so a handler that reads currentModifiers
    // also sees the button up.
    juce::ModifierKeys::currentModifiers = buttonsUp;
    // An event without buttons during a drag is what JUCE takes as the release. The peer expects
    // its own coordinates, hence the conversion from the screen position.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            peer->globalToLocal (mouse.getScreenPosition()), buttonsUp,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

juce::String SolvaneEditor::versionText() { return "v" + juce::String (JucePlugin_VersionString); }

// Construction ----------------------------------------------------------------------------------

void SolvaneEditor::layoutBottomBar()
{
    // The places depend on the measured width of the version text, so a longer version string can
    // shift its neighbours.
    const auto places = sv::layout::bottomBarPlaces (sv::layout::versionTextWidth (versionText()));
    // The label was built with zero width, so its whole rectangle is replaced; the other parts
    // keep their size and only get an x.
    versionLabel.design = {places.versionX, sv::layout::barY, places.versionWidth, sv::layout::barHeight};
    helpButton.design.setX (places.help);
    transformerButton.design.setX (places.transformer);
    sixteenBitButton.design.setX (places.sixteenBit);
    trueStereoButton.design.setX (places.trueStereo);
    duckerButton.design.setX (places.ducker);
    widthKnob.design.setX (places.widthKnob);
    titleLabel.design.setX (places.title);
}

void SolvaneEditor::setUpProgramControls()
{
    // Position k in both vectors is the program number. refreshAll relies on this when it lights
    // programLeds[k], and programArt must follow the same order.
    for (int k = 0; k < sv::params::programCount; ++k)
    {
        const auto& art = sv::layout::programArt[(size_t)k];
        auto button = std::make_unique<sv::ui::ProgramButton> (images,
                                                               juce::Rectangle<float> (art.buttonX, art.buttonY,
                                                                                       sv::layout::programButtonSize,
                                                                                       sv::layout::programButtonSize),
                                                               art.buttonOut, art.buttonIn);
        button->setTooltip (sv::ui::help::programButton ((sv::params::Program)k));
        // k is captured by value because the callback outlives the loop.
        button->onSelect = [this, k] { setProgram (k); };
        programButtons.push_back (std::move (button));

        auto led = std::make_unique<sv::ui::Led> (
            images,
            juce::Rectangle<float> (art.lightX, art.lightY, sv::layout::programLightSize, sv::layout::programLightSize),
            art.lightOn, art.lightOff);
        // Clicks on the light pass through to whatever lies beneath it.
        led->setInterceptsMouseClicks (false, false);
        programLeds.push_back (std::move (led));
    }
    powerButton.onToggle = [this] (bool on) { setSwitch ("power", on); };
}

// Appends one joystick and one funnel for a lever. It must be called for levers 0, 1, 2 and so on
// in order, since refreshJoys finds both by lever number. The joystick sends relative steps, the
// funnel an absolute position from 0 to 1.
void SolvaneEditor::setUpJoy (int lever)
{
    const auto joy = (Joy)lever;
    const auto& slot = sv::layout::joySlots[(size_t)lever];

    auto joystick = std::make_unique<sv::ui::Joystick> (images, slot.centreX, slot.centreY, slot.width, slot.height);
    joystick->onStep = [this, joy] (int direction, int repeats) { stepJoy (joy, direction, repeats); };
    // A callback and not a fixed number, because the highest step changes with the program.
    joystick->stepCount = [this, joy] { return joyMaxStep (joy); };
    joystick->onReset = [this, joy] { resetJoy (joy); };
    joysticks.push_back (std::move (joystick));

    auto funnel = std::make_unique<sv::ui::Funnel> (lever);
    funnel->onMove = [this, joy] (float position) { setJoyNormalised (joy, position); };
    // The 0 stands for no repeats; stepJoy raises it to 1, so each wheel call moves one step.
    funnel->onWheel = [this, joy] (int direction) { stepJoy (joy, direction, 0); };
    funnel->onReset = [this, joy] { resetJoy (joy); };
    funnels.push_back (std::move (funnel));
}

// Maps a lever to its display and to the field's position in the list the constructor gave that
// display. Reordering those lists means changing the indices here.
std::pair<sv::ui::SegmentDisplay*, int> SolvaneEditor::leverFieldPlace (int lever)
{
    switch ((Joy)lever)
    {
    case Joy::Lowpass:
        return {&lowpassDisplay, 0};
    case Joy::Delay:
        return {&reflectionsDisplay, 0};
    case Joy::Ampl:
        return {&reflectionsDisplay, 1};
    case Joy::LF:
        return {&decayDisplay, 0};
    case Joy::RT:
        return {&decayDisplay, 1};
    case Joy::HF:
        break;
    }
    // HF leaves the switch and ends here, as would a number outside the enum, so every path
    // returns a valid place.
    return {&decayDisplay, 2};
}

// Callers use the pointer unchecked, so every index from leverFieldPlace must exist in its
// display.
sv::ui::SegmentDisplay::Field* SolvaneEditor::leverField (int lever)
{
    const auto [display, index] = leverFieldPlace (lever);
    return display->getField (index);
}

void SolvaneEditor::setUpDisplays()
{
    programDisplay.setTooltip (sv::ui::help::programDisplay);
    lowpassDisplay.setTooltip (sv::ui::help::lowpassDisplay);
    for (int lever = 0; lever < sv::params::joyCount; ++lever)
    {
        const auto joy = (Joy)lever;
        auto* f = leverField (lever);
        // The sum may overshoot, as setJoyStep clamps it: step 2 with a count of -5 gives -3 and
        // ends at 0.
        f->step = [this, joy] (int count) { setJoyStep (joy, joyStep (joy) + count); };
        f->reset = [this, joy] { resetJoy (joy); };
        f->prompt = [this, joy] { valueDialogs.promptJoyValue (joy, {}); };
    }
    programDisplay.getField (0)->step = [this] (int count) { stepProgram (count); };
}

void SolvaneEditor::setUpBarButtons()
{
    sixteenBitButton.setAlwaysLit();
    trueStereoButton.setAlwaysLit();
    // The tooltip switch is not a parameter, so refreshAll never touches this button; it is set
    // here and in setTooltipsOn.
    helpButton.setOn (storedTooltipsOn());
    helpButton.onToggle = [this] (bool on) { setTooltipsOn (on); };
    linkButton.setTooltip (sv::ui::help::link);
    linkButton.onToggle = [this] (bool on) { setSwitch ("link", on); };
    duckerButton.dimWhenOff = true;
    duckerButton.setTooltip (sv::ui::help::ducker);
    // A click opens the ducker's panel whichever state the button reports, and does not switch the
    // ducker. The button's light comes from duckEnabled in refreshAll.
    duckerButton.onToggle = [this] (bool)
    { duckCallOut.open (sv::ui::createDuckPanel (processor.parameters), duckerButton.getBounds(), *this); };
    transformerButton.setTooltip (sv::ui::help::transformer);
    transformerButton.onToggle = [this] (bool on) { setSwitch ("transformer", on); };
    sixteenBitButton.setTooltip (sv::ui::help::sixteenBit);
    sixteenBitButton.onToggle = [this] (bool on) { setSwitch ("sixteenBit", on); };
    trueStereoButton.onToggle = [this] (bool on) { setSwitch ("trueStereo", on); };
    // Relaxed order is enough: the index is a single number and no other data is read on the
    // strength of it.
    shownCalIndex = sv::design::clampMeterCal (processor.meterCalIndex.load (std::memory_order_relaxed));
    calButton.setTooltip (sv::ui::help::cal);
    calButton.setLabel (sv::ui::calLabel (shownCalIndex));
    // The menu's callback updates the label and shownCalIndex at once, without waiting for the
    // next tick.
    calButton.onClick = [this]
    {
        sv::ui::showCalMenu (processor, calButton,
                             [this] (int index)
                             {
                                 shownCalIndex = index;
                                 calButton.setLabel (sv::ui::calLabel (index));
                             });
    };
}

void SolvaneEditor::setUpKnobsAndFaders()
{
    widthKnob.onPrompt = [this] { valueDialogs.promptWidthValue ({}); };
    mixFader.tip = sv::ui::help::mixFader;
    inputFader.tip = sv::ui::help::inputFader;
    outputFader.tip = sv::ui::help::outputFader;
    // from and to are fader positions before and after the move. The link switch is read on every
    // move, so a change during a drag counts from the next move on.
    inputFader.onMove = [this] (float from, float to)
    {
        if (isOn ("link"))
            moveLinked (findParameter ("outputGain"), from, to);
    };
    outputFader.onMove = [this] (float from, float to)
    {
        if (isOn ("link"))
            moveLinked (findParameter ("inputGain"), from, to);
    };
    // Closes the linked gesture without asking whether link is still on; otherwise switching link
    // off during a drag would leave it open.
    outputFader.onEnd = [this] { endLinkedGestures(); };
    inputFader.onEnd = outputFader.onEnd;
}

// Collects plain pointers that own nothing; the members own the parts. The order is also the
// stacking order, as JUCE puts later children in front: joysticks lie over funnels and lights over
// program buttons.
void SolvaneEditor::registerDesignComponents()
{
    for (auto& f : funnels)
        designComponents.push_back (f.get());
    for (auto& j : joysticks)
        designComponents.push_back (j.get());
    for (auto& b : programButtons)
        designComponents.push_back (b.get());
    for (auto& l : programLeds)
        designComponents.push_back (l.get());
    for (sv::ui::DesignComponent* c : std::initializer_list<sv::ui::DesignComponent*>{
             &powerButton,      &programDisplay, &lowpassDisplay, &reflectionsDisplay, &decayDisplay,
             &levelMeter,       &panKnob,        &widthKnob,      &mixFader,           &inputFader,
             &outputFader,      &linkButton,     &duckerButton,   &transformerButton,  &sixteenBitButton,
             &trueStereoButton, &calButton,      &helpButton,     &titleLabel,         &versionLabel})
        designComponents.push_back (c);
    for (auto* c : {&presetBar.getPreviousButton(), &presetBar.getNextButton(), &presetBar.getNameButton(),
                    &presetBar.getSaveButton()})
        designComponents.push_back (c);

    // A part that already has a parent stays with it and is only scaled here.
    for (auto* c : designComponents)
        if (c->getParentComponent() == nullptr)
            addAndMakeVisible (c);
    // Added last, so it appears in front of the registered controls, and added hidden until it is
    // needed.
    addChildComponent (bubble);
}

void SolvaneEditor::addParameterListeners()
{
    for (const auto* id : listenedIds)
        processor.parameters.addParameterListener (id, this);
    // Changes reported by the preset manager take the same route as parameter changes: they raise
    // the flag and leave the drawing to the timer.
    processor.presetManager.setOnChange ([this] { refreshPending.exchange (true); });
}

void SolvaneEditor::removeParameterListeners()
{
    // The callback captures this, so it is replaced with an empty one before the editor goes.
    processor.presetManager.setOnChange ({});
    for (const auto* id : listenedIds)
        processor.parameters.removeParameterListener (id, this);
}

void SolvaneEditor::restoreSize()
{
    // Read before anything below can resize the window, because resized() stores the current width
    // and would overwrite the saved one.
    const int width = sv::layout::restoredEditorWidth (storedWidth());
    setResizable (true, true);
    setResizeLimits (sv::layout::minEditorWidth, sv::layout::minEditorHeight, sv::layout::maxEditorWidth,
                     sv::layout::maxEditorHeight);
    getConstrainer()->setFixedAspectRatio ((double)sv::layout::editorAspectRatio);
    // Runs resized() and so gives every registered part its first scale. The height follows from
    // the width to match the fixed ratio.
    setSize (width, sv::layout::editorHeightFor (width));
}

void SolvaneEditor::paint (juce::Graphics& g)
{
    // One factor, taken from the width, scales everything: a window at half the design width gives
    // 0.5.
    const float s = (float)getWidth() / sv::layout::editorDesignWidth;
    g.fillAll (sv::design::barColour);
    sv::ui::drawFitted (g, images, sv::layout::Image::main,
                        {0.0f, 0.0f, sv::layout::editorDesignWidth * s, sv::layout::panelDesignHeight * s});
    g.setColour (sv::design::gold.withAlpha ((juce::uint8)0x8c));
    // The line is 4 design units thick but never under one pixel: at a scale of 0.2 it would be
    // 0.8, so 1 is used.
    g.fillRect (juce::Rectangle<float> (0.0f, sv::layout::panelDesignHeight * s, (float)getWidth(),
                                        juce::jmax (4.0f * s, 1.0f)));
}

void SolvaneEditor::resized()
{
    const float s = (float)getWidth() / sv::layout::editorDesignWidth;
    // Cached pictures belong to the previous scale, so they are dropped before the parts take the
    // new one.
    images.clear();
    presetBar.applyScale (s);
    for (auto* c : designComponents)
        c->applyScale (s);
    storeWidth (getWidth());
}

// Refresh ---------------------------------------------------------------------------------------

void SolvaneEditor::parameterChanged (const juce::String&, float) { refreshPending.exchange (true); }

// Polls what has no listener (calibration, level, clipping, channel counts), then runs at most one
// refresh, however many changes arrived since the last tick.
void SolvaneEditor::timerCallback()
{
    const int cal = processor.meterCalIndex.load (std::memory_order_relaxed);
    if (cal != shownCalIndex)
    {
        shownCalIndex = cal;
        calButton.setLabel (sv::ui::calLabel (shownCalIndex));
    }

    const float level = processor.meterLevel.load (std::memory_order_relaxed);
    // Reads and clears in one step, so a clip raised by the audio side between a separate read and
    // clear cannot be lost.
    const bool clip = processor.clipFlag.exchange (false);
    // Clamped because the index was stored just as it was read and now selects a table entry.
    levelMeter.setLevel (level, clip, sv::design::meterCalDbFs[sv::design::clampMeterCal (shownCalIndex)]);

    // True stereo needs two channels both in and out, the width knob only two out. With one
    // channel in and two out, inOut is false and out is true.
    const bool inOut = processor.getTotalNumInputChannels() >= 2 && processor.getTotalNumOutputChannels() >= 2;
    const bool out = processor.getTotalNumOutputChannels() >= 2;
    if (inOut != stereoInOut || out != stereoOut)
        refreshPending.exchange (true);

    // The flag is lowered before the refresh. A change that arrives while refreshAll runs raises
    // it again for the next tick; lowering it afterwards would drop that change.
    if (refreshPending.exchange (false))
        refreshAll();
}

void SolvaneEditor::refreshAll()
{
    const int program = currentProgram();
    for (int k = 0; k < sv::params::programCount; ++k)
        programLeds[(size_t)k]->setOn (k == program);
    programDisplay.setText (0, sv::params::programName ((sv::params::Program)program));

    powerButton.setOn (isOn ("power"));
    linkButton.setLinked (isOn ("link"));
    transformerButton.setOn (isOn ("transformer"));
    const bool sixteenBit = isOn ("sixteenBit");
    sixteenBitButton.setOn (sixteenBit);
    sixteenBitButton.setLabel (sixteenBit ? "16-BIT" : "FLOAT");

    // Both channel flags must be up to date before refreshStereoTips builds its key from them.
    stereoInOut = processor.getTotalNumInputChannels() >= 2 && processor.getTotalNumOutputChannels() >= 2;
    trueStereoButton.setEnabled (stereoInOut);
    stereoOut = processor.getTotalNumOutputChannels() >= 2;
    widthKnob.setEnabled (stereoOut);

    duckerButton.setOn (isOn ("duckEnabled"));
    const bool trueStereo = isOn ("trueStereo");
    trueStereoButton.setOn (trueStereo);
    trueStereoButton.setLabel (trueStereo ? "TRUE ST" : "ORIGINAL");

    refreshStereoTips (trueStereo);
    refreshJoys (program);
    presetBar.refresh();
}

void SolvaneEditor::refreshStereoTips (bool trueStereo)
{
    // Packs the three flags into one number: stereo in and out with true stereo on gives 1 + 2 + 4
    // = 7, one channel in and two out with it off gives 2. The initial -1 matches no combination,
    // so the first call sets the tips.
    const int key = (stereoInOut ? 1 : 0) + 2 * (stereoOut ? 1 : 0) + 4 * (trueStereo ? 1 : 0);
    if (key == shownStereoTipsKey)
        return;
    shownStereoTipsKey = key;
    trueStereoButton.setTooltip (sv::ui::help::trueStereo (stereoInOut, trueStereo));
    panKnob.tip = sv::ui::help::pan (stereoOut, trueStereo);
    widthKnob.tip = sv::ui::help::width (stereoOut);
}

// Brings funnels, joysticks, displays and tips in line with the levers. It compares the stored
// steps first and returns early when neither they nor the program changed, as on a refresh caused
// by a fader.
void SolvaneEditor::refreshJoys (int program)
{
    std::array<int, sv::params::joyCount> steps{};
    for (int i = 0; i < sv::params::joyCount; ++i)
        steps[(size_t)i] = joyStep ((Joy)i);
    if (program == shownProgram && steps == shownSteps)
        return;
    shownProgram = program;
    shownSteps = steps;

    const auto prog = (sv::params::Program)program;
    std::array<sv::params::JoyValue, sv::params::joyCount> values;
    std::array<int, sv::params::joyCount> programSteps{}; // limited to the program's highest step
    for (int i = 0; i < sv::params::joyCount; ++i)
    {
        const auto joy = (Joy)i;
        const int max = sv::params::joyMaxStepFor (prog, joy);
        // A stored step can lie above what this program allows. Only the shown step is limited;
        // the parameter keeps its value, so with 20 stored and a highest step of 15 the panel
        // shows 15, and 20 returns under a program that allows it.
        const int s = programSteps[(size_t)i] = juce::jmin (steps[(size_t)i], max);
        values[(size_t)i] = sv::params::joyValue (prog, joy, s);

        // Requires a highest step above zero for every program and lever.
        funnels[(size_t)i]->setLevel ((float)s / (float)max);
        const bool dim = !values[(size_t)i].valid;
        for (sv::ui::DesignComponent* c :
             {(sv::ui::DesignComponent*)funnels[(size_t)i].get(), (sv::ui::DesignComponent*)joysticks[(size_t)i].get()})
            if (c->dimmed != dim)
            {
                c->dimmed = dim;
                c->repaint();
            }
        const auto tip = sv::ui::help::joy (prog, joy);
        joysticks[(size_t)i]->setTooltip (tip);
        funnels[(size_t)i]->setTooltip (tip);
    }

    for (int i = 0; i < sv::params::joyCount; ++i)
    {
        const auto [display, field] = leverFieldPlace (i);
        display->setText (field, values[(size_t)i].text);
    }
    for (int i = 0; i < sv::params::joyCount; ++i)
    {
        const auto joy = (Joy)i;
        const auto [display, field] = leverFieldPlace (i);
        display->fieldTips[(size_t)field] = sv::ui::help::leverFieldTip (prog, joy, programSteps[(size_t)i]);
    }
}

// Parameter helpers -----------------------------------------------------------------------------

juce::RangedAudioParameter& SolvaneEditor::findParameter (const char* id) const
{
    // The id must exist in the parameter tree: the assertion checks this in debug builds only, and
    // the result is used as a reference.
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

float SolvaneEditor::realValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
}

// The value is in the parameter's own range, not 0 to 1. Each call is a complete gesture, so it
// suits single changes; moveLinked, which keeps a gesture open over many moves, sets its parameter
// directly.
void SolvaneEditor::setParameterValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    parameter.endChangeGesture();
}

int SolvaneEditor::currentProgram() const
{
    // Clamped because the result is cast to Program and compared with light numbers.
    return juce::jlimit (0, sv::params::programCount - 1, juce::roundToInt (realValue (findParameter ("program"))));
}

// The step as stored, which may exceed the current program's highest; callers limit it where that
// matters.
int SolvaneEditor::joyStep (Joy joy) const
{
    return juce::roundToInt (realValue (findParameter (sv::params::joyId (joy))));
}

void SolvaneEditor::setProgram (int program)
{
    setParameterValue (findParameter ("program"), (float)juce::jlimit (0, sv::params::programCount - 1, program));
}

// There is no wrap-around: one down from program 0 asks for -1, which setProgram turns back into
// 0.
void SolvaneEditor::stepProgram (int count) { setProgram (currentProgram() + (count > 0 ? 1 : -1)); }

// Levers ----------------------------------------------------------------------------------------

int SolvaneEditor::joyMaxStep (Joy joy) const { return sv::params::joyMaxStepFor (programEnum(), joy); }

void SolvaneEditor::setJoyStep (Joy joy, int step)
{
    const int clamped = juce::jlimit (0, joyMaxStep (joy), step);
    // An unchanged step writes nothing, so a funnel drag within one step sends the host no
    // gestures.
    if (clamped == joyStep (joy))
        return;
    setParameterValue (findParameter (sv::params::joyId (joy)), (float)clamped);
}

void SolvaneEditor::stepJoy (Joy joy, int delta, int repeats)
{
    // The stored step is limited before the delta is added. With 20 stored and 15 the highest, one
    // step down gives 14; without the limit it would give 19, be clamped to 15, and the panel
    // would not move.
    setJoyStep (joy, juce::jmin (joyStep (joy), joyMaxStep (joy)) + delta * juce::jmax (1, repeats));
}

void SolvaneEditor::resetJoy (Joy joy) { setJoyStep (joy, sv::params::joyDefaultStep (joy)); }

void SolvaneEditor::setJoyNormalised (Joy joy, float position)
{
    // The reverse of the level set in refreshJoys: with a highest step of 15, position 0.52 gives
    // 7.8 and becomes step 8.
    setJoyStep (joy, juce::roundToInt (juce::jlimit (0.0f, 1.0f, position) * (float)joyMaxStep (joy)));
}

// Linked gains ----------------------------------------------------------------------------------

void SolvaneEditor::moveLinked (juce::RangedAudioParameter& other, float oldPosition, float newPosition)
{
    // The difference is taken in decibels, not in position. If the moved gain goes from -10 to -6
    // dB, the change is +4 and the other gain drops from 0 to -4, which keeps their sum.
    const float change = sv::params::faderDb (newPosition) - sv::params::faderDb (oldPosition);
    // At either limit the rest of the change is dropped: 10 dB with a change of -5 would be 15 and
    // stops at 12.
    const float target = juce::jlimit (-100.0f, 12.0f, sv::params::faderDb (other.getValue()) - change);
    const float position = juce::jlimit (0.0f, 1.0f, sv::params::gainMark (target));

    // The first move of a drag opens the gesture and later moves reuse it. A gesture still open on
    // another gain is ended first, so at most one is open.
    if (linkedGesture != &other)
    {
        endLinkedGestures();
        other.beginChangeGesture();
        linkedGesture = &other;
    }
    other.setValueNotifyingHost (position);
}

// May be called at any time and more than once: clearing the pointer ensures each begun gesture is
// ended exactly once.
void SolvaneEditor::endLinkedGestures()
{
    if (linkedGesture == nullptr)
        return;
    linkedGesture->endChangeGesture();
    linkedGesture = nullptr;
}

// The tooltip switch ---------------------------------------------------------------------------

void SolvaneEditor::setTooltipsOn (bool on)
{
    // Stored with the processor, so the choice survives this window. The tip window asks the
    // button itself, so tips follow as soon as setOn has run.
    storeTooltipsOn (on);
    helpButton.setOn (on);
}

// UI settings -----------------------------------------------------------------------------------

bool SolvaneEditor::storedTooltipsOn() const { return processor.tooltipsOn(); }

void SolvaneEditor::storeTooltipsOn (bool on) { processor.setTooltipsOn (on); }

int SolvaneEditor::storedWidth() const { return processor.getUiWidth(); }

// Called on every resize; the next editor reads the width back in restoreSize.
void SolvaneEditor::storeWidth (int width) { processor.setUiWidth (width); }
