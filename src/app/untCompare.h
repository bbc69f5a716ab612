// The comparison window: how the shown settings differ from a settings file's or the
// panel's, grouped by page in the pages' own terms. A row leads to its page; the window stays
// open beside the main window while the technician looks, and "Обновить" compares again after
// edits.
#pragma once

#include "shownChanges.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kliro {

class TfrmCompare : public QDialog
{
    Q_OBJECT

public:
    TfrmCompare(QWidget *mainWindow, const SharedData &shown);
    ~TfrmCompare() override;

    // Compares the shown settings with `other` and shows the window. `otherHeading` heads the
    // other side's column ("В приборе", "В файле"); `source` names it in words.
    void compareWith(std::unique_ptr<SharedData> other, const QString &otherHeading,
                     const QString &source);
    // Replaces the other side and compares again, where the window shows it (the panel's
    // contents after a read or a write); the heading and source stay.
    void replaceOther(std::unique_ptr<SharedData> other);
    // Compares again with the same other side: after edits on the pages.
    void compareAgain();

    bool comparesWithPanel() const { return withPanel; }
    // A fact about the other side that no difference shows, listed first ("Прибор записан не
    // полностью: …"); empty for none.
    void setOtherNote(const QString &note);
    void setComparesWithPanel(bool panel)
    {
        withPanel = panel;
        if (!panel)
            otherNote.clear();
    }

    const QList<ShownDifference> &differences() const { return found; }

    QLabel *lblSummary;
    QTreeWidget *tvDifferences;
    QPushButton *btnGoTo;
    QPushButton *btnRefresh;
    QPushButton *btnClose;

protected:
    void keyPressEvent(QKeyEvent *event) override;

signals:
    // A row was chosen: its page (and the item on it) should be shown.
    void pageRequested(PageId page, int item);

private:
    void fillList();
    void goToCurrent();
    const ShownDifference *differenceOf(const QTreeWidgetItem *row) const;

    const SharedData &shown;
    std::unique_ptr<SharedData> other;
    QString otherHeading;
    QString source;
    bool withPanel = false;
    QString otherNote;
    QList<ShownDifference> found;
};

} // namespace kliro
