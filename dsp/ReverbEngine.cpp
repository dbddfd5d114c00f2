/*
 * Turns mono host samples into stereo reverb by converting them to the device rate, running one of
 * five program cores, then a shared delay and lowpass, and converting back. Device input goes
 * through a ring from which each core reads at its own offset, so that programs with different
 * latencies line up. A program change runs the old and new cores side by side until fadeCountdown
 * reaches 0; a further change waits in pending until then. prepare has to succeed before process
 * gives sound.
 */
#include "dsp/ReverbEngine.h"

#include "dsp/FloatControl.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
constexpr double halfPi = 1.5707963267948966;

int clampProgram (int program) { return std::clamp (program, 0, 4); }
} // namespace

ReverbEngine::ReverbEngine() : mCore (1), lCore (2), cores{&sCore, &mCore, &lCore, &eCore, &nCore} {}

ReverbEngine::~ReverbEngine() = default;

void ReverbEngine::applyCommon (const Settings& record)
{
    delay.setTarget (std::isfinite (record.delayMs) ? record.delayMs : 0.0);
    lowpass.configure (std::isfinite (record.lowpassKHz) ? record.lowpassKHz : lowpassOffKHz);
    bridge.clampEnabled = record.sixteenBit;
    noiseOn = record.sixteenBit;
}

// Callers make sure no fade is running when the program differs; otherwise previousProgram would
// be replaced and the outgoing tail cut off.
void ReverbEngine::switchTo (const Settings& record)
{
    const int program = clampProgram (record.program);
    if (program == currentProgram)
    {
        cores[(size_t)currentProgram]->setSettings (record);
        return;
    }
    previousProgram = currentProgram;
    currentProgram = program;
    // The incoming core may still hold sound from its last use, so it is emptied before it is fed
    // again.
    cores[(size_t)currentProgram]->reset();
    cores[(size_t)currentProgram]->setSettings (record);
    fadeCountdown = programFade;
}

void ReverbEngine::setSettings (const Settings& record)
{
    // Takes effect even if the program switch below has to wait, so delay, lowpass and 16-bit mode
    // can be ahead of the settings in force.
    applyCommon (record);
    if (!prepared)
    {
        // Only stored here: prepare ends with reset, which hands the record to its core and
        // repeats applyCommon once the delay has its memory.
        settings = record;
        currentProgram = previousProgram = clampProgram (record.program);
        return;
    }
    if (fadeCountdown > 0 && clampProgram (record.program) != currentProgram)
    {
        pending = record;
        pendingValid = true;
        return;
    }
    // A record that need not wait discards the waiting one, so choosing the current program again
    // during a fade cancels the next switch.
    pendingValid = false;
    settings = record;
    switchTo (record);
}

void ReverbEngine::applyFullScale()
{
    const double fs = fullScale;
    bridge.rangeLow = -fs;
    // The top lies one 16-bit step below full scale: for 1.0 the range is -1 to 32767/32768.
    bridge.rangeHigh = fs * 32767.0 * (1.0 / 32768.0);
    for (auto* core : cores)
        core->setStorageFullScale (fs);
    noise.setFullScale (fullScale);
}

void ReverbEngine::setFullScale (float newFullScale)
{
    if (newFullScale == fullScale)
        return;
    fullScale = newFullScale;
    applyFullScale();
}

int ReverbEngine::extraDelay (int program) const
{
    if (program == 3)
        return eAdvanceSamples - eAdvance;
    if (program == 4)
        return nCore.latency();
    return 0;
}

void ReverbEngine::prepare (double sampleRate, int maximumBlock)
{
    prepared = false;
    if (!bridge.prepare (sampleRate, std::max (maximumBlock, 1)))
        return;

    for (auto* core : cores)
        core->prepare();

    // Has to precede the extraDelay loop: with eAdvance still 0, program 3 would report 54 and
    // lengthen the common input delay.
    eAdvance = eAdvanceSamples;
    eCore.setAdvance (eAdvance);
    nCore.setAdvance (nCore.maxAdvance());

    inputDelay = 0;
    for (int p = 0; p < 5; ++p)
        inputDelay = std::max (inputDelay, extraDelay (p));

    const int needed = bridge.maxDeviceBlock + 1 + inputDelay;
    coreInputSize = 1;
    // Ends at the first power of two above needed, as the index mask requires: 1000 gives 1024,
    // but 1024 gives 2048.
    while (coreInputSize <= needed)
        coreInputSize *= 2;
    coreInput.assign ((size_t)coreInputSize * 2, 0.0f);

    const auto block = (size_t)bridge.maxDeviceBlock;
    oldLeft.assign (block, 0.0f);
    oldRight.assign (block, 0.0f);
    fadeInWeights.assign (block, 0.0f);
    fadeOutWeights.assign (block, 0.0f);
    fadedInput.assign (block, 0.0f);

    delay.prepare();
    // Converts device samples to host samples: at 48 kHz with inputDelay 0, 17 device samples are
    // 30.94, rounded to 31.
    programLatency = (std::int32_t)std::lround ((inputDelay + programPathDelay) * sampleRate / 26373.626373626375);
    noise.prepare (sampleRate);
    // Set before reset, which returns at once while this is false.
    prepared = true;
    applyFullScale();
    reset();
}

