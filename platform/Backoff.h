#pragma once

#include <algorithm>
#include <chrono>

namespace platform
{

// The pause before attempt n (from 1) to reach a peer that is gone: `first`, doubling, at most
// `longest`; so a lost peer is asked less and less often, and soon again once it is back.
inline std::chrono::milliseconds backoffPause(
    int attempt, std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    const int doublings = std::clamp(attempt - 1, 0, 20);
    return std::min<std::chrono::milliseconds>(first * (1LL << doublings), longest);
}

} // namespace platform
