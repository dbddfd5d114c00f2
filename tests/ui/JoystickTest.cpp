#include "ui/Joystick.h"

#include "support/ManualClock.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using sv::test::SyntheticMouse;

struct Step
{
    double atMs; // since the press
    int direction;
    int count;
};

// A lever at the editor's default size whose timer the test runs by hand: each callback comes
// exactly when the timer's interval has passed since it was last (re)started.
struct Lever
{
    Lever()
    {
        joy.clock = clock.function();
        joy.applyScale (0.4f);
        joy.onStep = [this] (int d, int n) { steps.push_back ({clock.now - pressedAt, d, n}); };
    }

    void press (float y, juce::ModifierKeys mods = {})
    {
        pressedAt = clock.now;
        mouse.press (30.0f, y, mods);
        nextFire = clock.now + joy.getTimerInterval();
    }

    void drag (float y)
    {
        const int before = joy.currentDirection();
        const auto stepsBefore = steps.size();
        mouse.drag (30.0f, y);
        if (joy.currentDirection() != before || steps.size() != stepsBefore)
            nextFire = clock.now + joy.getTimerInterval();
    }

    void release() { mouse.release (30.0f, mouse.downPosition.y); }

    // Runs the timer up to `ms` after the press.
    void runTo (double ms)
    {
        const double end = pressedAt + ms;
        while (joy.isTimerRunning() && nextFire <= end)
        {
            clock.now = nextFire;
            joy.timerCallback();
            nextFire = clock.now + joy.getTimerInterval();
        }
        clock.now = end;
    }

