/*
 * Makes and places the widgets that ColumnCells::build() asks for, one function for each kind of
 * cell. The place's labelLeft plus the shift gives the horizontal position and the row the
 * vertical one, while the base name made by CellName() gets a prefix for each widget. Except in a
 * choice cell, a labelWidth of 0 means a cell sized to its text, which RenderShownLabel() has to
 * keep true whenever the text changes.
 */
#include "columnCells.h"

#include "style.h"

namespace kliro {

QString CellName(QStringView kind, QStringView page, QStringView column, int item)
{
    // build() passes an empty kind and gets "ShSMode_8"; the functions below then put "cell",
    // "lbl" or "cbx" before it.
    QString name;
    name.append(kind).append(page).append(column).append(u'_').append(QString::number(item));
    return name;
}

ChoiceCell *AddChoiceCell(QWidget *page, const QString &base, const ChoiceList &choices,
                          const CellPlace &place, int row, int shift, int item)
{
    auto *cell = new ChoiceCell(choices, place, row, shift, item, page);
    cell->setObjectName(QStringLiteral("cell") + base);
    cell->label->setObjectName(QStringLiteral("lbl") + base);
    cell->list->setObjectName(QStringLiteral("cbx") + base);
    return cell;
}

DialogCell *AddDialogCell(QWidget *page, const QString &base, int tag, const QString &hint,
                          const CellPlace &place, int row, int shift)
{
    auto *cell = new DialogCell(tag, hint, page);
    cell->setObjectName(QStringLiteral("lbl") + base);
    // A cell of fixed width centres its text; one without is sized to it.
    if (place.labelWidth > 0) {
        cell->setAlignment(Qt::AlignCenter);
        cell->setFixedWidth(place.labelWidth);
    }
    // A cell without a fixed width gets its size later, from ColumnCells::render().
    cell->move(place.labelLeft + shift, PageRows::labelTop(row));
    return cell;
}

QLabel *AddShownLabel(QWidget *page, const QString &base, const QString &text, const QString &hint,
                      const CellPlace &place, int row, int shift, int item)
{
    // What the panel measured or holds: plain text, whatever it is.
    QLabel *label = AddCaption(page, text, place.labelLeft + shift, PageRows::labelTop(row));
    label->setObjectName(QStringLiteral("lbl") + base);
    if (place.labelWidth > 0) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(place.labelWidth);
    }
    label->setToolTip(hint);
    // The item's index, under the same property name ChoiceCell gives its label and list.
    label->setProperty("tag", item);
    return label;
}

QLabel *AddFixedLabel(QWidget *page, const QString &base, const QString &text,
                      const CellPlace &place, int row, int shift)
{
    auto *label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("lbl") + base);
    label->setTextFormat(Qt::PlainText);
    SetTextColour(label, Qt::black);
    if (place.labelWidth > 0) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(place.labelWidth);
    } else {
        // Sized once is enough: build() keeps this label only as the shown widget, so render()
        // does not touch its text again.
        label->adjustSize();
    }
    label->move(place.labelLeft + shift, PageRows::labelTop(row));
    label->setEnabled(false);
    return label;
}

void RenderShownLabel(QLabel *label, const QString &text, const CellPlace &place)
{
    // Compared before the text is replaced and announced after it, so that a reader asking back
    // hears the new value.
    const bool renamed = label->text() != text;
    label->setText(text);
    if (renamed)
        CellNameChanged(label);
    // No layout resizes the label, so a longer text would be cut without this.
    if (place.labelWidth == 0)
        label->adjustSize();
}

} // namespace kliro
