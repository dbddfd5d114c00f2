#include "plugin/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
double saturatorStep (TransformerModel::Saturator& s, double x) noexcept
{
    s.hp = s.hpGain * (x - s.lastIn) + s.pole * s.hp;
    s.lastIn = x;
    s.flux = s.pole * s.flux + s.fluxGain * s.hp;
    const double f = std::clamp (s.flux, -8.0, 8.0);
    return x - (s.squareCoef * f * std::abs (f) + s.cubeCoef * f * f * f);
}

void setSaturatorConstants (TransformerModel::Saturator& s, double sampleRate, double squareCoef, double cubeCoef)
{
    s.fluxGain = 251.32741228718345 / sampleRate;
    s.pole = std::exp (-31.41592653589793 / sampleRate);
    s.hpGain = (1.0 + s.pole) / 2.0;
    s.squareCoef = squareCoef;
    s.cubeCoef = cubeCoef;
}

TransformerModel::Section peakingSection (double sampleRate, double frequency, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double norm = 1.0 + alpha / a;
    TransformerModel::Section s;
    s.b0 = (1.0 + alpha * a) / norm;
    s.b1 = -2.0 * std::cos (w) / norm;
    s.a1 = s.b1;
    s.b2 = (1.0 - alpha * a) / norm;
    s.a2 = (1.0 - alpha / a) / norm;
    return s;
}
} // namespace

void TransformerModel::prepare (double sampleRate)
{
    const double k = std::tan (125.6637061435917 / sampleRate);
    auto& hp = sections[0];
    hp.b0 = 1.0 / (k + 1.0);
    hp.b1 = -1.0 / (k + 1.0);
    hp.b2 = 0.0;
    hp.a1 = (k - 1.0) / (k + 1.0);
    hp.a2 = 0.0;

    const double a = std::pow (10.0, 9.326356298633552 / 40.0);
    const double w = 331.905875471449 / sampleRate;
    const double alpha = std::sin (w) / 1.1981796902244477;
    const double cosW = std::cos (w);
    const double twoSqrtAAlpha = 2.0 * std::sqrt (a) * alpha;
    const double a0 = (a + 1.0) + (a - 1.0) * cosW + twoSqrtAAlpha;
    auto& shelf = sections[1];
    shelf.b0 = a * ((a + 1.0) - (a - 1.0) * cosW + twoSqrtAAlpha) / a0;
    shelf.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW) / a0;
    shelf.b2 = a * ((a + 1.0) - (a - 1.0) * cosW - twoSqrtAAlpha) / a0;
    shelf.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW) / a0;
    shelf.a2 = ((a + 1.0) + (a - 1.0) * cosW - twoSqrtAAlpha) / a0;

    sections[2] = peakingSection (sampleRate, 163.42759767700667, -1.0610196325227694, 1.1137864203744967);
    sections[3] = peakingSection (sampleRate, 295.39939134402744, 0.8637236387197627, 1.39871337943611);
    sections[4] = peakingSection (sampleRate, 377.78388410094027, -0.5656165432870692, 2.801949733068588);

    setSaturatorConstants (inputSat, sampleRate, 0.001767145, 0.0004);
    for (auto& s : outputSat)
        setSaturatorConstants (s, sampleRate, 0.00353429, 0.0008);

    clearState();
}

void TransformerModel::setFullScale (float fs) noexcept
{
    fullScale = fs;
    invFullScale = 1.0f / fs;
}

float TransformerModel::processInput (float x) noexcept
{
    const float xf = std::isfinite (x) ? x : 0.0f;
    return fullScale * (float)saturatorStep (inputSat, (double)(xf * invFullScale));
}

float TransformerModel::processOutput (int channel, float x) noexcept
{
    double y = std::isfinite (x) ? (double)x : 0.0;
    auto& state = eqState[(size_t)channel];
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& s = sections[i];
        auto& z = state[i];
        const double out = s.b0 * y + z.z1;
        z.z1 = s.b1 * y - s.a1 * out + z.z2;
        z.z2 = s.b2 * y - s.a2 * out;
        y = out;
    }
    return fullScale * (float)saturatorStep (outputSat[(size_t)channel], (double)((float)y * invFullScale));
}

void TransformerModel::clearState() noexcept
{
    for (auto& channel : eqState)
        channel.fill ({});
    for (auto* s : {&inputSat, &outputSat[0], &outputSat[1]})
    {
        s->lastIn = 0.0;
        s->hp = 0.0;
        s->flux = 0.0;
    }
}

void StereoWidener::LR4::reset() noexcept
{
    stage1.reset();
    stage2.reset();
}

