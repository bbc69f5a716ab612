// The journal window's filter: a part of the site's name, the period (from and to a day, each
// only where its box is ticked), the operation, and "Обновить" (F5 in the window). A panel's
// history from the site window adds the panel: named in the row, with a button that clears it.
#pragma once

#include "journalEntry.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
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
    // Only the transfers of the panel `name` of site `site`; empty names: of every panel.
    void setPanel(const QString &site, const QString &name);

    QLabel *lblPanel;
    QPushButton *btnAllPanels;

    QLineEdit *edtSite;
    QCheckBox *chkSince;
    QDateEdit *dteSince;
    QCheckBox *chkUntil;
    QDateEdit *dteUntil;
    QComboBox *cbxOperation;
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
