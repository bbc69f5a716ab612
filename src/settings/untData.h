// The one shared state of a configurator run: the settings image, the binding tables, the
// provenance of the shown settings and each page's working copy. The program creates one,
// every test creates its own; nothing here is a namespace-scope global.
#pragma once

#include "bindings.h"
#include "communicator.h"
#include "coreErrors.h"
#include "loops.h"
#include "outputs.h"
#include "relays.h"
#include "switches.h"
#include "untTables.h"
#include "users.h"

#include <QString>
#include <array>

namespace kliro {

using ImageBytes = std::array<quint8, ImageSize>;

// Page 0 ("Прошивка"): where the shown settings came from.
struct ProvenancePage
{
    static QString unknownText() { return QStringLiteral(u"--- --- ---"); }
    QString fileName = unknownText();
    QString changed = unknownText();
    QString description; // lines separated by "\n"
};

class SharedData
{
public:
    SharedData();

    // The main window's creation step: image cleared and given its start-up defaults,
    // binding tables cleared, no data present, the pages in their start-up state.
    void resetToStartup();

    // Every error the core detects goes through here; the program shows it in a box, the
    // tool prints it, the tests record it. With no sink set, errors are dropped.
    ErrorSink errorSink;
    void reportError(ErrorKind kind, const QString &text) const;

    ImageBytes SettingsImage{};
    BindingTables bindings;

    // The image holds settings from the panel or from a file: set by the first completed
    // read or accepted load, never cleared again.
    bool dataPresent = false;

    ProvenancePage provenance;

    // The pages' working copies, written by the decoders and read by the encoders.
    LoopsWorkingCopy loops;
    OutputsWorkingCopy outputs;
    RelaysWorkingCopy relays;
    SwitchesWorkingCopy switches;
    CommunicatorWorkingCopy communicator; // with the phone entries
    UsersWorkingCopy users;
};

} // namespace kliro
