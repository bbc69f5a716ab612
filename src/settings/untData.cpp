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
}

void SharedData::ShowError(const QString &text) const
{
    if (errorSink)
        errorSink(text);
}

} // namespace kliro
