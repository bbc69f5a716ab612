// The journal window's filter: a part of the site's name, the period (from and to a day, each
// only where its box is ticked), the operation, and "Обновить" (F5 in the window).
#pragma once

#include "journalEntry.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace kliro {

class JournalFilterRow : public QWidget
{
    Q_OBJECT

public:
    explicit JournalFilterRow(QWidget *parent);

    // What the controls let through.
    JournalFilter filter() const;

    QLineEdit *edtSite;
    QCheckBox *chkSince;
    QDateEdit *dteSince;
    QCheckBox *chkUntil;
    QDateEdit *dteUntil;
    QComboBox *cbxOperation;
    QPushButton *btnRefresh;

signals:
    // The filter changed, or "Обновить" was pressed: the list is to be read again.
    void changed();
};

} // namespace kliro
