// What an encode makes of the switch outputs' "И" pairs, for tests that predict a resaved
// image: each pair in ascending order, and one loop (bit 5 clear, the second index kept) when
// both indexes are the same. Bytes without a pair stay as they are.
#pragma once

#include "untData.h"

#include <algorithm>

namespace kliro::test {

inline ImageBytes withSwitchPairsAscending(ImageBytes image)
{
    for (int k = 0; k < SwitchCount; ++k) {
        quint8 &a = image[SwitchSettingsAddress + 2 * k];
        quint8 &b = image[SwitchSettingsAddress + 2 * k + 1];
        if (!(a & 0x60))
            continue;
        const int first = a & 0x1F;
        const int second = b & 0x1F;
        const int low = std::min(first, second);
        const int high = std::max(first, second);
        a = quint8((a & 0x80) | 0x40 | (low == high ? 0 : 0x20) | low);
        b = quint8((b & 0xE0) | high);
    }
    return image;
}

} // namespace kliro::test
