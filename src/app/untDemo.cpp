/*
 * Opens a simulated panel on a pseudo-terminal and offers its port in the connection dialog; the
 * caller owns the panel, and a failure is reported and gives null.
 */
#include "untDemo.h"

#include "untConnect.h"
#include "untError.h"

namespace kliro {

std::unique_ptr<sim::PanelSim> StartDemoPanel(TfrmConnect &dialog)
{
    auto panel = std::make_unique<sim::PanelSim>();
    QString error;
    if (!panel->openPseudoTerminal({}, &error)) {
        ShowError(QStringLiteral(u"Эмулятор прибора не запущен: %1").arg(error));
        return nullptr;
    }
    const QString device = panel->portPath();
    dialog.insertPortEntry(QStringLiteral(u"Эмулятор прибора (%1)").arg(device), device);
    return panel;
}

} // namespace kliro
