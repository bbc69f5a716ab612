// The editable cell every page is built from: a value label over a hidden drop-down list of
// fixed choices.
#pragma once

#include "pageRows.h"
#include "untTables.h"

#include <QComboBox>
#include <QObject>

class QLabel;

namespace kliro {

// A drop-down list that reports its close-up, whether an entry was chosen or not. The report
// is queued: when an entry is chosen, the list's index changes only after the popup has
// closed.
class CloseUpList : public QComboBox
{
    Q_OBJECT

public:
    explicit CloseUpList(QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    void closedUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool watchingPopup = false;
};

// Showing: the label is visible and the list hidden. A click on an enabled label hides it
// and opens the list on the label's text; the list's close-up hides the list, puts the
// list's text into the label (unless nothing is selected) and shows the label again, then
// reports the list's index. A disabled label ("---") reacts to nothing.
class ChoiceCell : public QObject
{
    Q_OBJECT

public:
    // `shift` moves the cell right (the second column of a page); `tag` is the row's index.
    ChoiceCell(const ChoiceList &choices, const CellPlace &place, int row, int shift, int tag,
               QWidget *page);

    // Renders the working copy's state: the list's code, the label's text and whether the
    // label can be clicked. An open list stays open.
    void render(int code, const QString &text, bool enabled = true);

    bool editing() const { return isEditing; }

    // Opens the list, as a click on the label does (a screen reader's "press").
    Q_INVOKABLE void openCell();

    QLabel *label;
    CloseUpList *list;

signals:
    // The list closed up on this code (-1: no entry selected).
    void chosen(int code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void labelClick();
    void listCloseUp();

    bool isEditing = false;
};

} // namespace kliro
