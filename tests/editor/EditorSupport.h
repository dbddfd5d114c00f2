#pragma once

#include "editor/SolvaneEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct SolvaneEditorTestAccess
{
    static std::atomic<bool>& refreshPending (SolvaneEditor& e) { return e.refreshPending; }
    static void refreshAll (SolvaneEditor& e) { e.refreshAll(); }
    static void tick (SolvaneEditor& e) { e.timerCallback(); }
    static int shownCalIndex (SolvaneEditor& e) { return e.shownCalIndex; }

    static void setProgram (SolvaneEditor& e, int p) { e.setProgram (p); }
    static void stepProgram (SolvaneEditor& e, int n) { e.stepProgram (n); }
    static void setJoyStep (SolvaneEditor& e, sv::params::Joy j, int s) { e.setJoyStep (j, s); }
    static void stepJoy (SolvaneEditor& e, sv::params::Joy j, int d, int r) { e.stepJoy (j, d, r); }
    static void resetJoy (SolvaneEditor& e, sv::params::Joy j) { e.resetJoy (j); }
    static void setJoyNormalised (SolvaneEditor& e, sv::params::Joy j, float p) { e.setJoyNormalised (j, p); }
    static int joyStep (SolvaneEditor& e, sv::params::Joy j) { return e.joyStep (j); }

    static void moveLinked (SolvaneEditor& e, const char* otherId, float from, float to)
    {
        e.moveLinked (e.findParameter (otherId), from, to);
    }
    static void endLinkedGestures (SolvaneEditor& e) { e.endLinkedGestures(); }
};

namespace sv::test
{
/** Records every value change and gesture of the parameters it watches, and the deepest nesting
    of gestures on each. */
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (juce::AudioProcessor&) {}

    ~GestureRecorder() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    void watch (juce::AudioProcessorParameter* parameter)
    {
        parameter->addListener (this);
        watched.push_back (parameter);
    }

    struct Counts
    {
        int begins = 0, ends = 0, writes = 0, open = 0, deepest = 0;
    };

    const Counts& of (const juce::AudioProcessorParameter* p) { return counts[p->getParameterIndex()]; }

    void clear() { counts.clear(); }

    /** The events in order, as "begin <index>", "end <index>" and "set <index>". */
    std::vector<std::string> events;

private:
    void parameterValueChanged (int index, float) override
    {
        ++counts[index].writes;
        events.push_back ("set " + std::to_string (index));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& c = counts[index];
        if (starting)
        {
            ++c.begins;
            c.deepest = std::max (c.deepest, ++c.open);
        }
        else
        {
            ++c.ends;
            --c.open;
        }
        events.push_back ((starting ? "begin " : "end ") + std::to_string (index));
    }

    std::vector<juce::AudioProcessorParameter*> watched;
    std::map<int, Counts> counts;
};

/** A parameter's value in its own range. */
inline float plainValue (SolvaneProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline void setPlain (SolvaneProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace sv::test
