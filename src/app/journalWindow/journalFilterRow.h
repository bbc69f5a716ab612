// The journal window's filter: a part of the site's name, the period (from and to a day, each
// only where its box is ticked), the operation, the state of the write jobs' checks, and
// "Обновить" (F5 in the window). A panel's history from the site window adds the panel: named
// in the row, with a button that clears it.
#pragma once

#include "journalEntry.h"
#include "retestPlan.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kliro {

// Which entries the list shows by the state of their job's checks: "Все", "Открытые",
// "Закрытые" (with faults or without), "Запись не проверена".
enum class JobStateFilter
{
    All,
    Open,
    Closed,
    WriteUnverified,
};

// Whether an entry whose job stands at `state` (none: no job with checks) passes `filter`.
bool PassesStateFilter(JobStateFilter filter, std::optional<JobState> state);

class JournalFilterRow : public QWidget
{
    Q_OBJECT

public:
    explicit JournalFilterRow(QWidget *parent);

    // What the controls let through.
    JournalFilter filter() const;
    // Only the transfers of the panel `name` of site `site`; empty names: of every panel.
    void setPanel(const QString &site, const QString &name);

    JobStateFilter stateFilter() const;

    QLabel *lblPanel;
    QPushButton *btnAllPanels;

    QLineEdit *edtSite;
    QCheckBox *chkSince;
    QDateEdit *dteSince;
    QCheckBox *chkUntil;
    QDateEdit *dteUntil;
    QComboBox *cbxOperation;
    QComboBox *cbxState;
    QPushButton *btnRefresh;

private:
    QWidget *panelRow;
    QString panelSite;
    QString panelName;

signals:
    // The filter changed, or "Обновить" was pressed: the list is to be read again.
    void changed();
};

} // namespace kliro
