// The one shared state of a configurator run: the settings image, the binding tables, the
// link state, the transfer plan and each page's working copy. The program creates one, every
// test creates its own; nothing here is a namespace-scope global.
#pragma once

#include "untTables.h"

#include <QString>
#include <array>
#include <functional>

namespace kliro {

using ImageBytes = std::array<quint8, ImageSize>;

// The loops (columns) bound to a relay or a switch output; 1 = bound, 0 = not bound.
using LoopRow = std::array<quint8, LoopCount>;
using SwitchRow = std::array<quint8, SwitchCount>;

struct LinkState
{
    QString receiveBuffer;  // characters of the reply being assembled
    QString lastWriteFrame; // the whole write request sent last
    bool replyReceived = false;
    bool reading = false;
    bool writing = false;     // never set together with reading
    bool dataPresent = false; // the image holds settings from the panel or from a file
};

// Up to 15 address ranges, transferred 8 addresses a block; indices 1..15 as the panel's
// software counts them (index 0 is unused).
struct TransferPlan
{
    static constexpr int MaxRanges = 15;
    std::array<qint32, MaxRanges + 1> start{};
    std::array<qint32, MaxRanges + 1> end{};
    quint8 current = 1;
    quint8 count = 0;
};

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
    // binding tables and link flags cleared.
    void resetToStartup();

    // Every error the core detects goes through here; the program shows it in a box, the
    // tool prints it, the tests record it. With no sink set, errors are dropped.
    std::function<void(const QString &)> errorSink;
    void ShowError(const QString &text) const;

    ImageBytes SettingsImage{};

    std::array<LoopRow, RelayBindingRows> RelayLoopBindings{};
    std::array<LoopRow, SwitchCount> SwitchAndLoopBindings{};
    std::array<SwitchRow, SwitchCount> SwitchOrSwitchBindings{};

    LinkState linkState;
    TransferPlan transferPlan;

    ProvenancePage provenance;
};

} // namespace kliro
