/*
 * Runs a simulated panel on a pseudo-terminal and lists it in the port dialog, handing the caller
 * the only owner of the simulator.
 */
#include "untDemo.h"

#include "untConnect.h"
#include "untError.h"

namespace kliro {

std::unique_ptr<sim::PanelSim> StartDemoPanel(TfrmConnect &dialog, Prompts &prompts)
{
    auto panel = std::make_unique<sim::PanelSim>();
    QString error;
    if (!panel->openPseudoTerminal({}, &error)) {
        prompts.showError(QStringLiteral(u"Эмулятор прибора не запущен: %1").arg(error));
        return nullptr;
    }
    const QString device = panel->portPath();
    // The list is narrow: "/dev/" says nothing a technician needs.
    const QString shortName = device.startsWith(u"/dev/") ? device.mid(5) : device;
    // The label is shortened but the device is not: "/dev/pts/3" reads "pts/3".
    dialog.insertPortEntry(QStringLiteral(u"Эмулятор прибора (%1)").arg(shortName), device);
    return panel;
}

} // namespace kliro
