// The comparison window: how the shown settings differ from a settings file's or the
// panel's, grouped by page in the pages' own terms. A row leads to its page; the window stays
// open beside the main window while the technician looks, and "Обновить" compares again after
// edits.
#pragma once

#include "shownChanges.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kliro {

class TfrmCompare : public QDialog
{
    Q_OBJECT

public:
    // Passwords as `view` (the main window's choices) shows them.
    TfrmCompare(QWidget *mainWindow, const SharedData &shown, const ShownOptions &view);
    ~TfrmCompare() override;

    // The other side in words, in the two forms the summary's sentences need.
    struct Source
    {
        QString with; // "совпадают …": "с файлом X", "с настройками прибора (ttyS0)"
        QString from; // "отличаются …": "от файла X", "от настроек прибора (ttyS0)"
        // "Взять значение …" of a comparison not with the panel: "из файла", "из журнала".
        QString takenFrom = QStringLiteral(u"из файла");
    };

    // Compares the shown settings with `other` and shows the window. `otherHeading` heads the
    // other side's column ("В приборе", "В файле"); `source` names it in words.
    void compareWith(std::shared_ptr<const SharedData> other, const QString &otherHeading,
                     const Source &source);
    // Replaces the other side and compares again, where the window shows it (the panel's
    // contents after a read or a write); the heading and source stay.
    void replaceOther(std::shared_ptr<const SharedData> other);
    // Compares again with the same other side: after edits on the pages.
    void compareAgain();
    // An item's title as the list shows it ("ШС03:" with its label, where the panel's items
    // have labels); as it is unless set. The communicator's columns are its phone numbers
    // ("Телефон 1:"), labelled so too.
    std::function<QString(const QString &title)> itemTitle;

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
    // The other side's settings; none before the first comparison.
    const SharedData *otherSettings() const { return other.get(); }
    // The differences of the selected rows (a page's row: all of its own), in the list's order.
    QList<ShownDifference> selectedDifferences() const;
    // "прибора", "из файла" or "из журнала": where "Взять значение" takes values from.
    QString otherWords() const;

    QLabel *lblSummary;
    QTreeWidget *tvDifferences;
    QPushButton *btnGoTo;
    QPushButton *btnTake;
    QPushButton *btnRefresh;
    QPushButton *btnClose;

protected:
    // F5 is this window's "Обновить", not the main window's "Считать".
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

signals:
    // A row was chosen: its page (and the item on it) should be shown.
    void pageRequested(PageId page, int item);
    // "Взять значение из файла/прибора": the selected rows' values are to be taken from the
    // other side into the shown settings.
    void takeRequested(const QList<kliro::ShownDifference> &differences);

private:
    void fillList();
    void goToCurrent();
    const ShownDifference *differenceOf(const QTreeWidgetItem *row) const;
    void selectionChanged();
    void takeSelected();
    void showRowMenu(const QPoint &place);
    QString takeText() const;

    const SharedData &shown;
    const ShownOptions &view;
    std::shared_ptr<const SharedData> other;
    QString otherHeading;
    Source source;
    bool withPanel = false;
    QString otherNote;
    QList<ShownDifference> found;
    QMenu *mnuRow = nullptr;
};

} // namespace kliro
