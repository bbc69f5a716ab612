/*
 * Runs the transfers to and from the panel and tells the technician how each one ended. A command
 * passes mayStart() and its questions, then startWrite() notes what is being sent and hands it to
 * the link; the link's signals bring back the backup, the completion or the stop. A stop is shown
 * in one box, whose answers may lead through repeatWrite() or restoreBackup() into startWrite()
 * again. The methods share the last write, its confirmation text, two backups and the count of
 * open questions, so the order in which these are set and cleared matters.
 */
#include "transferCommands.h"

#include "fingerprint.h"
#include "journalSession.h"
#include "panelMirror.h"
#include "settingsChecks.h"
#include "untChanges.h"
#include "untError.h"
#include "untLink.h"
#include "users.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <algorithm>

namespace kliro {

using namespace Qt::StringLiterals;

namespace {

// The warning's band, placed by the window where its status lines are.
constexpr int PanelStateHeight = 28;
// Gives the band its first width only: showPanelState() keeps the width the label has by then and
// changes just the height.
constexpr int StatusWidth = 135;

// One of the commands' questions is up for as long as it lives.
class QuestionUp
{
public:
    // The parameter hides the member inside the body, but both refer to the same counter, so the
    // increment reaches the owner's.
    explicit QuestionUp(int &open) : open(open) { ++open; }
    // Runs on an early return too, as when restoreBackup() is answered with no.
    ~QuestionUp() { --open; }
    // A copy would lower the count twice for one increment; at -1 mayStart() would refuse, as it
    // asks for exactly zero.
    QuestionUp(const QuestionUp &) = delete;
    QuestionUp &operator=(const QuestionUp &) = delete;

private:
    int &open;
};

QString panelStateHint()
{
    return QStringLiteral(u"Последняя запись в прибор не завершена или прибор хранит настройки с "
                          u"неверной контрольной суммой. Повторите запись («Записать все») или "
                          u"считайте прибор.");
}

} // namespace

// The order must follow WriteStopAnswer, since the boxes pick these texts by int(answer).
QStringList WriteStopAnswers()
{
    return {QStringLiteral(u"Повторить запись"), QStringLiteral(u"Восстановить копию"),
            QStringLiteral(u"Закрыть")};
}

// Index 0 alone lets the write go on in warningsAllowWrite(); a new answer put before it would
// change what is taken as consent.
QStringList WriteWarningsAnswers()
{
    return {QStringLiteral(u"Записать всё равно"), QStringLiteral(u"Отмена")};
}

QStringList PanelChangedAnswers()
{
    return {QStringLiteral(u"Считать"), QStringLiteral(u"Отмена")};
}

TransferCommands::TransferCommands(QWidget &window, SharedData &data, DeviceLink &link,
                                   ShownChanges &changes, JournalSession *journal, Prompts &prompts)
    : QObject(&window), window(window), data(data), link(link), changes(changes), journal(journal),
      prompts(prompts)
{
    // A child of the window, which therefore deletes it. The text set here is replaced as soon as
    // showPanelState() finds a different state.
    lblPanelState = new QLabel(PartlyWrittenText(), &window);
    lblPanelState->setObjectName(u"lblPanelState"_s);
    // The band also shows texts from the journal, and any markup in them has to appear as plain
    // characters.
    lblPanelState->setTextFormat(Qt::PlainText);
    lblPanelState->setAlignment(Qt::AlignCenter);
    lblPanelState->setWordWrap(true);
    // The window gives it the status lines' place while it shows.
    lblPanelState->resize(StatusWidth, PanelStateHeight);
    // Without this the label would not paint its own background, and the Window colour set below
    // would not show.
    lblPanelState->setAutoFillBackground(true);
    QPalette palette = lblPanelState->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xE0, 0xE0));
    palette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    lblPanelState->setPalette(palette);
    lblPanelState->setToolTip(panelStateHint());
    lblPanelState->hide();

    // The window shows each stop in one box of its own.
    link.setStopsReported(false);
    // The stop is captured by value because the queued call runs after the signal's argument is
    // gone. With `this` as the context, the call is dropped if the object is destroyed first.
    connect(&link, &DeviceLink::transferStopped, this, [this](const TransferStop &stop) {
        // After the progress window has gone and the link has finished its step.
        QMetaObject::invokeMethod(
            this, [this, stop] { showTransferStop(stop); }, Qt::QueuedConnection);
    });
    connect(&link, &DeviceLink::mirrorChanged, this, &TransferCommands::showPanelState);
    if (journal)
        connect(&journal->journal(), &Journal::pendingChanged, this,
                &TransferCommands::showPanelState);
    connect(&link, &DeviceLink::beep, this, &QApplication::beep);
    // A completed read ends the doubt about what the panel holds but leaves `restorable` alone, so
    // canRestore() may still be true afterwards.
    connect(&link, &DeviceLink::readCompleted, this, [this] {
        unfinished = false;
        emit done(QStringLiteral(u"Считано"),
                  QStringLiteral(u"Настройки считаны из прибора (%1); отпечаток настроек %2")
                      .arg(this->link.portName(), ImageFingerprint(this->link.mirror().bytes())));
    });
    connect(&link, &DeviceLink::backupSaved, this, &TransferCommands::backupSaved);
    connect(&link, &DeviceLink::writeCompleted, this, [this] {
        // The panel is whole again: nothing is left to restore.
        restorable.reset();
        unfinished = false;
        // `writing` was put together when the write started and when its backup was saved, so
        // clearing `restorable` above takes no path out of this text.
        emit done(
            QStringLiteral(u"Записано и проверено"),
            QStringLiteral(u"%1; прочитано обратно и совпало; отпечаток настроек в приборе %2")
                .arg(writing, ImageFingerprint(this->link.mirror().bytes())));
    });
    // The port is gone and will not open under its old name: the technician picks it again,
    // once the command that found it so has returned.
    connect(&link, &DeviceLink::portUnavailable, this, &TransferCommands::portLost,
            Qt::QueuedConnection);
}

