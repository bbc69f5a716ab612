// Demo mode: an emulated panel inside the program, listed first in the port dialog, so the
// configurator can be tried with no panel attached.
#pragma once

#include "untPanelSim.h"

#include <memory>

namespace kliro {

class Prompts;
class TfrmConnect;

// Starts the emulated panel on a pseudo-terminal and puts it first in `dialog`'s list as
// "Эмулятор прибора (<path>)". Nothing, after telling `prompts` why, when no pseudo-terminal is
// had. The panel must outlive the port that opens it.
std::unique_ptr<sim::PanelSim> StartDemoPanel(TfrmConnect &dialog, Prompts &prompts);

} // namespace kliro