void StereoWidener::prepare (double sampleRate, float width)
{
    const float fc = std::min ((float)(0.45 * sampleRate), 150.0f);
    const auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, fc, 0.70710677f);
    const auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, fc, 0.70710677f);
    for (auto* band : {&midLow, &sideLow})
        band->stage1.coefficients = band->stage2.coefficients = lowPass;
    for (auto* band : {&midHigh, &sideHigh})
        band->stage1.coefficients = band->stage2.coefficients = highPass;

    widthRamp.reset (sampleRate, 0.03);
    widthRamp.setCurrentAndTargetValue (100.0f);
    wideRamp.reset (sampleRate, 0.02);
    wideRamp.setCurrentAndTargetValue (0.0f);
    resetBands();

    widthRamp.setCurrentAndTargetValue (width);
    wideRamp.setCurrentAndTargetValue (width > 100.0f ? 1.0f : 0.0f);
}

void StereoWidener::setWidth (float width) noexcept { widthRamp.setTargetValue (width); }

void StereoWidener::resetBands() noexcept
{
    midLow.reset();
    midHigh.reset();
    sideLow.reset();
    sideHigh.reset();
    crossoverActive = false;
}

void StereoWidener::updateGains (float width) noexcept
{
    const float a = std::max ((width - 100.0f) / 100.0f, 0.0f);
    const float x = width <= 100.0f ? width * 0.01f : std::pow (10.0f, 0.3f * a);
    const float theta = std::atan (x);
    const float phi = (1.0f - a) * theta;
    midGain = 1.4142135f * std::cos (theta);
    sideGain = 1.4142135f * std::sin (theta);
    lowMidGain = 1.4142135f * std::cos (phi);
    lowSideGain = 1.4142135f * std::sin (phi);
    cachedWidth = width;
}

void StereoWidener::process (float* left, float* right, int n) noexcept
{
    if (!widthRamp.isSmoothing() && widthRamp.getTargetValue() == 100.0f && !wideRamp.isSmoothing() &&
        wideRamp.getCurrentValue() <= 0.0f)
    {
        if (crossoverActive)
            resetBands();
        return;
    }

    for (int start = 0; start < n;)
    {
        const int m = std::min (32, n - start);
        const float c = widthRamp.skip (m);
        wideRamp.setTargetValue (c > 100.0f || widthRamp.getTargetValue() > 100.0f ? 1.0f : 0.0f);
        const float e = wideRamp.skip (m);

        if (c != cachedWidth)
            updateGains (c);

        if (e > 0.0f)
            crossoverActive = true;
        else if (crossoverActive)
            resetBands();

        for (int i = start; i < start + m; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f;
            float outMid, outSide;
            if (e > 0.0f)
            {
                const float hm = midHigh.processSample (mid);
                const float lm = midLow.processSample (mid);
                const float hs = sideHigh.processSample (side);
                const float ls = sideLow.processSample (side);
                outMid = (hm * midGain + lm * lowMidGain - mid * midGain) * e + mid * midGain;
                outSide = (hs * sideGain + ls * lowSideGain - side * sideGain) * e + side * sideGain;
            }
            else
            {
                outMid = mid * midGain;
                outSide = side * sideGain;
            }
            left[i] = outMid + outSide;
            right[i] = outMid - outSide;
        }
        start += m;
    }
}

float Ducker::coefficient (float timeMs) const noexcept
{
    if (sampleRate <= 0.0 || timeMs <= 0.0f)
        return 1.0f;
    return -std::expm1 (-1.0f / (timeMs * (float)sampleRate * 0.001f));
}

void Ducker::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    attackCoef = coefficient (attackMs);
    releaseCoef = coefficient (releaseMs);
    gain = 1.0f;
}

void Ducker::setParameters (bool isEnabled, float rangeDb, float thresholdDb, float newAttackMs,
                            float newReleaseMs) noexcept
{
    enabled = isEnabled;
    rangeGain = rangeDb >= 0.0f ? 1.0f : std::pow (10.0f, rangeDb / 20.0f);
    thresholdGain = std::pow (10.0f, thresholdDb / 20.0f);
    attackMs = newAttackMs;
    attackCoef = coefficient (attackMs);
    releaseMs = newReleaseMs;
    releaseCoef = coefficient (releaseMs);
}

void Ducker::process (const float* detector, float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float target = enabled && std::abs (detector[i]) > thresholdGain ? rangeGain : 1.0f;
        const float k = gain <= target ? releaseCoef : attackCoef;
        gain += (target - gain) * k;
        left[i] *= gain;
        right[i] *= gain;
    }
}

PanGains panLaw (float pan) noexcept
{
    const float angle = (std::clamp (pan, -1.0f, 1.0f) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    return {std::cos (angle) * 1.4142135f, std::sin (angle) * 1.4142135f};
}
} // namespace sv::dsp
