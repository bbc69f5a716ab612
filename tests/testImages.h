// Images for the codec tests: what a panel or a file may hold.
#pragma once

#include "untData.h"

#include <QRandomGenerator>

namespace kliro::test {

// Every byte set from a seed; the checksum byte is as random as the rest.
inline ImageBytes scrambledImage(quint32 seed)
{
    ImageBytes image{};
    QRandomGenerator random(seed);
    for (auto &byte : image)
        byte = quint8(random.bounded(256));
    return image;
}

} // namespace kliro::test
