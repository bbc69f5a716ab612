// The journal's side of the link: every transfer the link tells of becomes an entry, its start
// written when the transfer starts (a write does not start without it) and its end when it
// ends. It fills in what the link does not know: the entry's id and times, the technician, the
// computer, the site, the fingerprints and the differences.
#pragma once

#include "journal.h"
#include "transferRecord.h"

#include <QString>

namespace kliro {

class JournalRecorder : public TransferRecorder
{
public:
    explicit JournalRecorder(Journal &journal);

    // The site as the technician names it for this session; empty: the description's first
    // line, or for a read the site the panel was last given.
    void setSite(const QString &site) { namedSite = site.trimmed(); }
    QString site() const { return namedSite; }

    // The site the panel on the open port was last given by a write; empty when none.
    QString panelSite() const { return writtenSite; }

    bool transferStarted(TransferRecord &record, QString *reason) override;
    void transferFinished(const TransferRecord &record) override;
    void panelForgotten() override { writtenSite.clear(); }

private:
    JournalEntry startOf(const TransferRecord &record) const;
    JournalEntry endOf(const TransferRecord &record, JournalEntry entry) const;

    Journal &journal;
    QString namedSite;
    QString writtenSite;
};

} // namespace kliro
