#include "untData.h"

#include <algorithm>

namespace kliro {

SharedData::SharedData()
{
    resetToStartup();
}

void SharedData::resetToStartup()
{
    dataPresent = false;
    SettingsImage.fill(0);
    bindings.clear();
    std::copy(StartupDefaults.begin(), StartupDefaults.end(),
              SettingsImage.begin() + DefaultsAddress);

    loops = LoopsWorkingCopy();
    outputs = OutputsWorkingCopy();
    relays = RelaysWorkingCopy();
    switches = SwitchesWorkingCopy();
    communicator = CommunicatorWorkingCopy();
    users = UsersWorkingCopy();
}

void SharedData::reportError(ErrorKind kind, const QString &text) const
{
    if (errorSink)
        errorSink(kind, text);
}

} // namespace kliro
