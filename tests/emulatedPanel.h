// The emulated panel on a pseudo-terminal in a folder of the test's own, for the tests that talk
// to it over a real line: through the link (panelLine.h) or through kliro-tool.
#pragma once

#include "untFunc.h"
#include "untPanelSim.h"

#include <QTemporaryDir>
#include <QTest>

namespace kliro::test {

using sim::PanelFaults;
using sim::PanelMemory;
using sim::PanelSim;

// What byte 334 of `memory` holds when its checksum is true: the sum of bytes 0..333.
inline quint8 panelSum(const PanelMemory &memory)
{
    quint8 sum = 0;
    for (int address = 0; address <= LastSettingsAddress; ++address)
        sum += memory[address];
    return sum;
}

struct EmulatedPanel
{
    EmulatedPanel()
    {
        QVERIFY(dir.isValid());
        QString error;
        QVERIFY2(panel.openPseudoTerminal(dir.filePath(QStringLiteral("panel")), &error),
                 qPrintable(error));
    }

    QTemporaryDir dir;
    PanelSim panel;
};

} // namespace kliro::test