// Has to be asked before the command raises its own question, because the guard of that question
// makes the count non-zero.
bool TransferCommands::mayStart() const
{
    return questionsUp == 0 && !link.busy();
}

void TransferCommands::read()
{
    if (!mayStart())
        return;
    // The answer is kept outside the block so that the guard ends before the transfer starts; from
    // then on link.busy() alone holds back further commands.
    bool go = false;
    {
        const QuestionUp asking(questionsUp);
        go = changes.mayLoseEdits(ShownChanges::Loss::Read);
    }
    if (go)
        link.read();
}

// Asked before the first write, the change the journal is for; a read asks nothing and is
// entered with the technician "не указан" until then.
bool TransferCommands::technicianKnown()
{
    // The guard is up even when nothing needs asking, since only the journal knows whether its
    // call will show a question. Without a journal there is nobody to name and the write may go
    // on.
    const QuestionUp asking(questionsUp);
    return !journal || journal->technicianKnown(&window);
}

void TransferCommands::writePage(PageId page)
{
    // The order spares the technician a warning box for a write that could not start anyway.
    if (mayStart() && warningsAllowWrite(page))
        startWrite({WriteKind::Page, page});
}

void TransferCommands::writeAll()
{
    // No page given means the warnings are taken for the whole write rather than for one page.
    if (mayStart() && warningsAllowWrite(std::nullopt))
        startWrite({WriteKind::All});
}

// Sends whatever startWrite() noted last, which may be a restore: if «Восстановить копию» itself
// stops, the repeat writes the same backup again. The checks' warnings are not asked about a
// second time.
void TransferCommands::repeatWrite()
{
    if (!lastWrite)
        return;
    // One job with the try it repeats: its record runs from the panel before the first.
    if (journal)
        journal->recorder().continueLastJob();
    // The argument refers to `lastWrite` itself, which startWrite() then assigns from it; with
    // only two enums inside, that self-assignment changes nothing.
    startWrite(*lastWrite);
}

void TransferCommands::restoreBackup()
{
    if (!restorable)
        return;
    const QString question =
        QStringLiteral(u"Записать в прибор (%1) резервную копию, сделанную перед прерванной "
                       u"записью?\n%2\n\nВсе настройки, которые записывает «Записать все», станут "
                       u"в приборе такими, какими были до той записи. Показанные настройки не "
                       u"изменятся.")
            .arg(link.portName(), QDir::toNativeSeparators(restorable->path));
    {
        // The guard covers the question alone and is gone before startWrite(), which may put up
        // one of its own for the technician.
        const QuestionUp asking(questionsUp);
        if (!prompts.askYesNo(question))
            return;
    }
    // Comes after the yes, so that a declined restore does not tell the recorder to continue the
    // job.
    if (journal)
        journal->recorder().continueLastJob();
    startWrite({WriteKind::Backup});
}

