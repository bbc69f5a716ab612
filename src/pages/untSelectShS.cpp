#include "untSelectShS.h"

#include "style.h"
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
constexpr int Columns = 2;
constexpr QRect OK{8, 242, 75, 22};
constexpr QRect Cancel{94, 242, 75, 22};
} // namespace Layout

QString itemText(int item)
{
    return QStringLiteral(u"ШС%1").arg(item + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

TfrmSelectShS::TfrmSelectShS(QWidget *mainWindow, SharedData &data)
    : SecondaryWindow(mainWindow, Layout::Client, Layer::StayOnTop, Placement::ByCaller), data(data)
{
    lblCaption = new QLabel(this);
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblCaption->setGeometry(Layout::Caption);

    // Two columns of sixteen: loops 1..16 on the left, 17..32 on the right, no scrolling.
    clbShSs = new QListWidget(this);
    clbShSs->setGeometry(Layout::List);
    clbShSs->setFlow(QListView::TopToBottom);
    clbShSs->setWrapping(true);
    clbShSs->setUniformItemSizes(true);
    clbShSs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbShSs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbShSs->setSelectionMode(QAbstractItemView::SingleSelection);
    const int inner = Layout::List.width() - 2 * clbShSs->frameWidth();
    clbShSs->setGridSize(QSize(inner / Layout::Columns, Layout::ItemHeight));
    for (int item = 0; item < LoopCount; ++item) {
        auto *entry = new QListWidgetItem(itemText(item), clbShSs);
        entry->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        entry->setCheckState(Qt::Unchecked);
        entry->setSizeHint(QSize(inner / Layout::Columns, Layout::ItemHeight));
    }

    btnOK = new QPushButton(QStringLiteral(u"ОК"), this);
    btnOK->setGeometry(Layout::OK);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    btnCancel->setGeometry(Layout::Cancel);
    btnCancel->setAutoDefault(false);

    connect(clbShSs, &QListWidget::itemChanged, this, &TfrmSelectShS::clbShSsClickCheck);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectShS::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectShS::btnCancelClick);
    // Esc and the window manager's close end up here as a rejection: the same as "Отмена".
    connect(this, &QDialog::rejected, this, &TfrmSelectShS::btnCancelClick);
}

void TfrmSelectShS::showFor(int pickerTag, const QString &caption, const QPoint &place)
{
    const std::optional<LoopPickerRow> picked = LoopPickerRow::fromTag(pickerTag);
    if (!picked)
        return;
    tag = pickerTag;
    row = *picked;
    lblCaption->setText(caption);
    move(KeptOnScreen(place, size()));
    FormShow();
    show();
    raise();
    activateWindow();
}

void TfrmSelectShS::FormShow()
{
    LoadChecks(shown, data, row);
    ApplyOkRule(shown, row.mode);
    render();
    clbShSs->setCurrentRow(0);
    clbShSs->setFocus();
}

void TfrmSelectShS::render()
{
    const QSignalBlocker blocker(clbShSs);
    for (int item = 0; item < LoopCount; ++item) {
        QListWidgetItem *entry = clbShSs->item(item);
        const LoopCheck &check = shown.items[size_t(item)];
        entry->setCheckState(check.checked ? Qt::Checked : Qt::Unchecked);
        entry->setFlags(check.enabled ? entry->flags() | Qt::ItemIsEnabled
                                      : entry->flags() & ~Qt::ItemIsEnabled);
    }
    btnOK->setEnabled(shown.okEnabled);
}

void TfrmSelectShS::clbShSsClickCheck(QListWidgetItem *item)
{
    ToggleCheck(shown, row.mode, clbShSs->row(item), item->checkState() == Qt::Checked);
    render();
}

void TfrmSelectShS::btnOKClick()
{
    if (!isVisible() || !btnOK->isEnabled())
        return;
    const bool changed = StoreChecks(data, row, shown);
    hide();
    emit checksStored(tag, changed);
}

void TfrmSelectShS::btnCancelClick()
{
    hide();
}

} // namespace kliro
