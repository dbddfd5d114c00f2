#pragma once

#include <array>

namespace sv::design
{
/** One row of the printed funnel outline, in design units. */
struct FunnelEdge
{
    float y;
    float left;
    float right;
};

/** The outline of the first lever's printed funnel, top to bottom. */
inline constexpr std::array<FunnelEdge, 12> funnelEdges{{{560.0f, 817.0f, 976.0f},
                                                         {600.0f, 825.0f, 968.0f},
                                                         {640.0f, 831.0f, 959.0f},
                                                         {680.0f, 838.0f, 953.0f},
                                                         {720.0f, 844.0f, 947.0f},
                                                         {760.0f, 849.0f, 941.0f},
                                                         {800.0f, 854.0f, 935.0f},
                                                         {840.0f, 858.0f, 930.0f},
                                                         {880.0f, 862.0f, 926.0f},
                                                         {920.0f, 867.0f, 921.0f},
                                                         {960.0f, 872.0f, 917.0f},
                                                         {1000.0f, 876.0f, 912.0f}}};

/** Horizontal offset of each lever's funnel from the first one's. */
inline constexpr std::array<float, 6> funnelDx{0.0f, 301.0f, 534.0f, 825.0f, 1107.0f, 1383.0f};

/** The lit range of a funnel: position 0 at the bottom, 1 at the top, ten bands. */
inline constexpr float funnelTop = 526.0f;
inline constexpr float funnelBottom = 1029.0f;
inline constexpr float funnelBand = 50.3f;

/** The shallow channel printed around each funnel: this far outside the outline on either side,
    from funnelRimTop down to funnelRimBottom. */
inline constexpr float funnelRimWidth = 9.0f;
inline constexpr float funnelRimTop = 516.0f;
inline constexpr float funnelRimBottom = 1037.0f;

/** The outline's left and right x at height y (first lever), interpolated between the rows;
    heights beyond the first or last row extend the end segments. */
inline FunnelEdge funnelEdgeAt (float y)
{
    size_t k = funnelEdges.size() - 1;
    for (size_t row = 1; row + 1 < funnelEdges.size(); ++row)
        if (funnelEdges[row].y >= y)
        {
            k = row;
            break;
        }
    const auto& a = funnelEdges[k - 1];
    const auto& b = funnelEdges[k];
    const float t = (y - a.y) / (b.y - a.y);
    return {y, a.left + (b.left - a.left) * t, a.right + (b.right - a.right) * t};
}
} // namespace sv::design