// Worded as already done because it is shown only once the write has completed. It must be made at
// the start, while `restorable` still holds the path: completion clears it.
QString TransferCommands::writeTitle(const Write &write) const
{
    switch (write.kind) {
    case WriteKind::Page:
        return QStringLiteral(u"Страница «%1» записана в прибор (%2)")
            .arg(CatalogEntry(write.page).caption, link.portName());
    case WriteKind::All:
        return QStringLiteral(u"Все настройки записаны в прибор (%1)").arg(link.portName());
    case WriteKind::Backup:
        return QStringLiteral(u"Резервная копия %1 записана в прибор (%2)")
            .arg(restorable ? QDir::toNativeSeparators(restorable->path) : QString(),
                 link.portName());
    }
    return {};
}

bool TransferCommands::startWrite(const Write &write)
{
    // Asked before anything is noted, so a refusal leaves the last write, its text and its backup
    // as they were.
    if (!technicianKnown())
        return false;
    // All three are set before the link is called, because backupSaved() appends to `writing`,
    // fills `thisBackup` and looks at the kind of `lastWrite`.
    lastWrite = write;
    writing = writeTitle(write);
    // Otherwise a failed check could name the backup of an earlier write when this one has saved
    // none.
    thisBackup.reset();
    switch (write.kind) {
    case WriteKind::Page:
        return link.writePage(write.page);
    case WriteKind::All:
        return link.writeAll();
    case WriteKind::Backup:
        // backupSaved() does not replace `restorable` during this kind of write, so the backup
        // being restored is not exchanged for one of the half-written panel.
        return restorable && link.writeBackup(restorable->panel);
    }
    return false;
}

bool TransferCommands::warningsAllowWrite(std::optional<PageId> page)
{
    const QList<SettingsWarning> warnings =
        WarningsForWrite(SettingsWarnings(data, FactoryPassword(data.errorSink)), page);
    // Cleared before any return, so that warnings accepted for an earlier write are not recorded
    // with this one when it has none or is refused.
    if (journal)
        journal->recorder().setWarningsWrittenOver({});
    if (warnings.isEmpty())
        return true;
    QStringList lines;
    for (const SettingsWarning &warning : warnings)
        lines << WarningListLine(warning);
    // The lines go in last: each arg() searches the text built so far, so a percent sign with a
    // digit in a warning would be taken for a place to fill if another followed.
    const QString text = QStringLiteral(u"%1 (%2):\n\n%3\n\nЗаписать в прибор всё равно?")
                             .arg(SettingsWarningsCaption())
                             .arg(warnings.size())
                             .arg(lines.join(u'\n'));
    // A warning never forbids the write; it is the technician who decides, and the act says so.
    const QuestionUp asking(questionsUp);
    // Both numbers point at «Отмена», so agreeing to write over warnings takes a deliberate choice
    // of the first answer.
    if (prompts.askChoice({QMessageBox::Warning, text, WriteWarningsAnswers(), 1, 1}) != 0)
        return false;
    if (journal)
        journal->recorder().setWarningsWrittenOver(lines);
    return true;
}

// Keeps two backups apart: `thisBackup` belongs to the write under way, `restorable` is the state
// worth going back to. Say a page write finds the panel whole and saves A: both hold A. It stops
// half-way and is repeated, saving B from the half-written panel: `thisBackup` becomes B,
// `restorable` stays A. With no earlier backup, B is taken after all.
void TransferCommands::backupSaved(const QString &path)
{
    // Extends the title made by startWrite(), so the final confirmation names the file as well.
    writing += QStringLiteral(u"; прежние настройки прибора сохранены в %1")
                   .arg(QDir::toNativeSeparators(path));
    thisBackup = Backup{link.mirror().bytes(), path};
    // A panel half-written already is no state to go back to: the backup before the write that
    // left it so stays the one to restore. A restore keeps it too.
    if (!link.mirror().partlyWritten() && lastWrite && lastWrite->kind != WriteKind::Backup)
        restorable = thisBackup;
    else if (!restorable)
        restorable = thisBackup;
}

void TransferCommands::showTransferStop(const TransferStop &stop)
{
    // A write that stopped with no block sent leaves the flag as it was: it neither raises it nor
    // clears one left by an earlier write.
    if (stop.verification || (stop.writing && stop.blocksWritten > 0))
        unfinished = true;
    // The order decides which box appears when a stop fits more than one. A cancelled transfer has
    // no kind, so it never equals PanelChanged and goes on to the later tests.
    if (stop.kind == ErrorKind::PanelChanged)
        showPanelChanged(stop);
    else if (stop.verification)
        showVerifyStop(stop);
    else if (stop.writing)
        showWriteStop(stop);
    else
        showReadStop(stop);
}

