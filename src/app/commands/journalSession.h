// The program's journal of transfers: the journal file opened at start, its recorder set on the
// link, so that every transfer is entered; the technician's name asked once; a failure to enter
// a transfer's end shown to the technician. With a shared journal set ("Общий журнал"), what is
// unsent goes to it at start and after every transfer, on a thread of its own: no transfer
// waits on the server.
#pragma once

#include "journal.h"
#include "journalPush.h"
#include "journalRecorder.h"
#include "sharedJournal.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QWidget;

namespace kliro {

class DeviceLink;
class Prompts;

class JournalSession : public QObject
{
    Q_OBJECT

public:
    // Opens the program's journal (DefaultJournalPath()) and records `link`'s transfers in it.
    // A journal that does not open is said once, when the first write needs it: that write
    // sends nothing, as every write is entered first.
    // Its errors and the question for the technician's name go to `prompts`.
    JournalSession(DeviceLink &link, Prompts &prompts, QObject *parent = nullptr);
    // What the journal has not taken yet is tried a last time.
    ~JournalSession() override;

    Journal &journal() { return *journalFile; }
    JournalRecorder &recorder() { return *journalRecorder; }
    // Why the journal did not open; empty when it is open.
    QString openError() const { return openFailure; }

    // Before the first write: the technician's name, asked once (its default the system's
    // user name). False when the technician closed the question: nothing is written then.
    bool technicianKnown(QWidget *window);

    // Sends what is unsent to the shared journal of the program's setting; nothing without one.
    void pushToShared();
    SharedJournalPusher &pusher() { return *sharedPusher; }
    // The last push's end: how many went, how many are left, why it stopped.
    const PushResult &lastPush() const { return lastPushResult; }

signals:
    void pushEnded(const kliro::PushResult &result);

private:
    Prompts &prompts;
    std::unique_ptr<Journal> journalFile;
    std::unique_ptr<JournalRecorder> journalRecorder;
    QString openFailure;
    // While a part waits for the journal (Journal::pendingCount()), it is tried again now and
    // then, so that it is in once the journal is writable, not only at the next transfer.
    QTimer *pendingRetry;
    SharedJournalPusher *sharedPusher;
    PushResult lastPushResult;
};

// The technician's name asked through `prompts` (the one in use offered) and kept; asked again
// after a name the setting refuses. False when the question was closed: the name stays as it was.
bool ChangeTechnician(Prompts &prompts, QWidget *window);

} // namespace kliro
