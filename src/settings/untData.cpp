#include "untData.h"

#include <algorithm>

namespace kliro {

SharedData::SharedData()
{
    resetToStartup();
}

void SharedData::resetToStartup()
{
    linkState.dataPresent = false;
    linkState.reading = false;
    linkState.writing = false;

    SettingsImage.fill(0);
    for (auto &row : RelayLoopBindings)
        row.fill(0);
    for (auto &row : SwitchAndLoopBindings)
        row.fill(0);
    for (auto &row : SwitchOrSwitchBindings)
        row.fill(0);

    std::copy(StartupDefaults.begin(), StartupDefaults.end(),
              SettingsImage.begin() + DefaultsAddress);

    loops = LoopsWorkingCopy();
    outputs = OutputsWorkingCopy();
}

// ---- Loops page ---------------------------------------------------------------------------

LoopsWorkingCopy::LoopsWorkingCopy()
{
    for (int loop = 0; loop < LoopCount; ++loop) {
        showMode(loop, LoopModeFire1, 0, 0);
        loops[loop].normText = QStringLiteral("0");
    }
}

void LoopsWorkingCopy::showMode(int loop, int mode, int entryDelay, int exitDelay)
{
    LoopCells &cells = loops[loop];
    cells.mode = mode;
    cells.modeText = mode == LoopModeUnknown ? LoopModeUnknownText() : LoopModeColumn().text(mode);
    cells.delaysEnabled = mode == LoopModeGuarded;
    if (cells.delaysEnabled) {
        cells.entryDelay = entryDelay;
        cells.exitDelay = exitDelay;
        cells.entryText = LoopEntryDelayColumn().text(entryDelay);
        cells.exitText = LoopExitDelayColumn().text(exitDelay);
    } else {
        cells.entryText = NotApplicableText();
        cells.exitText = NotApplicableText();
    }
}

bool LoopsWorkingCopy::chooseMode(int loop, int code)
{
    if (code < 0 || code >= LoopModeColumn().choices.size())
        return false;
    const LoopCells before = loops[loop];
    showMode(loop, code, 0, 0);
    return loops[loop] != before;
}

bool LoopsWorkingCopy::chooseDelay(int loop, int code, int LoopCells::*delay,
                                   QString LoopCells::*text, const ChoiceColumn &column)
{
    LoopCells &cells = loops[loop];
    if (!cells.delaysEnabled || code < 0 || code >= LoopDelayCodes)
        return false;
    const LoopCells before = cells;
    cells.*delay = code;
    cells.*text = column.text(code);
    return cells != before;
}

bool LoopsWorkingCopy::chooseEntryDelay(int loop, int code)
{
    return chooseDelay(loop, code, &LoopCells::entryDelay, &LoopCells::entryText,
                       LoopEntryDelayColumn());
}

bool LoopsWorkingCopy::chooseExitDelay(int loop, int code)
{
    return chooseDelay(loop, code, &LoopCells::exitDelay, &LoopCells::exitText,
                       LoopExitDelayColumn());
}

// ---- Outputs page -------------------------------------------------------------------------

OutputsWorkingCopy::OutputsWorkingCopy()
{
    for (OutputCells &cells : outputs)
        cells.text = OutputConnectionColumn().text(cells.code);
}

bool OutputsWorkingCopy::chooseConnection(int output, int code)
{
    if (code < 0 || code >= OutputConnectionColumn().choices.size())
        return false;
    OutputCells &cells = outputs[output];
    const OutputCells before = cells;
    cells.code = code;
    cells.text = OutputConnectionColumn().text(code);
    return cells != before;
}

void SharedData::ShowError(const QString &text) const
{
    if (errorSink)
        errorSink(text);
}

} // namespace kliro