void TransferCommands::showReadStop(const TransferStop &stop)
{
    // No kind means the technician cancelled, which needs no error box: the status line is enough.
    if (!stop.kind) {
        emit done(QStringLiteral(u"Отменено"),
                  QStringLiteral(u"Обмен с прибором (%1) отменён; прибор не изменён")
                      .arg(link.portName()));
        return;
    }
    QStringList lines{stop.text};
    // Nothing went out to the panel: a read, or the read a write starts with.
    if (*stop.kind == ErrorKind::NoReply || *stop.kind == ErrorKind::PortLost)
        lines << QStringLiteral(u"Опрошен порт %1. Настройки в приборе не изменены.")
                     .arg(link.portName());
    // The same lines serve twice, joined by spaces for the one-line status and by line breaks for
    // the box.
    emit done(QStringLiteral(u"Не выполнено"), lines.join(u' '));
    prompts.showError(lines.join(u'\n'));
}

void TransferCommands::showWriteStop(const TransferStop &stop)
{
    // The first two entries must stay the reason and the count of written blocks, because the
    // status line takes just those two.
    QStringList facts;
    facts << (stop.kind ? stop.text : QStringLiteral(u"Запись прервана командой «Отмена»."));
    const QString written = WrittenBlocksText(stop.blocksWritten, stop.blocksPlanned);
    // Blocks that carried what the panel held already leave its sum whole: said as it is.
    if (link.mirror().partlyWritten())
        facts << written + QStringLiteral(u": прибор записан частично.")
              << PartlyWrittenText() + u'.';
    else
        facts << written + QStringLiteral(u": прибор записан частично, но его контрольная сумма "
                                          u"верна.");
    facts << QStringLiteral(u"Порт: %1.").arg(link.portName());
    // Names `restorable`, not the newest backup, so that the path shown is the one «Восстановить
    // копию» would write.
    if (restorable)
        facts << QStringLiteral(u"Резервная копия прибора перед записью: %1.")
                     .arg(QDir::toNativeSeparators(restorable->path));
    emit done(QStringLiteral(u"Прервано"), facts.mid(0, 2).join(u' '));

    QStringList steps{QStringLiteral(u"«Повторить запись» — записать то же ещё раз (прибор будет "
                                     u"сначала считан).")};
    // Filled in step with `steps`, as the box returns a position among the buttons shown and not a
    // WriteStopAnswer. Without a backup the list is Repeat, Close: position 1 then means Close,
    // although the enum's 1 is Restore.
    QList<WriteStopAnswer> offered{WriteStopAnswer::Repeat};
    if (restorable) {
        steps << QStringLiteral(
            u"«Восстановить копию» — вернуть прибору настройки из резервной копии.");
        offered << WriteStopAnswer::Restore;
    }
    steps << QStringLiteral(u"«Закрыть» (Esc) — оставить всё как есть.");
    offered << WriteStopAnswer::Close;
    QStringList answers;
    for (const WriteStopAnswer answer : offered)
        answers << WriteStopAnswers()[int(answer)];

    QApplication::beep();
    // Declared outside the block so that the question no longer counts as open when the chosen
    // command runs.
    int chosen = 0;
    {
        const QuestionUp asking(questionsUp);
        chosen = prompts.askChoice({QMessageBox::Critical,
                                    facts.join(u'\n') + QStringLiteral("\n\n") + steps.join(u'\n'),
                                    answers, 0, int(offered.size() - 1)});
    }
    // A position outside the list falls back to Close, which changes nothing.
    switch (offered.value(chosen, WriteStopAnswer::Close)) {
    case WriteStopAnswer::Repeat:
        return repeatWrite();
    case WriteStopAnswer::Restore:
        return restoreBackup();
    case WriteStopAnswer::Close:
        return;
    }
}

