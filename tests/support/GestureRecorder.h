#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sv::test
{
/** Records the change gestures and value writes of some parameters, and fails the running test
    on a nested begin, an end without a begin, or a gesture still open when it is destroyed.

    trace() gives a compact history: "(" a begin, "v" a value write, ")" an end; with more than
    one parameter each mark is preceded by the parameter's ID and separated by spaces,
    e.g. "inputGain( inputGain v outputGain v inputGain)".
*/
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (std::vector<juce::AudioProcessorParameter*> watched) : parameters (std::move (watched))
    {
        for (auto* p : parameters)
            p->addListener (this);
    }

    explicit GestureRecorder (juce::AudioProcessorParameter& p) : GestureRecorder (std::vector{&p}) {}

    GestureRecorder() = default;

    /** Adds a parameter to those recorded. */
    void watch (juce::AudioProcessorParameter& p)
    {
        p.addListener (this);
        parameters.push_back (&p);
    }

    ~GestureRecorder() override
    {
        for (auto* p : parameters)
        {
            p->removeListener (this);
            if (checkClosedAtEnd && open[p->getParameterIndex()])
                ADD_FAILURE() << "gesture left open on " << name (p->getParameterIndex());
        }
    }

    /** The history since construction or the last clear(). */
    std::string trace() const { return history; }
    void clear() { history.clear(); }

    bool isOpen (const juce::AudioProcessorParameter& p) const
    {
        const auto found = open.find (p.getParameterIndex());
        return found != open.end() && found->second;
    }

    int begins = 0;
    int ends = 0;
    int writes = 0;
    /** Value writes that arrived while no gesture of their parameter was open. */
    int writesOutsideGestures = 0;
    /** Set false to allow a gesture to stay open past the recorder's life. */
    bool checkClosedAtEnd = true;

private:
    void parameterValueChanged (int index, float) override
    {
        ++writes;
        if (!open[index])
            ++writesOutsideGestures;
        mark (index, "v");
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
        {
            ++begins;
            if (open[index])
                ADD_FAILURE() << "nested gesture begin on " << name (index);
            mark (index, "(");
        }
        else
        {
            ++ends;
            if (!open[index])
                ADD_FAILURE() << "gesture end without a begin on " << name (index);
            mark (index, ")");
        }
        open[index] = starting;
    }

    std::string name (int index) const
    {
        for (auto* p : parameters)
            if (p->getParameterIndex() == index)
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                    return withId->getParameterID().toStdString();
        return std::to_string (index);
    }

    void mark (int index, const char* what)
    {
        if (parameters.size() == 1)
        {
            history += what;
            return;
        }
        if (!history.empty())
            history += ' ';
        history += name (index) + (what[0] == 'v' ? " v" : what);
    }

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::map<int, bool> open;
    std::string history;
};
} // namespace sv::test
