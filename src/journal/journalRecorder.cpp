#include "journalRecorder.h"

#include "fingerprint.h"
#include "jobChecks.h"
#include "journalSettings.h"
#include "shownChanges.h"

#include <QSysInfo>
#include <QUuid>

namespace kliro {

namespace {

bool isWrite(TransferOperation operation)
{
    return operation == TransferOperation::WritePage || operation == TransferOperation::WriteAll ||
           operation == TransferOperation::RestoreBackup;
}

QList<JournalDifference> differencesOf(const ImageBytes &before, const ImageBytes &after)
{
    QList<JournalDifference> rows;
    const auto first = DecodedSettings(before);
    const auto second = DecodedSettings(after);
    // Passwords masked, as everywhere the pages' words leave the program.
    for (const ShownDifference &difference : ShownDifferences(*first, *second))
        rows.append({CatalogEntry(difference.page).caption, difference.itemTitle,
                     difference.caption, difference.first, difference.second});
    return rows;
}

} // namespace

JournalRecorder::JournalRecorder(Journal &journal) : journal(journal) {}

void JournalRecorder::continueJobIfPanelAsLeft(const JournalEntry &cut)
{
    pendingJob =
        Job{JobOf(cut), JobBefore(cut), cut.warningsWrittenOver, cut.port, cut.after, true};
}

JournalRecorder::Job JournalRecorder::jobOf(const TransferRecord &record)
{
    // Another port may lead to another panel: its write is a job of its own.
    const bool continues = pendingJob && pendingJob->port == record.port &&
                           (!pendingJob->panelMustMatch || (record.before && pendingJob->after &&
                                                            *pendingJob->after == *record.before));
    Job job = continues ? *pendingJob : Job{record.id, record.before, {}, {}, {}, false};
    if (!nextWarnings.isEmpty() || !continues)
        job.warnings = nextWarnings;
    job.port = record.port;
    pendingJob.reset();
    nextWarnings.clear();
    lastContinued = continues;
    return job;
}

JournalEntry JournalRecorder::startOf(const TransferRecord &record) const
{
    JournalEntry entry;
    entry.id = record.id;
    entry.startedLocal = QDateTime::currentDateTime();
    entry.startedUtc = entry.startedLocal.toUTC();
    entry.technician =
        unnamedNotGiven && !TechnicianWasSet() ? TechnicianNotGivenText() : TechnicianSetting();
    entry.computer = QSysInfo::machineHostName();
    entry.port = record.port;
    // A write gives the panel its site; a read finds the one it was given while the port
    // stayed open, and otherwise goes by the shown settings.
    entry.site = !namedSite.isEmpty() ? namedSite
                 : !isWrite(record.operation) && !writtenSite.isEmpty()
                     ? writtenSite
                     : SiteOfDescription(record.description);
    entry.operation = record.operation;
    entry.page = record.page;
    entry.before = record.before;
    if (record.before)
        entry.beforeFingerprint = ImageFingerprint(*record.before);
    entry.description = record.description;
    entry.backupPath = record.backupPath;
    if (isWrite(record.operation) && currentJob) {
        entry.jobId = currentJob->id;
        if (currentJob->id != record.id)
            entry.jobBefore = currentJob->before;
        entry.warningsWrittenOver = currentJob->warnings;
    }
    return entry;
}

JournalEntry JournalRecorder::endOf(const TransferRecord &record, JournalEntry entry) const
{
    entry.endedLocal = QDateTime::currentDateTime();
    entry.endedUtc = entry.endedLocal.toUTC();
    entry.result = record.result;
    entry.resultText = record.resultText;
    entry.blocksWritten = record.blocksWritten;
    entry.blocksPlanned = record.blocksPlanned;
    entry.after = record.after;
    entry.written = record.written;
    if (record.after)
        entry.afterFingerprint = ImageFingerprint(*record.after);
    // A try of a job tells what the job has changed so far.
    const std::optional<ImageBytes> &from =
        currentJob && currentJob->before ? currentJob->before : record.before;
    if (from && record.after)
        entry.differences = differencesOf(*from, *record.after);
    return entry;
}

bool JournalRecorder::transferStarted(TransferRecord &record, QString *reason)
{
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (isWrite(record.operation))
        currentJob = jobOf(record);
    QString error;
    if (journal.recordStart(startOf(record), &error))
        return true;
    // A job this write was to begin begins with the entry its end will bring.
    if (currentJob && currentJob->id == record.id)
        currentJob.reset();
    record.id.clear();
    if (reason)
        *reason = isWrite(record.operation)
                      ? error + QStringLiteral(u"\nЗапись в прибор не выполнена: каждая запись "
                                               u"вносится в журнал. Освободите место на диске или "
                                               u"дайте права на запись в папку журнала и "
                                               u"повторите запись.")
                      : error;
    return false;
}

void JournalRecorder::transferFinished(const TransferRecord &record)
{
    // The write gave the panel its site, as far as a block of it went out.
    if (isWrite(record.operation) &&
        (record.blocksWritten > 0 || record.result == TransferResult::Verified))
        writtenSite = !namedSite.isEmpty() ? namedSite : SiteOfDescription(record.description);

    // A transfer that ended before its start was recorded comes with both rows at once. A
    // failure reaches the window through Journal::endNotRecorded: the transfer is over.
    if (record.id.isEmpty()) {
        TransferRecord started = record;
        started.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (isWrite(record.operation) && !currentJob)
            currentJob = jobOf(started);
        if (journal.recordWhole(endOf(started, startOf(started)), nullptr) &&
            isWrite(record.operation))
            JobChecks(journal).ensurePlan(started.id, nullptr);
    } else {
        JournalEntry entry;
        entry.id = record.id;
        entry.operation = record.operation; // named if the end has to wait
        // The job's plan is made as its write ends; one that could not be made now is made
        // when the job is next asked for.
        if (journal.recordEnd(endOf(record, entry), nullptr) && isWrite(record.operation))
            JobChecks(journal).ensurePlan(record.id, nullptr);
    }
    if (isWrite(record.operation) && currentJob) {
        currentJob->after = record.after;
        lastJob = currentJob;
    }
    currentJob.reset();
    pendingJob.reset();
}

} // namespace kliro