void TransferCommands::showVerifyStop(const TransferStop &stop)
{
    // Every block went out and was confirmed; what the panel kept is in doubt or known wrong.
    const QString text = stop.kind ? stop.text : VerifyIncompleteText({});
    emit done(QStringLiteral(u"Не проверено"), text);
    QStringList facts{text, QStringLiteral(u"Порт: %1.").arg(link.portName())};
    // Takes this write's own backup, whereas showWriteStop() names the one to restore; no restore
    // is offered here.
    if (thisBackup)
        facts << QStringLiteral(u"Резервная копия прибора перед записью: %1.")
                     .arg(QDir::toNativeSeparators(thisBackup->path));
    QApplication::beep();
    // Positions in this shorter list are 0 for Repeat and 1 for Close, which the call below relies
    // on.
    const QStringList answers{WriteStopAnswers()[int(WriteStopAnswer::Repeat)],
                              WriteStopAnswers()[int(WriteStopAnswer::Close)]};
    const QString steps =
        QStringLiteral(u"«Повторить запись» — записать то же ещё раз и проверить снова.\n"
                       u"«Закрыть» (Esc) — оставить всё как есть; «Сравнить…» покажет, чем прибор "
                       u"отличается от показанных настроек.");
    bool repeat = false;
    {
        const QuestionUp asking(questionsUp);
        repeat = prompts.askChoice({QMessageBox::Critical,
                                    facts.join(u'\n') + QStringLiteral("\n\n") + steps, answers, 0,
                                    1}) == 0;
    }
    if (repeat)
        repeatWrite();
}

void TransferCommands::showPanelChanged(const TransferStop &stop)
{
    // The status line has room for one line, so only the text up to the first line break goes
    // there; the box shows it whole.
    emit done(QStringLiteral(u"Не выполнено"), stop.text.section(u'\n', 0, 0));
    QApplication::beep();
    const QString steps = QStringLiteral(
        u"«Считать» — показать настройки прибора на линии (правки останутся в истории: их можно "
        u"вернуть «Отменить»).\n«Отмена» (Esc) — оставить всё как есть.");
    bool take = false;
    {
        const QuestionUp asking(questionsUp);
        take = prompts.askChoice({QMessageBox::Warning, stop.text + QStringLiteral("\n\n") + steps,
                                  PanelChangedAnswers(), 0, 1}) == 0;
    }
    // Sent after the guard is gone, so whoever handles the signal is not held back by mayStart().
    // Any answer but the first leaves the pages alone and gives the link back the `mirrorKnown`
    // that came with the stop.
    if (take)
        emit panelTakeRequested();
    else
        link.keepPanelKnown(stop.mirrorKnown);
}

// Called for changes of both the mirror and the journal's waiting entries, and works out the whole
// band anew each time, so neither source has to know about the other.
void TransferCommands::showPanelState()
{
    // The band tells of what outlives the box that told it: a panel left half-written, and an
    // entry the journal has not taken yet (until the journal takes it).
    QStringList lines;
    QStringList hints;
    if (link.mirror().partlyWritten()) {
        lines << PartlyWrittenText();
        hints << panelStateHint();
    }
    const QStringList waiting = journal ? journal->journal().pendingTexts() : QStringList();
    if (!waiting.isEmpty()) {
        // Only the first waiting entry is named, to keep the band short: with three waiting it
        // shows the first and «и ещё 2». The hint lists them all.
        lines << QStringLiteral(u"Журнал: запись не сохранена — %1").arg(waiting.first()) +
                     (waiting.size() > 1 ? QStringLiteral(u" (и ещё %1)").arg(waiting.size() - 1)
                                         : QString());
        hints << QStringLiteral(u"Журнал передач не принял запись: %1.\nПрограмма внесёт её, "
                                u"как только журнал снова примет запись (освободите место на "
                                u"диске или дайте права на запись в файл журнала), до любой "
                                u"другой записи.")
                     .arg(waiting.join(QStringLiteral(";\n")));
    }
    const QString text = lines.join(u'\n');
    // Leaves early when neither text nor visibility would change, sparing the window a new layout.
    // isHidden() is used because isVisible() is also false while the parent window is not shown.
    if (lblPanelState->text() == text && lblPanelState->isHidden() == lines.isEmpty())
        return;
    lblPanelState->setText(text);
    lblPanelState->setToolTip(hints.join(u'\n'));
    // One height per line: 28 with one warning, 56 with both. The minimum of one keeps the label
    // from shrinking to nothing while it is hidden.
    lblPanelState->resize(lblPanelState->width(),
                          PanelStateHeight * std::max<qsizetype>(1, lines.size()));
    lblPanelState->setVisible(!lines.isEmpty());
    // Comes last, so the window places the band by its final size and visibility.
    emit panelStateChanged();
}

} // namespace kliro
