#include "journalFilterRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

namespace kliro {

JournalFilterRow::JournalFilterRow(QWidget *parent) : QWidget(parent)
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout;
    rows->addLayout(layout);
    edtSite = new QLineEdit(this);
    edtSite->setObjectName(QStringLiteral("edtSite"));
    edtSite->setPlaceholderText(QStringLiteral(u"часть названия"));
    edtSite->setClearButtonEnabled(true);
    auto *siteCaption = new QLabel(QStringLiteral(u"&Объект:"), this);
    siteCaption->setBuddy(edtSite);
    layout->addWidget(siteCaption);
    layout->addWidget(edtSite, 1);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral(u"Период:"), this));
    const QDate today = QDate::currentDate();
    for (const bool until : {false, true}) {
        auto *check = new QCheckBox(until ? QStringLiteral(u"&по") : QStringLiteral(u"&с"), this);
        check->setObjectName(until ? QStringLiteral("chkUntil") : QStringLiteral("chkSince"));
        auto *date = new QDateEdit(until ? today : today.addMonths(-1), this);
        date->setObjectName(until ? QStringLiteral("dteUntil") : QStringLiteral("dteSince"));
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        // Windows' style leaves the calendar's arrow out of the size it asks for, and the
        // year's last digit went under it: room for the whole date beside the arrow.
        const int arrow = date->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, date);
        date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) +
                              2 * arrow);
        date->setEnabled(false);
        connect(check, &QCheckBox::toggled, date, &QWidget::setEnabled);
        connect(check, &QCheckBox::toggled, this, &JournalFilterRow::changed);
        connect(date, &QDateEdit::dateChanged, this, &JournalFilterRow::changed);
        layout->addWidget(check);
        layout->addWidget(date);
        (until ? chkUntil : chkSince) = check;
        (until ? dteUntil : dteSince) = date;
    }
    chkSince->setToolTip(QStringLiteral(u"Только записи с этого дня"));
    chkUntil->setToolTip(QStringLiteral(u"Только записи по этот день включительно"));
    layout->addSpacing(8);
    cbxOperation = new QComboBox(this);
    cbxOperation->setObjectName(QStringLiteral("cbxOperation"));
    cbxOperation->addItem(QStringLiteral(u"все операции"));
    for (const TransferOperation operation : TransferOperations())
        cbxOperation->addItem(OperationText(operation), int(operation));
    auto *operationCaption = new QLabel(QStringLiteral(u"Опе&рация:"), this);
    operationCaption->setBuddy(cbxOperation);
    layout->addWidget(operationCaption);
    layout->addWidget(cbxOperation);
    cbxState = new QComboBox(this);
    cbxState->setObjectName(QStringLiteral("cbxState"));
    cbxState->setToolTip(QStringLiteral(u"Записи по состоянию проверок после записи; открытые "
                                        u"проверки в списке сверху"));
    for (const auto &[text, state] :
         {std::pair{u"Все", JobStateFilter::All}, std::pair{u"Открытые", JobStateFilter::Open},
          std::pair{u"Закрытые", JobStateFilter::Closed},
          std::pair{u"Запись не проверена", JobStateFilter::WriteUnverified}})
        cbxState->addItem(QString::fromUtf16(text), int(state));
    auto *stateCaption = new QLabel(QStringLiteral(u"Провер&ки:"), this);
    stateCaption->setBuddy(cbxState);
    layout->addWidget(stateCaption);
    layout->addWidget(cbxState);
    btnRefresh = new QPushButton(QStringLiteral(u"Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral(u"Прочитать журнал ещё раз (F5)"));
    btnRefresh->setAutoDefault(false);
    layout->addWidget(btnRefresh);
    // A panel's history: a line of its own below, so that the row above keeps its width.
    panelRow = new QWidget(this);
    auto *panelLayout = new QHBoxLayout(panelRow);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    lblPanel = new QLabel(panelRow);
    lblPanel->setObjectName(QStringLiteral("lblPanel"));
    lblPanel->setTextFormat(Qt::PlainText);
    btnAllPanels = new QPushButton(QStringLiteral(u"Все прибор&ы"), panelRow);
    btnAllPanels->setObjectName(QStringLiteral("btnAllPanels"));
    btnAllPanels->setToolTip(QStringLiteral(u"Показать передачи всех приборов"));
    btnAllPanels->setAutoDefault(false);
    panelLayout->addWidget(lblPanel);
    panelLayout->addWidget(btnAllPanels);
    panelLayout->addStretch();
    panelRow->hide();
    rows->addWidget(panelRow);

    connect(edtSite, &QLineEdit::textChanged, this, &JournalFilterRow::changed);
    connect(cbxOperation, &QComboBox::currentIndexChanged, this, &JournalFilterRow::changed);
    connect(cbxState, &QComboBox::currentIndexChanged, this, &JournalFilterRow::changed);
    connect(btnRefresh, &QPushButton::clicked, this, &JournalFilterRow::changed);
    connect(btnAllPanels, &QPushButton::clicked, this, [this] {
        // The focus stays in the row rather than going with the button.
        edtSite->setFocus(Qt::OtherFocusReason);
        setPanel({}, {});
    });
}

void JournalFilterRow::setPanel(const QString &site, const QString &name)
{
    if (site == panelSite && name == panelName)
        return;
    panelSite = site;
    panelName = name;
    const bool shown = !name.isEmpty();
    lblPanel->setText(shown ? QStringLiteral(u"Прибор: «%1», %2").arg(site, name) : QString());
    panelRow->setVisible(shown);
    emit changed();
}

JournalFilter JournalFilterRow::filter() const
{
    JournalFilter filter;
    filter.site = edtSite->text().trimmed();
    if (chkSince->isChecked())
        filter.since = QDateTime(dteSince->date(), QTime(0, 0));
    // The last day whole.
    if (chkUntil->isChecked())
        filter.until = QDateTime(dteUntil->date().addDays(1), QTime(0, 0));
    if (const QVariant operation = cbxOperation->currentData(); operation.isValid())
        filter.operation = TransferOperation(operation.toInt());
    filter.panelSite = panelSite;
    filter.panelName = panelName;
    return filter;
}

JobStateFilter JournalFilterRow::stateFilter() const
{
    return JobStateFilter(cbxState->currentData().toInt());
}

bool PassesStateFilter(JobStateFilter filter, std::optional<JobState> state)
{
    switch (filter) {
    case JobStateFilter::All:
        return true;
    case JobStateFilter::Open:
        return state == JobState::Open;
    case JobStateFilter::Closed:
        return state == JobState::Closed || state == JobState::ClosedWithFaults;
    case JobStateFilter::WriteUnverified:
        return state == JobState::WriteUnverified;
    }
    return true;
}

} // namespace kliro
