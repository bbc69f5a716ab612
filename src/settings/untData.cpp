/*
 * Builds the start-up state, finds the label text behind a picker row and forwards errors to the
 * sink. The constructor and resetToStartup share startupState; only the reset then applies the
 * factory password.
 */
#include "untData.h"

#include <algorithm>

namespace kliro {

SharedData::SharedData()
{
    startupState();
}

void SharedData::resetToStartup()
{
    startupState();
    // Must come after startupState, which replaces all of copies and would discard these users.
    copies.users = UsersWorkingCopy(FactoryPassword(errorSink));
}

void SharedData::startupState()
{
    dataPresent = false;
    SettingsImage.fill(0);
    std::copy(StartupDefaults.begin(), StartupDefaults.end(),
              SettingsImage.begin() + DefaultsAddress);

    copies = Settings();
}

QString &Settings::loopBindingLabel(LoopPickerRow row)
{
    // Free rows count from RelayCentralStation; the other modes index the switches directly.
    if (row.mode == PickerTag::LoopPickerMode::Free)
        return relays.relays[size_t(RelayCentralStation + row.row)].bindingText;
    SwitchCells &cells = switches.switches[size_t(row.row)];
    return row.mode == PickerTag::LoopPickerMode::Exclusive ? cells.orLoopsText
                                                            : cells.andLoopsText;
}

QString &Settings::switchBindingLabel(int row)
{
    return switches.switches[size_t(row)].orSwitchesText;
}

void SharedData::reportError(ErrorKind kind, const QString &text) const
{
    if (errorSink)
        errorSink(kind, text);
}

} // namespace kliro
