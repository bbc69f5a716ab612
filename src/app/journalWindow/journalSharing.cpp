/*
 * Shows how much of this computer's journal is still unsent and starts the push to the shared
 * journal. `send` and the handler for a saved connection set `sending` and leave the work to the
 * session, whose end arrives in `pushEnded`. That clears the flag, stores conflicts and failure,
 * and has `refreshCount` rebuild the line from them and the journal's counts. A push not asked for
 * here takes the same way back, but ends without a `done` message.
 */
#include "journalSharing.h"

#include "jobChecks.h"
#include "journalSession.h"
#include "journalSettings.h"
#include "untFunc.h"
#include "untJournalEntry.h"
#include "untSharedJournal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kliro {

void KeepWidthWhateverText(QLabel *label)
{
    label->setWordWrap(true);
    // Ignored takes the text's width out of the layout's reckoning, and wrapping turns a long text
    // into height instead.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

JournalSharing::JournalSharing(JournalSession &session, Prompts &prompts, QWidget *parent)
    : QWidget(parent), session(session), prompts(prompts)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblUnsent = new QLabel(this);
    lblUnsent->setObjectName(QStringLiteral("lblUnsent"));
    lblUnsent->setTextFormat(Qt::PlainText);
    KeepWidthWhateverText(lblUnsent);
    btnSend = new QPushButton(QStringLiteral(u"О&тправить"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setToolTip(QStringLiteral(u"Отправить в общий журнал бригады записи этого "
                                       u"компьютера, которых на сервере ещё нет"));
    btnSharedSetting = new QPushButton(QStringLiteral(u"Общий &журнал…"), this);
    btnSharedSetting->setObjectName(QStringLiteral("btnSharedSetting"));
    btnSharedSetting->setToolTip(QStringLiteral(u"Подключение к общему журналу бригады на "
                                                u"сервере PostgreSQL"));
    // Inside a dialog a push button is auto-default, so Enter pressed in another field could start
    // a push.
    for (QPushButton *button : {btnSend, btnSharedSetting}) {
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    layout->insertWidget(0, lblUnsent);

    connect(btnSend, &QPushButton::clicked, this, &JournalSharing::send);
    connect(btnSharedSetting, &QPushButton::clicked, this, &JournalSharing::editSetting);
    connect(&session, &JournalSession::pushEnded, this, &JournalSharing::pushEnded);
    const Journal &journal = session.journal();
    // The braced list has one element type, so the signals looped over must share one parameter
    // list; a signal with other parameters needs its own connect.
    for (const auto signal : {&Journal::entryStarted, &Journal::entryEnded, &Journal::reasonAdded})
        connect(&journal, signal, this, [this] {
            if (isVisible())
                refreshCount();
        });
}

void JournalSharing::refreshCount()
{
    // While a push asked for here runs, the line keeps saying so, even if entries are made
    // meanwhile. `pushEnded` recounts.
    if (sending)
        return;
    if (SharedJournalSetting().isEmpty()) {
        lblUnsent->setText(QStringLiteral(u"Общий журнал не настроен."));
        return;
    }
    QString error;
    // A negative count means the read failed and `error` says why. The checks are then not
    // counted, so the first error stays in place.
    const int unsent = session.journal().unsentCount(&error);
    // The plans and results of the checks go with the entries: a result given and not sent is
    // not "all sent".
    const int checks = unsent < 0 ? 0 : JobChecks(session.journal()).unsentCount(&error);
    if (unsent < 0 || checks < 0) {
        lblUnsent->setText(error);
    } else if (unsent == 0 && checks == 0) {
        lblUnsent->setText(QStringLiteral(u"Все записи отправлены в общий журнал."));
    } else {
        // With 3 entries and 2 check records both parts are joined by "и"; with 3 and 0 the list
        // has one part and no conjunction appears.
        QStringList parts;
        if (unsent > 0)
            parts << JournalEntriesCount(unsent);
        if (checks > 0)
            parts << CountedNoun(checks, QStringLiteral(u"запись"), QStringLiteral(u"записи"),
                                 QStringLiteral(u"записей")) +
                         QStringLiteral(u" о проверках");
        // The last failure is added in this branch alone: once nothing is unsent, it has nothing
        // left to explain.
        lblUnsent->setText(QStringLiteral(u"Не отправлено в общий журнал: %1.")
                               .arg(parts.join(QStringLiteral(u" и "))) +
                           (lastFailure.isEmpty()
                                ? QString()
                                : QStringLiteral(u" Отправка не удалась: %1").arg(lastFailure)));
    }
    // What the server holds otherwise stays said until a push finds it no more.
    if (!conflicts.isEmpty())
        lblUnsent->setText(lblUnsent->text() +
                           QStringLiteral(u" Расхождения с общим журналом: %1.")
                               .arg(JournalEntriesCount(int(conflicts.size()))));
    // The line gives just the number of conflicts; the tooltip repeats the line and lists them
    // below it, one to a row.
    QStringList hint{lblUnsent->text()};
    hint += conflicts;
    lblUnsent->setToolTip(hint.join(u'\n'));
}

void JournalSharing::send()
{
    if (SharedJournalSetting().isEmpty()) {
        emit done(QStringLiteral(u"Не отправлено"),
                  QStringLiteral(u"Общий журнал не настроен: укажите подключение кнопкой «Общий "
                                 u"журнал…»."));
        return;
    }
    if (!session.journal().isOpen()) {
        emit done(QStringLiteral(u"Не отправлено"), session.openError());
        return;
    }
    // Set before the push starts, so that its end finds the flag however soon it comes.
    sending = true;
    btnSend->setEnabled(false);
    lblUnsent->setText(QStringLiteral(u"Отправка в общий журнал…"));
    session.pushToShared();
}

void JournalSharing::pushEnded(const PushResult &result)
{
    // Reads and clears the flag in one step. It has to be down before `refreshCount` below, which
    // returns at once while it is up.
    const bool asked = std::exchange(sending, false);
    btnSend->setEnabled(true);
    // A failed push keeps the conflicts found earlier; a successful one replaces them, with an
    // empty list if it found none.
    if (result.ok())
        conflicts = result.conflicts;
    // A push of the program's own that failed stays in sight until one goes through.
    lastFailure = result.ok() ? QString() : result.error;
    refreshCount();
    // Depends on the number sent and not on success: a push that stopped halfway has still changed
    // what the shared list shows.
    if (result.sent > 0)
        emit entriesSent();
    // A push of the program's own (after a transfer) is told in the count's line only.
    if (!asked)
        return;
    if (!result.ok())
        emit done(QStringLiteral(u"Не отправлено"), result.error);
    else if (!result.conflicts.isEmpty())
        emit done(QStringLiteral(u"Расхождения с общим журналом"),
                  QStringLiteral(u"Отправлено в общий журнал: %1; не отправлено: %2.\n")
                          .arg(JournalEntriesCount(result.sent), JournalEntriesCount(result.left)) +
                      result.conflicts.join(u'\n'));
    else
        emit done(QStringLiteral(u"Отправлено"),
                  QStringLiteral(u"Отправлено в общий журнал: %1; не отправлено: %2.")
                      .arg(JournalEntriesCount(result.sent), JournalEntriesCount(result.left)));
}

void JournalSharing::editSetting()
{
    auto *window = new TfrmSharedJournal(session.pusher(), prompts, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &TfrmSharedJournal::saved, this, [this](const QString &conninfo) {
        // Counts under the new setting before `sending` goes up below, as the count is skipped
        // after that.
        refreshCount();
        emit settingSaved();
        emit done(QStringLiteral(u"Общий журнал"),
                  conninfo.isEmpty()
                      ? QStringLiteral(u"Общий журнал не ведётся: записи остаются на этом "
                                       u"компьютере.")
                      : QStringLiteral(u"Общий журнал: %1. Неотправленные записи отправляются.")
                            .arg(conninfo));
        // What is unsent goes to the new server at once, and its end is told as that of
        // "Отправить": the line above must not promise a push that failed.
        if (!conninfo.isEmpty() && session.journal().isOpen()) {
            // Without a connection or an open journal the flag stays down and the button enabled,
            // so no end is awaited here.
            sending = true;
            btnSend->setEnabled(false);
            lblUnsent->setText(QStringLiteral(u"Отправка в общий журнал…"));
        }
        session.pushToShared();
    });
    // Returns at once; the handler above runs later, when the window reports a saved setting.
    window->open();
}

} // namespace kliro
