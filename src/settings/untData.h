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

// One loop as the Loops page shows it. The texts are what the labels show; the codes are
// the lists' selections, which the encoder writes back.
struct LoopCells
{
    int mode = LoopModeFire1; // LoopModeUnknown: type bits (1, 1), kept by the encoder
    int entryDelay = 0;       // 0..7
    int exitDelay = 0;        // 0..7
    QString modeText;
    QString entryText;
    QString exitText;
    bool delaysEnabled = false; // both delay labels and the separator between them
    QString normText;

    bool operator==(const LoopCells &) const = default;
};

// The Loops page between a decode and the next encode, and the page's close-up rules, so
// that a widget only forwards what the technician chose.
struct LoopsWorkingCopy
{
    LoopsWorkingCopy(); // start-up: "Пожарный 1", delays "---", norm "0"

    std::array<LoopCells, LoopCount> loops;

    // Each returns whether the loop changed. A code outside the list (the list closed
    // without a choice) changes nothing.

    // The delay rule: "Охранный" enables both delays and resets them to "0", even when the
    // loop was guarded already; any other mode shows "---" and disables them, keeping
    // their codes.
    bool chooseMode(int loop, int code);
    // A delay of a loop that is not guarded cannot be chosen.
    bool chooseEntryDelay(int loop, int code);
    bool chooseExitDelay(int loop, int code);

    // What the decoder sets: the mode with its text and delay cells; for a guarded loop the
    // delay codes as given, otherwise the delays are left as they are and shown "---".
    void showMode(int loop, int mode, int entryDelay, int exitDelay);

private:
    bool chooseDelay(int loop, int code, int LoopCells::*delay, QString LoopCells::*text,
                     const ChoiceColumn &column);
};

// The Outputs page: one connection code (and its text) per output.
struct OutputCells
{
    int code = OutputConnected;
    QString text;

    bool operator==(const OutputCells &) const = default;
};

struct OutputsWorkingCopy
{
    OutputsWorkingCopy(); // start-up: every output "Подключен"

    std::array<OutputCells, OutputCount> outputs;

    // Returns whether the output changed; a code outside the list changes nothing.
    bool chooseConnection(int output, int code);
};

class SharedData
{
public:
    SharedData();

    // The main window's creation step: image cleared and given its start-up defaults,
    // binding tables and link flags cleared, the pages in their start-up state.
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

    // The pages' working copies, written by the decoders and read by the encoders.
    LoopsWorkingCopy loops;
    OutputsWorkingCopy outputs;
};

} // namespace kliro
