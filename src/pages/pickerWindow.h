// The frame the two pickers share: a caption over a check list of numbered items in columns,
// "ОК" and "Отмена", placed beside the label that opened it. Which row a tag names, what a
// toggle does to the checks and what "ОК" stores are the picker's own.
#pragma once

#include "secondaryWindow.h"

#include <QListWidget>

class QLabel;
class QPushButton;

namespace kliro {

class PickerWindow : public SecondaryWindow
{
    Q_OBJECT

public:
    // A picker's pixel table; its items fill the list top to bottom, then column by column.
    struct Layout
    {
        QSize client;
        QRect caption;
        QRect list;
        int itemHeight = 0;
        int columns = 1;
        QRect ok;
        QRect cancel;
    };

    int pickerTag() const { return tag; }

    QLabel *lblCaption;
    QPushButton *btnOK;
    QPushButton *btnCancel;

signals:
    // "ОК" stored the checks into the row the tag names and into its label's text.
    void checksStored(int tag, bool changed);

public slots:
    void btnOKClick();
    void btnCancelClick();

protected:
    PickerWindow(QWidget *mainWindow, const Layout &layout, const QStringList &itemTexts,
                 int startTag);

    // Shows the picker for `pickerTag` with `caption`, its top left corner at `place` (screen
    // coordinates; kept on the screen), after FormShow has loaded the checks.
    void showFor(int pickerTag, const QString &caption, const QPoint &place);

    // The checked and enabled state of every item onto the list, without echoing its toggles.
    template <typename Checks> void renderChecks(const Checks &checks)
    {
        const QSignalBlocker blocker(checkList);
        for (int item = 0; item < checkList->count(); ++item) {
            QListWidgetItem *entry = checkList->item(item);
            const auto &check = checks.items[size_t(item)];
            entry->setCheckState(check.checked ? Qt::Checked : Qt::Unchecked);
            entry->setFlags(check.enabled ? entry->flags() | Qt::ItemIsEnabled
                                          : entry->flags() & ~Qt::ItemIsEnabled);
            // A greyed item says in its hint what holds it.
            entry->setToolTip(heldItemHint(item));
        }
    }

    // Why `item` is greyed, in words; empty for an item the technician may change.
    virtual QString heldItemHint(int item) const = 0;

    // On every showing: the checks loaded from the row, rendered, the keyboard on the list.
    virtual void FormShow() = 0;
    // The technician toggled `item`.
    virtual void itemToggled(int item, bool checked) = 0;
    // "ОК": the checks into the row; true when that changed it.
    virtual bool storeChecks() = 0;

    QListWidget *checkList;

private:
    int tag;
};

} // namespace kliro