void ReverbEngine::reset()
{
    if (!prepared)
        return;
    bridge.reset();
    for (auto* core : cores)
        core->reset();
    std::fill (coreInput.begin(), coreInput.end(), 0.0f);
    coreInputWritten = 0;
    if (pendingValid)
    {
        settings = pending;
        pendingValid = false;
    }
    currentProgram = previousProgram = clampProgram (settings.program);
    fadeCountdown = 0;
    cores[(size_t)currentProgram]->setSettings (settings);
    // Precedes delay.reset, which jumps to whatever target is set at that moment.
    applyCommon (settings);
    delay.reset();
    lowpass.snap();
    noise.reset();
}

int ReverbEngine::latencySamples() const noexcept { return prepared ? bridge.latency + programLatency : 0; }

bool ReverbEngine::clipReport() noexcept
{
    const bool clipped = bridge.clipped;
    bridge.clipped = false;
    return clipped;
}

ReverbEngine::FadeWeights ReverbEngine::crossfadeWeights (int elapsed) noexcept
{
    const double e = std::min ((double)elapsed / (double)programFade, 1.0);
    // Halfway, s * s is 0.5 and theta pi/4, so both weights are about 0.707. The limit on e keeps
    // the weights at their end values when a block runs past the fade.
    const double s = std::sin (e * halfPi);
    const double theta = halfPi * (s * s);
    return {(float)std::sin (theta), (float)std::cos (theta)};
}

void ReverbEngine::runDeviceStage (int count)
{
    if (fadeCountdown == 0 && pendingValid)
    {
        pendingValid = false;
        settings = pending;
        switchTo (pending);
    }

    const float* in = bridge.deviceIn.data();
    const std::int64_t mask = coreInputSize - 1;
    const std::int64_t w0 = coreInputWritten;
    for (int j = 0; j < count; ++j)
    {
        const auto pos = (size_t)((w0 + j) & mask);
        coreInput[pos] = in[j];
        // The second copy one ring length on lets a core read a block as one straight run from any
        // masked start.
        coreInput[pos + (size_t)coreInputSize] = in[j];
    }
    coreInputWritten += count;

    // If program 4 had a latency of 40 and the others 0, it would read from w0 and they from w0 -
    // 40. A negative position still masks to a valid one, which holds zeros after reset.
    auto inputFor = [&] (int program) { return coreInput.data() + ((w0 - inputDelay + extraDelay (program)) & mask); };

    float* left = bridge.deviceLeft.data();
    float* right = bridge.deviceRight.data();

    if (fadeCountdown == 0)
    {
        cores[(size_t)currentProgram]->process (inputFor (currentProgram), left, right, count);
    }
    else
    {
        const int c = fadeCountdown;
        const float* input = inputFor (currentProgram);
        for (int j = 0; j < count; ++j)
        {
            // Continues across blocks: the first sample has c = 791 and elapsed 1; after a block
            // of 64, c = 727 and elapsed 65.
            const auto w = crossfadeWeights (programFade + 1 - c + j);
            fadeInWeights[(size_t)j] = w.in;
            fadeOutWeights[(size_t)j] = w.out;
            // The new core is faded at its input and the old one at its output, so the new tail
            // builds up naturally while the old one is turned down.
            fadedInput[(size_t)j] = w.in * input[j];
        }
        cores[(size_t)currentProgram]->process (fadedInput.data(), left, right, count);
        cores[(size_t)previousProgram]->process (inputFor (previousProgram), oldLeft.data(), oldRight.data(), count);
        for (int j = 0; j < count; ++j)
        {
            left[j] += fadeOutWeights[(size_t)j] * oldLeft[(size_t)j];
            right[j] += fadeOutWeights[(size_t)j] * oldRight[(size_t)j];
        }
        fadeCountdown = std::max (c - count, 0);
    }

    delay.process (left, right, count);
    lowpass.process (left, right, count);
}

void ReverbEngine::process (const float* in, float* outL, float* outR, int n)
{
    const ScopedFlushDenormals flushDenormals;
    if (!prepared)
    {
        for (int i = 0; i < n; ++i)
            outL[i] = outR[i] = 0.0f;
        return;
    }
    if (n <= 0)
        return;

    for (int offset = 0; offset < n;)
    {
        const int m = std::min (n - offset, bridge.maxHostBlock);
        // A short host block may yield no device sample; the output still has to be filled for all
        // m host samples.
        const int c = bridge.toDevice (in + offset, m);
        if (c > 0)
            runDeviceStage (c);
        bridge.fromDevice (c, outL + offset, outR + offset, m);
        offset += m;
    }

    if (noiseOn)
        noise.process (outL, outR, n);
}
} // namespace sv::dsp
