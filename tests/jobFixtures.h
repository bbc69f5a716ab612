// What the tests of write jobs' checks share: a change the act asks to check, and a result as
// the technician gives it (its technician and time are the journal's to set).
#pragma once

#include "loops.h"
#include "retestPlan.h"
#include "untFunc.h"

namespace kliro::test {

// Loop `loop` (0..31) switched from "Пожарный 1" to another mode, the checksum kept true.
inline ImageBytes withLoopChanged(ImageBytes image, int loop)
{
    image[LoopModesAddress + loop] = 0x01;
    image[ChecksumAddress] = ImageChecksum(image, 0, LastSettingsAddress);
    return image;
}

inline CheckOutcome outcome(int check, CheckResult result, const QString &note = {})
{
    CheckOutcome given;
    given.check = check;
    given.result = result;
    given.note = note;
    return given;
}

} // namespace kliro::test
