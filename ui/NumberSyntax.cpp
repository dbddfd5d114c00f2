/*
 * Scans the trimmed text itself before converting it, because getDoubleValue would read "12 dB" as
 * 12. On failure value keeps its old content.
 */
#include "ui/NumberSyntax.h"

#include <cmath>

namespace sv::ui
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;

    bool point = false;
    bool digit = false;
    int index = 0;
    for (auto p = t.getCharPointer(); !p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else if (!((c == '+' || c == '-') && index == 0))
            return false;
    }
    if (!digit)
        return false;

    // A long enough run of digits passes the scan yet exceeds a double's range.
    const double v = t.getDoubleValue();
    if (!std::isfinite (v))
        return false;
    value = v;
    return true;
}
} // namespace sv::ui
