#include "untSelectOK.h"

#include "untData.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace kliro {

namespace {

namespace Layout {
constexpr QSize Client{177, 270};
constexpr QRect Caption{0, 6, 177, 15};
constexpr QRect List{8, 23, 161, 212};
constexpr int ItemHeight = 13;
constexpr QRect OK{8, 242, 75, 22};
constexpr QRect Cancel{95, 242, 75, 22};
} // namespace Layout

QString itemText(int item)
{
    return QStringLiteral(u"ОК%1").arg(item + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

TfrmSelectOK::TfrmSelectOK(QWidget *mainWindow, SharedData &data)
    : SecondaryWindow(mainWindow, Layout::Client, Layer::StayOnTop, Placement::ByCaller), data(data)
{
    lblCaption = new QLabel(this);
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblCaption->setGeometry(Layout::Caption);

    // One column of sixteen whole items, ОК01 at the top: no scrolling.
    clbOKs = new QListWidget(this);
    clbOKs->setGeometry(Layout::List);
    clbOKs->setUniformItemSizes(true);
    clbOKs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbOKs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbOKs->setSelectionMode(QAbstractItemView::SingleSelection);
    const int inner = Layout::List.width() - 2 * clbOKs->frameWidth();
    for (int item = 0; item < SwitchCount; ++item) {
        auto *entry = new QListWidgetItem(itemText(item), clbOKs);
        entry->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        entry->setCheckState(Qt::Unchecked);
        entry->setSizeHint(QSize(inner, Layout::ItemHeight));
    }

    btnOK = new QPushButton(QStringLiteral(u"ОК"), this);
    btnOK->setGeometry(Layout::OK);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    btnCancel->setGeometry(Layout::Cancel);
    btnCancel->setAutoDefault(false);

    connect(clbOKs, &QListWidget::itemChanged, this, &TfrmSelectOK::clbOKsClickCheck);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectOK::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectOK::btnCancelClick);
    // Esc and the window manager's close end up here as a rejection: the same as "Отмена".
    connect(this, &QDialog::rejected, this, &TfrmSelectOK::btnCancelClick);
}

void TfrmSelectOK::showFor(int pickerTag, const QString &caption, const QPoint &place)
{
    if (!SwitchPickerRow(pickerTag))
        return;
    tag = pickerTag;
    lblCaption->setText(caption);
    move(KeptOnScreen(place, size()));
    FormShow();
    show();
    raise();
    activateWindow();
}

void TfrmSelectOK::FormShow()
{
    LoadChecks(shown, data, tag);
    render();
    // The keyboard starts on the first item the technician may change.
    clbOKs->setCurrentRow(tag == 0 ? 1 : 0);
    clbOKs->setFocus();
}

void TfrmSelectOK::render()
{
    const QSignalBlocker blocker(clbOKs);
    for (int item = 0; item < SwitchCount; ++item) {
        QListWidgetItem *entry = clbOKs->item(item);
        const SwitchCheck &check = shown.items[size_t(item)];
        entry->setCheckState(check.checked ? Qt::Checked : Qt::Unchecked);
        entry->setFlags(check.enabled ? entry->flags() | Qt::ItemIsEnabled
                                      : entry->flags() & ~Qt::ItemIsEnabled);
    }
}

void TfrmSelectOK::clbOKsClickCheck(QListWidgetItem *item)
{
    ToggleCheck(shown, clbOKs->row(item), item->checkState() == Qt::Checked);
    render();
}

void TfrmSelectOK::btnOKClick()
{
    if (!isVisible())
        return;
    const bool changed = StoreChecks(data, tag, shown);
    hide();
    emit checksStored(tag, changed);
}

void TfrmSelectOK::btnCancelClick()
{
    hide();
}

} // namespace kliro
