// A cell whose value is edited in a dialog of its own (a binding list opens a picker, a phone
// cell the number editor): a label that reports a click, or Space or Enter while it has the
// focus. The page opens the dialog and renders the cell again from its working copy.
#pragma once

#include <QLabel>

namespace kliro {

class DialogCell : public QLabel
{
    Q_OBJECT

public:
    // `tag` names what the cell edits (a row, a PickerTag); the dialog gets it.
    DialogCell(int tag, const QString &hint, QWidget *page);

    int tag() const { return cellTag; }
    // The text as the working copy holds it, also where the cell shows it cut.
    const QString &wholeText() const { return cellText; }

    // Opens the cell's dialog, as a click does (a screen reader's "press").
    Q_INVOKABLE void openCell();

    // The text and whether the cell reacts; `fitText` makes the label as wide as its text
    // (a binding list), but no wider than `widthLimit` when one is given; otherwise its width
    // stays as set. What does not fit is cut with "…" and read whole in the hint.
    void render(const QString &text, bool enabled = true, bool fitText = false, int widthLimit = 0);

signals:
    void opened(int tag);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int cellTag;
    QString cellHint;
    QString cellText;
};

} // namespace kliro
