/*
 * Builds the picker's fixed layout and runs one showing from showFor to "ОК" or "Отмена". showFor
 * sets the tag, lets the derived picker load its checks and returns without waiting; the outcome
 * of "ОК" comes later through checksStored. The same window serves many showings, as closing only
 * hides it.
 */
#include "pickerWindow.h"

#include <QLabel>
#include <QPushButton>

namespace kliro {

PickerWindow::PickerWindow(QWidget *mainWindow, const Layout &layout, const QStringList &itemTexts,
                           int startTag)
    : SecondaryWindow(mainWindow, layout.client, Layer::StayOnTop, Placement::ByCaller),
      tag(startTag)
{
    lblCaption = new QLabel(this);
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblCaption->setGeometry(layout.caption);

    // Whole items in columns, the first at the top left: no scrolling.
    checkList = new QListWidget(this);
    checkList->setGeometry(layout.list);
    checkList->setUniformItemSizes(true);
    checkList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    checkList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    checkList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Integer division rounds down so that all columns fit without scrolling: a list 204 wide with
    // a frame of 1 and 3 columns gives (204 - 2) / 3 = 67, and one pixel stays free.
    const QSize itemSize((layout.list.width() - 2 * checkList->frameWidth()) / layout.columns,
                         layout.itemHeight);
    if (layout.columns > 1) {
        checkList->setFlow(QListView::TopToBottom);
        checkList->setWrapping(true);
        checkList->setGridSize(itemSize);
    }
    // The items are filled in before itemChanged is connected: these calls would otherwise reach
    // the pure virtual itemToggled while the derived picker is not yet constructed.
    for (const QString &text : itemTexts) {
        auto *entry = new QListWidgetItem(text, checkList);
        entry->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        entry->setCheckState(Qt::Unchecked);
        entry->setSizeHint(itemSize);
    }

    btnOK = new QPushButton(QStringLiteral(u"ОК"), this);
    btnOK->setGeometry(layout.ok);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    btnCancel->setGeometry(layout.cancel);
    // Focus on this button must not take the default role from "ОК".
    btnCancel->setAutoDefault(false);

    connect(checkList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        itemToggled(checkList->row(item), item->checkState() == Qt::Checked);
    });
    connect(btnOK, &QPushButton::clicked, this, &PickerWindow::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &PickerWindow::btnCancelClick);
    // Esc and the window manager's close end up here as a rejection: the same as "Отмена".
    connect(this, &QDialog::rejected, this, &PickerWindow::btnCancelClick);
}

void PickerWindow::showFor(int pickerTag, const QString &caption, const QPoint &place)
{
    tag = pickerTag;
    lblCaption->setText(caption);
    // No caption bar: the window and its list are named by the caption over the list.
    setAccessibleName(caption);
    checkList->setAccessibleName(caption);
    // On a screen 1920 wide, a picker 300 wide asked for at x = 1800 moves to 1620.
    move(KeptOnScreen(place, size()));
    FormShow();
    show();
    raise();
    activateWindow();
}

void PickerWindow::btnOKClick()
{
    // The slot can also be called directly, so a hidden picker or a disabled "ОК" stores nothing.
    if (!isVisible() || !btnOK->isEnabled())
        return;
    const bool changed = storeChecks();
    // Hiding first enables the main window again, so receivers of checksStored find it ready for
    // use.
    hide();
    emit checksStored(tag, changed);
}

// After a rejection the window is already hidden and this does nothing more. The checks are
// dropped without a signal.
void PickerWindow::btnCancelClick()
{
    hide();
}

} // namespace kliro