    int stepsBetween (double fromMs, double toMs) const
    {
        int total = 0;
        for (const auto& s : steps)
            if (s.atMs > fromMs && s.atMs <= toMs)
                total += s.count;
        return total;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    sv::ui::Joystick joy{images, 897.0f, 1167.0f, 193.0f, 193.0f};
    SyntheticMouse mouse{joy};
    sv::test::ManualClock clock;
    std::vector<Step> steps;
    double pressedAt = 0.0;
    double nextFire = 0.0;
};

// Steps a held lever makes in a window, from the rate law integrated: 4 b^(t - 1) per second from
// t = 1 s, b = log10(max(16, n) / 16) + 2, until the rate reaches n.
double expectedSteps (int n, double t0, double t1)
{
    const double b = std::log10 (std::max (16.0, (double)n) / 16.0) + 2.0;
    const double capAt = 1.0 + std::log (n / 4.0) / std::log (b);
    const auto rising = [b] (double u, double v)
    { return 4.0 * (std::pow (b, v - 1.0) - std::pow (b, u - 1.0)) / std::log (b); };
    if (t1 <= capAt)
        return rising (t0, t1);
    if (t0 >= capAt)
        return n * (t1 - t0);
    return rising (t0, capAt) + n * (t1 - capAt);
}

TEST (Joystick, UpperHalfStepsUpAndTheMiddleRowStepsDown)
{
    Lever lever;
    const int h = lever.joy.getHeight();
    ASSERT_EQ (h, 77);
    const struct
    {
        float y;
        int direction;
    } cases[] = {{0.0f, 1}, {(float)(h / 2 - 1), 1}, {(float)(h / 2), -1}, {(float)(h - 1), -1}};
    for (const auto& c : cases)
    {
        lever.steps.clear();
        lever.press (c.y);
        ASSERT_EQ (lever.steps.size(), 1u) << c.y;
        EXPECT_EQ (lever.steps[0].direction, c.direction) << c.y;
        EXPECT_EQ (lever.steps[0].count, 1);
        EXPECT_EQ (lever.joy.currentDirection(), c.direction);
        lever.release();
        EXPECT_EQ (lever.joy.currentDirection(), 0);
    }
}

TEST (Joystick, HoldingStepsAtZeroHalfAndOneSecondThenRepeatsFast)
{
    Lever lever;
    lever.joy.stepCount = [] { return 15; };
    lever.press (5.0f);
    lever.runTo (1000.0);
    ASSERT_EQ (lever.steps.size(), 3u);
    EXPECT_DOUBLE_EQ (lever.steps[1].atMs, 500.0);
    EXPECT_DOUBLE_EQ (lever.steps[2].atMs, 1000.0);
    EXPECT_EQ (lever.joy.getTimerInterval(), 20);

    // From one second the rate starts at 4 a second and grows while the credit builds up: the
    // twelfth 20 ms tick brings the credit past one step.
    lever.runTo (1239.0);
    EXPECT_EQ (lever.steps.size(), 3u);
    lever.runTo (1240.0);
    ASSERT_EQ (lever.steps.size(), 4u);
    EXPECT_DOUBLE_EQ (lever.steps[3].atMs, 1240.0);
    EXPECT_EQ (lever.steps[3].direction, 1);
    EXPECT_EQ (lever.steps[3].count, 1);
}

TEST (Joystick, FastRepeatFollowsTheRateLawForShortAndLongLevers)
{
    struct Window
    {
        double from, to; // seconds held
    };
    const struct
    {
        int n;
        std::vector<Window> windows;
    } levers[] = {
        {15, {{1.0, 2.0}, {2.0, 3.0}, {3.0, 4.0}, {4.0, 6.0}}},
        {999, {{1.0, 2.0}, {2.0, 3.0}, {3.0, 4.0}, {4.0, 5.0}, {5.2, 6.2}}},
        {7, {{3.0, 5.0}}},
    };
    for (const auto& l : levers)
    {
        Lever lever;
        lever.joy.stepCount = [n = l.n] { return n; };
        lever.press (5.0f);
        lever.runTo (6200.0);
        for (const auto& w : l.windows)
        {
            const double expected = expectedSteps (l.n, w.from, w.to);
            const int made = lever.stepsBetween (w.from * 1000.0, w.to * 1000.0);
            // The credit carries fractions between ticks, and the rate is taken at each tick's end.
            EXPECT_NEAR (made, expected, 1.0 + 0.03 * expected) << "n " << l.n << " from " << w.from;
        }
        for (const auto& s : lever.steps)
            EXPECT_LE (s.count, std::max (1, (int)std::ceil (l.n * 0.02) + 1)) << "n " << l.n;
    }
}

TEST (Joystick, ALongLeverGetsSeveralStepsPerTickAtFullRate)
{
    Lever lever;
    lever.joy.stepCount = [] { return 999; };
    lever.press (5.0f);
    lever.runTo (6000.0);
    const auto countBefore = lever.steps.size();
    lever.runTo (6020.0);
    ASSERT_EQ (lever.steps.size(), countBefore + 1);
    EXPECT_GE (lever.steps.back().count, 19);
    EXPECT_LE (lever.steps.back().count, 20);
}

TEST (Joystick, StepCountMissingActsAsFifteenAndBelowOneAsOne)
{
    const auto run = [] (std::function<int()> count)
    {
        Lever lever;
        lever.joy.stepCount = std::move (count);
        lever.press (5.0f);
        lever.runTo (5000.0);
        std::vector<std::pair<double, int>> made;
        for (const auto& s : lever.steps)
            made.push_back ({s.atMs, s.count});
        return made;
    };
    EXPECT_EQ (run (nullptr), run ([] { return 15; }));
    const auto zero = run ([] { return 0; });
    EXPECT_EQ (zero, run ([] { return -7; }));
    EXPECT_EQ (zero, run ([] { return 1; }));
    int total = 0;
    for (const auto& s : zero)
        total += s.second;
    // The three slow steps, then one a second from 1 s on (the fourth may wait for a tick on rounding).
    EXPECT_NEAR (total - 3, 4, 1);
}

TEST (Joystick, DragPastTheThresholdTurnsTheDirectionWithAFreshWait)
{
    Lever lever;
    // Threshold: 0.12 x 77 pixels = 9.24.
    lever.press (10.0f);
    lever.runTo (300.0);
    lever.drag (19.0f); // 9 pixels down: inside
    EXPECT_EQ (lever.joy.currentDirection(), 1);
    ASSERT_EQ (lever.steps.size(), 1u);

    lever.drag (20.0f); // 10 pixels down: past it
    EXPECT_EQ (lever.joy.currentDirection(), -1);
    ASSERT_EQ (lever.steps.size(), 2u);
    EXPECT_EQ (lever.steps[1].direction, -1);
    EXPECT_DOUBLE_EQ (lever.steps[1].atMs, 300.0);

    lever.runTo (799.0);
    EXPECT_EQ (lever.steps.size(), 2u);
    lever.runTo (800.0); // 500 ms after the turn
    ASSERT_EQ (lever.steps.size(), 3u);
    EXPECT_EQ (lever.steps[2].direction, -1);

    lever.runTo (900.0);
    lever.drag (12.0f); // back within the threshold: the pressed direction again, at once
    ASSERT_EQ (lever.steps.size(), 4u);
    EXPECT_EQ (lever.steps[3].direction, 1);
    EXPECT_DOUBLE_EQ (lever.steps[3].atMs, 900.0);
    lever.drag (11.0f); // no change of direction: nothing
    EXPECT_EQ (lever.steps.size(), 4u);

    lever.drag (0.0f); // 10 pixels up from a press in the upper half: still up
    EXPECT_EQ (lever.steps.size(), 4u);
}

TEST (Joystick, DragUpFromTheLowerHalfStepsUp)
{
    Lever lever;
    lever.press (60.0f);
    lever.drag (45.0f);
    ASSERT_EQ (lever.steps.size(), 2u);
    EXPECT_EQ (lever.steps[0].direction, -1);
    EXPECT_EQ (lever.steps[1].direction, 1);
}

TEST (Joystick, ReleaseStopsTheRepeat)
{
    Lever lever;
    lever.press (5.0f);
    lever.runTo (1500.0);
    const auto made = lever.steps.size();
    lever.release();
    EXPECT_FALSE (lever.joy.isTimerRunning());
    lever.runTo (5000.0);
    EXPECT_EQ (lever.steps.size(), made);
    // A stray tick after the release (one already queued) steps nothing.
    lever.joy.timerCallback();
    EXPECT_EQ (lever.steps.size(), made);
    lever.drag (60.0f);
    EXPECT_EQ (lever.steps.size(), made);
}

TEST (Joystick, AltClickOnlyResets)
{
    Lever lever;
    int resets = 0;
    lever.joy.onReset = [&resets] { ++resets; };
    lever.press (5.0f, SyntheticMouse::alt());
    EXPECT_EQ (resets, 1);
    EXPECT_TRUE (lever.steps.empty());
    EXPECT_FALSE (lever.joy.isTimerRunning());
    lever.drag (60.0f);
    EXPECT_TRUE (lever.steps.empty());

    // Alt held while dragging a plain press changes nothing either.
    lever.press (5.0f);
    lever.mouse.drag (30.0f, 60.0f, SyntheticMouse::alt());
    EXPECT_EQ (lever.steps.size(), 1u);
    EXPECT_EQ (resets, 1);
}

TEST (Joystick, WheelStepsOncePerEvent)
{
    Lever lever;
    const struct
    {
        float delta;
        bool reversed;
        int direction;
    } cases[] = {{0.1f, false, 1}, {-0.1f, false, -1}, {0.1f, true, -1}, {-2.0f, true, 1}, {0.0f, false, 0}};
    for (const auto& c : cases)
    {
        lever.steps.clear();
        lever.mouse.wheel (c.delta, {}, c.reversed);
        if (c.direction == 0)
            EXPECT_TRUE (lever.steps.empty());
        else
        {
            ASSERT_EQ (lever.steps.size(), 1u);
            EXPECT_EQ (lever.steps[0].direction, c.direction);
            EXPECT_EQ (lever.steps[0].count, 1);
        }
        EXPECT_FALSE (lever.joy.isTimerRunning());
    }
}

TEST (Joystick, EmptyCallbacksAreSafe)
{
    Lever lever;
    lever.joy.onStep = nullptr;
    lever.press (5.0f);
    lever.runTo (2000.0);
    lever.drag (70.0f);
    lever.release();
    lever.press (5.0f, SyntheticMouse::alt());
    lever.mouse.wheel (1.0f);
    SUCCEED();
}

TEST (Joystick, DesignRectangleIsCentredOnTheSlot)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    sv::ui::Joystick joy (images, 1198.0f, 1167.0f, 193.0f, 193.0f);
    EXPECT_EQ (joy.design, juce::Rectangle<float> (1101.5f, 1070.5f, 193.0f, 193.0f));
    EXPECT_EQ (joy.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}
} // namespace
