// The one shared state of a configurator run: the settings image, the provenance of the shown
// settings and the settings themselves (the pages' working copies with their binding tables).
// The program creates one, every test creates its own; nothing here is a namespace-scope
// global. Only what needs the whole state includes this: the page modules take the image,
// their own working copy and the binding tables.
#pragma once

#include "bindings.h"
#include "communicator.h"
#include "coreErrors.h"
#include "loopPicker.h"
#include "loops.h"
#include "outputs.h"
#include "relays.h"
#include "switches.h"
#include "untTables.h"
#include "users.h"

#include <QString>

namespace kliro {

// Page 0 ("Прошивка"): where the shown settings came from.
struct ProvenancePage
{
    static QString unknownText() { return QStringLiteral(u"--- --- ---"); }
    QString fileName = unknownText();
    QString changed = unknownText();
    QString description; // lines separated by "\n"
};

// The settings as the pages show them: every page's working copy, and the binding tables that
// the relays' and the switch outputs' rows keep, written by the decoders and read by the
// encoders. An edit (a list's close-up, a picker's "ОК", a value taken back) changes only
// these; the image bytes are made from them when a write or a save needs them. A default one
// is every page in its start-up state.
struct Settings
{
    LoopsWorkingCopy loops;
    OutputsWorkingCopy outputs;
    RelaysWorkingCopy relays;
    SwitchesWorkingCopy switches;
    CommunicatorWorkingCopy communicator; // with the phone entries
    UsersWorkingCopy users;
    BindingTables bindings;

    // The text of the page label that shows a binding row: a relay's binding list, a switch
    // output's "ИЛИ" loops or "И" loops, a switch output's "ИЛИ" switches.
    QString &loopBindingLabel(LoopPickerRow row);
    QString &switchBindingLabel(int row);
};

class SharedData
{
public:
    SharedData();

    // The main window's creation step: image cleared and given its start-up defaults, no data
    // present, the pages in their start-up state, the users'
    // slots holding the factory password of the program's settings (a refused value is
    // reported to the sink). A new SharedData starts the same with the built-in factory
    // password and reads no settings.
    void resetToStartup();

    // Every error the core detects goes through here; the program shows it in a box, the
    // tool prints it, the tests record it. With no sink set, errors are dropped.
    ErrorSink errorSink;
    void reportError(ErrorKind kind, const QString &text) const;

    // The bytes the settings were last decoded from or encoded into, with those no page owns.
    ImageBytes SettingsImage{};

    // The image holds settings from the panel or from a file: set by the first completed
    // read or accepted load, never cleared again.
    bool dataPresent = false;

    ProvenancePage provenance;

    Settings copies;

private:
    void startupState();
};

} // namespace kliro
