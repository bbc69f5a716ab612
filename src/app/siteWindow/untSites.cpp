/*
 * Shows the registered sites and their panels as a tree beside a table of the chosen panel's
 * labels, and edits both. refresh() rebuilds the tree from the journal, narrowed by the search
 * text, and puts the selection back through select(), which leads to selectionChanged() and, for
 * another panel, showLabels(). Panel rows hold indexes into `listed`, so the tree and that list
 * must be rebuilt together. Typed labels are compared with `labelsSaved` to tell whether there is
 * something to save, and labelsMayGo() asks about them before another panel's labels take their
 * place.
 */
#include "untSites.h"

#include "choiceBox.h"
#include "jobChecks.h"
#include "journal.h"
#include "journalSettings.h"
#include "journalSharing.h"
#include "panelRecognition.h"
#include "secondaryWindow.h"
#include "untError.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kliro {

namespace {

// The index of a panel's visit in `listed`. A site's row has no such value, and its absence is how
// the code tells a site's row from a panel's.
constexpr int VisitRole = Qt::UserRole + 1;
// The site's id, kept on the site's row and on its panels' rows alike, so the site can be found
// from either.
constexpr int SiteRole = Qt::UserRole + 2;
// The labels' table: column 0 names the item and cannot be edited, this one holds the typed label.
constexpr int LabelColumn = 1;
// The list's column of the panel's open jobs.
constexpr int ChecksColumn = 5;

// The visit's time is kept in UTC and shown in the computer's local time; an invalid time stands
// for a panel registered but not visited yet.
QString visitDay(const PanelVisit &visit)
{
    return visit.whenUtc.isValid()
               ? visit.whenUtc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"))
               : QStringLiteral(u"не посещался");
}

// A panel as the search and the list both name it: its site's name and its own (unique within
// the site).
QString panelKey(const PanelVisit &visit)
{
    // The line break keeps the two names apart: without it site "A" with panel "BC" and site "AB"
    // with panel "C" would share one key.
    return visit.panel.siteName + u'\n' + visit.panel.name;
}

// A visit with no transfer id has no result to show. Of the rest, whatever is not a read is shown
// as written and verified.
QString visitResult(const PanelVisit &visit)
{
    if (visit.transferId.isEmpty())
        return {};
    return visit.operation == TransferOperation::Read ? QStringLiteral(u"считан")
                                                      : QStringLiteral(u"записан и проверен");
}

// What a site's row tells beside its name.
QString siteHint(const RegisterSite &site)
{
    // Empty fields are left out, so a site with none of the three filled gets an empty text and
    // with it no tooltip.
    QStringList lines;
    for (const auto &[caption, text] :
         {std::pair(u"Адрес", site.address), std::pair(u"Контакт заказчика", site.contact),
          std::pair(u"Примечание", site.note)})
        if (!text.isEmpty())
            lines << QString::fromUtf16(caption) + QStringLiteral(": ") + text;
    return lines.join(u'\n');
}

QPushButton *makeButton(const char *name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *made = new QPushButton(text, parent);
    made->setObjectName(QLatin1String(name));
    made->setToolTip(hint);
    // Enter in the list and the table is theirs: no button is the window's default.
    made->setAutoDefault(false);
    return made;
}

} // namespace

// Builds the widgets, connects them, sets the replaceable steps (the file choosers and
// storeLabels) and fills the list last: refresh() reaches the tree, the buttons and the labels'
// table through select(), so all of them must exist by then.
TfrmSites::TfrmSites(Journal &journal, Prompts &prompts, QWidget *parent)
    : QDialog(parent), journal(journal), prompts(prompts)
{
    setObjectName(QStringLiteral("frmSites"));
    setWindowTitle(QStringLiteral(u"Объекты"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    QVBoxLayout *layout = ScrollingContent(this, QStringLiteral("sitesArea")).content;

    auto *searchRow = new QHBoxLayout;
    auto *searchLabel = new QLabel(QStringLiteral(u"&Найти:"), this);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setClearButtonEnabled(true);
    edtSearch->setPlaceholderText(
        QStringLiteral(u"телефон (8 495 123-45-67), Пункт=значение или отпечаток"));
    searchLabel->setBuddy(edtSearch);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(edtSearch, 1);
    layout->addLayout(searchRow);

    const auto button = [this](const char *name, const QString &text, const QString &hint) {
        return makeButton(name, text, hint, this);
    };
    auto *list = new QWidget(this);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    tvSites = new QTreeWidget(list);
    tvSites->setObjectName(QStringLiteral("tvSites"));
    tvSites->setHeaderLabels({QStringLiteral(u"Объект, прибор"), QStringLiteral(u"Посещение"),
                              QStringLiteral(u"Техник"), QStringLiteral(u"Итог"),
                              QStringLiteral(u"Отпечаток"), QStringLiteral(u"Проверки"),
                              QStringLiteral(u"Найдено")});
    tvSites->headerItem()->setToolTip(
        ChecksColumn, QStringLiteral(u"Открытые проверки прибора: записи, после которых внесены не "
                                     u"все результаты проверок (окно «Журнал…»)"));
    tvSites->setAllColumnsShowFocus(true);
    tvSites->setAccessibleName(QStringLiteral(u"Объекты и приборы"));
    listLayout->addWidget(tvSites, 1);
    auto *registerButtons = new QGridLayout;
    btnEdit = button("btnEdit", QStringLiteral(u"Из&менить…"),
                     QStringLiteral(u"Название, адрес, контакт и примечание объекта или название "
                                    u"прибора (F2)"));
    btnAddSite = button("btnAddSite", QStringLiteral(u"Новый &объект…"),
                        QStringLiteral(u"Внести в реестр новый объект"));
    btnAddPanel = button("btnAddPanel", QStringLiteral(u"Новый п&рибор…"),
                         QStringLiteral(u"Внести в реестр новый прибор выбранного объекта"));
    btnHistory = button("btnHistory", QStringLiteral(u"&История прибора"),
                        QStringLiteral(u"Журнал передач этого прибора"));
    btnToPages = button("btnToPages", QStringLiteral(u"На &страницы"),
                        QStringLiteral(u"Последние известные настройки прибора на страницы"));
    btnCompare = button("btnCompare", QStringLiteral(u"Сравнить с по&казанными"),
                        QStringLiteral(u"Сравнить последние известные настройки прибора с "
                                       u"показанными на страницах"));
    registerButtons->addWidget(btnEdit, 0, 0);
    registerButtons->addWidget(btnAddSite, 0, 1);
    registerButtons->addWidget(btnAddPanel, 0, 2);
    registerButtons->addWidget(btnHistory, 1, 0);
    registerButtons->addWidget(btnToPages, 1, 1);
    registerButtons->addWidget(btnCompare, 1, 2);
    listLayout->addLayout(registerButtons);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splSites"));
    split->addWidget(list);
    split->addWidget(makeLabelsPart());
    // Extra width is shared 3 to 2 between the list and the labels, and neither side can be
    // dragged shut.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    auto *foot = new QHBoxLayout;
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    lblFound->setTextFormat(Qt::PlainText);
    KeepWidthWhateverText(lblFound);
    foot->addWidget(lblFound, 1);
    QPushButton *close =
        button("btnClose", QStringLiteral(u"Закрыть"), QStringLiteral(u"Закрыть окно (Esc)"));
    foot->addWidget(close);
    layout->addLayout(foot);

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(edtSearch, &QLineEdit::textChanged, this, &TfrmSites::refresh);
    connect(tvSites, &QTreeWidget::currentItemChanged, this, &TfrmSites::rowChanged);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmSites::editSelected);
    connect(btnAddSite, &QPushButton::clicked, this, &TfrmSites::addSite);
    connect(btnAddPanel, &QPushButton::clicked, this, &TfrmSites::addPanel);
    // F2 in the list edits its row (in the labels' table, F2 edits a label).
    tvSites->installEventFilter(this);
    connect(btnHistory, &QPushButton::clicked, this, [this] {
        if (const auto visit = selectedPanel())
            emit historyRequested(visit->panel.siteName, visit->panel.name);
    });
    // The button is disabled for a panel without settings, but the image is checked again here
    // because VisitImage() is to be given a visit that has one.
    connect(btnToPages, &QPushButton::clicked, this, [this] {
        if (const auto visit = selectedPanel(); visit && visit->image)
            emit loadRequested(VisitImage(*visit));
    });
    connect(btnCompare, &QPushButton::clicked, this, [this] {
        if (const auto visit = selectedPanel(); visit && visit->image)
            emit compareRequested(VisitImage(*visit));
    });

    // Both choosers return an empty path when the user cancels, which exportLabels() and
    // importLabels() take as the end of the matter.
    chooseExportFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral(u"Подписи в CSV"), suggested,
                                            QStringLiteral(u"Таблица CSV (*.csv)"));
    };
    chooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral(u"Подписи из CSV"), QString(),
                                            QStringLiteral(u"Таблица CSV (*.csv)"));
    };
    storeLabels = [this](const RegisterPanel &panel, const PanelLabels &before,
                         const PanelLabels &after) {
        // The items the labels lose are given empty ones: that takes them away.
        PanelLabels changes = after;
        // For example, before {A: x, B: y} and after {A: z} give changes {A: z, B: ""}: A is
        // replaced and B taken away. Without this loop B would not be mentioned to the register at
        // all.
        for (auto item = before.keyBegin(); item != before.keyEnd(); ++item)
            if (!after.contains(*item))
                changes.insert(*item, QString());
        QString error;
        if (siteRegister().setLabels(panel.id, changes, &error))
            return true;
        // The caller gets false and leaves the table alone, so what was typed can be corrected and
        // saved again.
        this->prompts.showError(QStringLiteral(u"Подписи прибора не изменены.\n%1").arg(error));
        return false;
    };

    resize(1000, 560);
    refresh();
}

// Lays out the labels' table with one fixed row per entry of LabelItems(). showLabels() and
// tableLabels() go from row number to item name by that list's order, so the rows must not be
// sorted or moved.
QWidget *TfrmSites::makeLabelsPart()
{
    auto *part = new QWidget(this);
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    lblLabels = new QLabel(part);
    lblLabels->setObjectName(QStringLiteral("lblLabels"));
    KeepWidthWhateverText(lblLabels);
    layout->addWidget(lblLabels);
    tblLabels = new QTableWidget(int(LabelItems().size()), 2, part);
    tblLabels->setObjectName(QStringLiteral("tblLabels"));
    tblLabels->setAccessibleName(QStringLiteral(u"Подписи прибора"));
    tblLabels->setHorizontalHeaderLabels({QStringLiteral(u"Пункт"), QStringLiteral(u"Подпись")});
    tblLabels->verticalHeader()->hide();
    // A line of text a row: the whole list of a panel's items in few screens.
    tblLabels->verticalHeader()->setDefaultSectionSize(tblLabels->fontMetrics().height() + 8);
    tblLabels->horizontalHeader()->setStretchLastSection(true);
    tblLabels->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next control instead of walking through its cells.
    tblLabels->setTabKeyNavigation(false);
    // Typing on a row starts its label; F2 and a double click edit it as it stands.
    tblLabels->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    const QStringList items = LabelItems();
    for (int row = 0; row < items.size(); ++row) {
        auto *item = new QTableWidgetItem(items[row]);
        // The flags leave out Qt::ItemIsEditable, so the edit triggers set above have no effect on
        // the item names.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tblLabels->setItem(row, 0, item);
        // An empty item is put in every label cell because showLabels() and tableLabels() use
        // item(row, LabelColumn) without a null check.
        tblLabels->setItem(row, LabelColumn, new QTableWidgetItem);
    }
    tblLabels->resizeColumnToContents(0);
    lblLabels->setBuddy(tblLabels);
    layout->addWidget(tblLabels, 1);
    auto *buttons = new QHBoxLayout;
    const auto button = [part, buttons](const char *name, const QString &text,
                                        const QString &hint) {
        QPushButton *made = makeButton(name, text, hint, part);
        buttons->addWidget(made);
        return made;
    };
    btnSaveLabels = button("btnSaveLabels", QStringLiteral(u"Сохранить по&дписи"),
                           QStringLiteral(u"Сохранить подписи прибора в реестре (Ctrl+S)"));
    btnExportLabels = button("btnExportLabels", QStringLiteral(u"Подписи в &CSV…"),
                             QStringLiteral(u"Подписи прибора в файл таблицы"));
    btnImportLabels = button("btnImportLabels", QStringLiteral(u"Подписи из CS&V…"),
                             QStringLiteral(u"Подписи прибора из файла таблицы"));
    buttons->addStretch();
    layout->addLayout(buttons);

    // Connected after the rows are filled: setItem() also reports changes, and the handler needs
    // btnSaveLabels, which is created later than the rows.
    connect(tblLabels, &QTableWidget::itemChanged, this, &TfrmSites::labelsEditedChanged);
    connect(btnSaveLabels, &QPushButton::clicked, this, &TfrmSites::saveLabels);
    connect(btnExportLabels, &QPushButton::clicked, this, &TfrmSites::exportLabels);
    connect(btnImportLabels, &QPushButton::clicked, this, &TfrmSites::importLabels);
    // The shortcut belongs to the window, so it works from the list and the search line too. It
    // does not depend on the button's state; saveLabels() itself returns at once when nothing has
    // changed.
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &TfrmSites::saveLabels);
    return part;
}

// Made anew for each use and not kept, so a technician's name changed in the settings is taken up
// by the next operation.
SiteRegister TfrmSites::siteRegister() const
{
    return SiteRegister(journal, TechnicianSetting());
}

// Reads the list again before showing it, since the journal may have changed while the window was
// hidden. raise() and activateWindow() matter when the window is already open behind another.
void TfrmSites::showSites()
{
    refresh();
    PlaceOverOwner(this);
    show();
    raise();
    activateWindow();
    edtSearch->setFocus(Qt::OtherFocusReason);
}

// Decides by the form of the query what is looked for, in this order: item=value, a phone number,
// a fingerprint. An empty optional means the search failed, with the reason in `error`; a search
// that finds nothing gives an empty list instead.
std::optional<QList<FoundPanel>> TfrmSites::search(SiteRegister &sites, const QString &query,
                                                   QString *error) const
{
    // The first "=" splits the query, so "A=b=c" looks for item "A" with value "b=c". With "=" in
    // the first place there is no item name, and the query goes on to the checks below.
    if (const qsizetype equals = query.indexOf(u'='); equals > 0)
        return sites.findItem(query.left(equals).trimmed(), query.mid(equals + 1).trimmed(), error);
    // A phone number is digits with the marks people write between them.
    static const QRegularExpression phone(QStringLiteral(R"(^[\d\s()+\-]+$)"));
    // Both conditions are needed: "8 495 123-45-67" has the right characters and enough digits,
    // while a short run of digits fails the length test and is looked up as a fingerprint.
    if (phone.match(query).hasMatch() && PhoneTail(query).size() >= 5)
        return sites.findPhone(query, error);
    return sites.findFingerprint(query, error);
}

// Rebuilds the whole list and keeps the selection where it can. Runs on each change of the search
// text and after each change of the register. Whichever way it ends, done() is called, so that the
// buttons and the labels agree with the rows actually shown.
void TfrmSites::refresh()
{
    // Both are copies, taken before clear() deletes the rows and `listed` is emptied. The ids in
    // them are what the selection is found by afterwards.
    const std::optional<RegisterSite> keptSite = selectedSite();
    const std::optional<PanelVisit> keptPanel = selectedPanel();
    {
        // One change of the selection, once the list is whole.
        const QSignalBlocker quiet(tvSites);
        tvSites->clear();
        listed.clear();
        listedSites.clear();
        lblFound->clear();
    }
    // Tries the site and panel selected before; if they are gone from the list, falls back on a
    // default row. With an empty tree both tries fail, which leaves no current row and the buttons
    // that depend on one disabled.
    const auto done = [this, &keptSite, &keptPanel] {
        if (!select(keptSite ? keptSite->id : QString(),
                    keptPanel ? keptPanel->panel.id : QString())) {
            // The first panel, where a site with none comes before it; else the first site.
            const QTreeWidgetItem *row = tvSites->topLevelItem(0);
            // For example, with site A having no panels and site B having two, the first panel of
            // B is chosen. If no site has a panel, `row` stays at the first site.
            for (int site = 0; site < tvSites->topLevelItemCount(); ++site)
                if (tvSites->topLevelItem(site)->childCount() > 0) {
                    row = tvSites->topLevelItem(site)->child(0);
                    break;
                }
            select(row ? row->data(0, SiteRole).toString() : QString(),
                   row && row->data(0, VisitRole).isValid()
                       ? listed.value(row->data(0, VisitRole).toInt()).panel.id
                       : QString());
        }
    };
    // With no journal open the list stays empty, but the selection must still be settled.
    if (!journal.isOpen())
        return done();
    SiteRegister sites = siteRegister();
    QString error;
    const QString query = edtSearch->text().trimmed();
    QMap<QString, QString> found; // panel: what matched
    if (!query.isEmpty()) {
        const auto matches = search(sites, query, &error);
        if (!matches) {
            lblFound->setText(error);
            return done();
        }
        // One entry per panel: a panel matched by several items keeps the last match as its text
        // and counts once in the number shown.
        for (const FoundPanel &match : *matches)
            found.insert(panelKey(match.visit),
                         match.item.isEmpty() ? match.value : match.item + u'=' + match.value);
        lblFound->setText(found.isEmpty()
                              ? QStringLiteral(u"Ничего не найдено")
                              : QStringLiteral(u"Найдено приборов: %1").arg(found.size()));
    }
    const auto registered = sites.sites(&error);
    // The visits are read only if the sites were, so one check below covers both failures and
    // `error` still holds the reason of the one that happened.
    const auto visits = registered ? sites.visits(&error) : std::nullopt;
    if (!visits) {
        lblFound->setText(error);
        return done();
    }
    // The open jobs of every panel at once: one reading of the checks for the whole list. A
    // journal whose checks cannot be read lists its panels still, the column empty.
    QHash<QString, int> openJobs;
    if (const auto jobs = JobChecks(journal).jobs(&error))
        for (const JobChecksState &job : *jobs)
            if (JobIsOpen(job.state) && !job.panelId.isEmpty())
                ++openJobs[job.panelId];
    // Holds to the end of the function, done() included: adding and selecting rows must not set
    // off rowChanged() while the list is half built. select() calls selectionChanged() itself, so
    // nothing is missed.
    const QSignalBlocker quiet(tvSites);
    listedSites = *registered;
    QHash<QString, RegisterSite> siteById;
    for (const RegisterSite &site : std::as_const(listedSites))
        siteById.insert(site.id, site);
    QMap<QString, QTreeWidgetItem *> siteRows;
    // Makes a site's row at its first use and returns the same one afterwards; `row` refers to the
    // map's slot, so assigning it also stores it. During a search this is why only sites with a
    // matching panel appear.
    const auto siteRow = [this, &siteRows](const RegisterSite &site) {
        QTreeWidgetItem *&row = siteRows[site.id];
        if (!row) {
            row = new QTreeWidgetItem(tvSites, {site.name});
            row->setData(0, SiteRole, site.id);
            row->setToolTip(0, siteHint(site));
            row->setExpanded(true);
        }
        return row;
    };
    // Without a search every site shows, those with no panel yet too.
    if (query.isEmpty())
        for (const RegisterSite &site : std::as_const(listedSites))
            siteRow(site);
    for (const PanelVisit &visit : *visits) {
        if (!query.isEmpty() && !found.contains(panelKey(visit)))
            continue;
        // A visit whose site is not among the sites read still gets a site row, made from the id
        // and name the visit itself carries.
        const RegisterSite site = siteById.value(
            visit.panel.siteId, {visit.panel.siteId, visit.panel.siteName, {}, {}, {}});
        const int open = openJobs.value(visit.panel.id);
        auto *row = new QTreeWidgetItem(
            siteRow(site), {visit.panel.name, visitDay(visit), visit.technician, visitResult(visit),
                            visit.fingerprint, open > 0 ? QString::number(open) : QString(),
                            found.value(panelKey(visit))});
        if (open > 0)
            row->setToolTip(ChecksColumn,
                            QStringLiteral(u"Открытых проверок по прибору: %1").arg(open));
        // Must come before the visit is appended: the size at this moment is the index the visit
        // is about to get, 0 for the first.
        row->setData(0, VisitRole, int(listed.size()));
        row->setData(0, SiteRole, visit.panel.siteId);
        listed << visit;
    }
    for (int column = 0; column < tvSites->columnCount(); ++column)
        tvSites->resizeColumnToContents(column);
    done();
}

// Makes the row with these ids current and brings the rest of the window in line with it. An empty
// panelId means the site's own row. When nothing matches, the current row is cleared and false
// returned, and refresh() then picks another.
bool TfrmSites::select(const QString &siteId, const QString &panelId)
{
    QTreeWidgetItem *chosen = nullptr;
    for (int site = 0; site < tvSites->topLevelItemCount() && !chosen; ++site) {
        QTreeWidgetItem *row = tvSites->topLevelItem(site);
        if (row->data(0, SiteRole).toString() != siteId)
            continue;
        if (panelId.isEmpty())
            chosen = row;
        // Skipped when the site's row has just been chosen. A matching site without the wanted
        // panel leaves `chosen` null.
        for (int panel = 0; panel < row->childCount() && !chosen; ++panel)
            if (listed.value(row->child(panel)->data(0, VisitRole).toInt()).panel.id == panelId)
                chosen = row->child(panel);
    }
    {
        // Blocked so that rowChanged() does not run and offer to cancel a move made by the
        // program; the call below does the updating in its place.
        const QSignalBlocker quiet(tvSites);
        tvSites->setCurrentItem(chosen);
    }
    selectionChanged();
    return chosen != nullptr;
}

// Empty when nothing or a site's row is current. The visit is returned as a copy, so it stays
// usable after refresh() has rebuilt `listed`.
std::optional<PanelVisit> TfrmSites::selectedPanel() const
{
    const QTreeWidgetItem *row = tvSites->currentItem();
    if (!row || !row->data(0, VisitRole).isValid())
        return std::nullopt;
    return listed.value(row->data(0, VisitRole).toInt());
}

// Works from a panel's row as well, giving the site it belongs to. Empty if the row's site is not
// in `listedSites`, as with a row made from a visit's own names.
std::optional<RegisterSite> TfrmSites::selectedSite() const
{
    const QTreeWidgetItem *row = tvSites->currentItem();
    if (!row)
        return std::nullopt;
    const QString id = row->data(0, SiteRole).toString();
    for (const RegisterSite &site : listedSites)
        if (site.id == id)
            return site;
    return std::nullopt;
}

// The signal comes after the tree has already moved, so selectedPanel() gives the new row, and
// refusing the move means going back to `previous`.
void TfrmSites::rowChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    const std::optional<PanelVisit> visit = selectedPanel();
    const bool samePanel = visit && labelsPanel && visit->panel.id == labelsPanel->id;
    Q_UNUSED(current);
    if (!samePanel && !labelsMayGo(true)) {
        // The labels typed stay, and so does their panel's row.
        const QSignalBlocker quiet(tvSites);
        tvSites->setCurrentItem(previous);
        return;
    }
    selectionChanged();
}

// Brings the buttons and the labels' table in line with the current row. History needs a panel,
// the two settings buttons need a panel whose settings are known, and a new panel needs a site,
// which a panel's row supplies too.
void TfrmSites::selectionChanged()
{
    const std::optional<PanelVisit> visit = selectedPanel();
    const bool settings = visit && visit->image;
    btnHistory->setEnabled(visit.has_value());
    btnToPages->setEnabled(settings);
    btnCompare->setEnabled(settings);
    btnEdit->setEnabled(tvSites->currentItem() != nullptr);
    btnAddPanel->setEnabled(selectedSite().has_value());
    const std::optional<RegisterPanel> panel =
        visit ? std::optional<RegisterPanel>(visit->panel) : std::nullopt;
    // Panels are compared by id, not by name. When refresh() selects the same panel again, for
    // instance after a letter typed in the search, this is false and the labels being typed are
    // left in the table.
    if (!panel || !labelsPanel || panel->id != labelsPanel->id) {
        labelsMayGo(false);
        showLabels(panel);
    } else {
        // The same panel, its names perhaps changed.
        labelsPanel = panel;
        showLabelsCaption();
    }
}

// Reads the panel's labels from the register into `labelsSaved`, the state edits are measured
// against, and puts them in the table over whatever was there. An empty `panel` blanks the table
// and disables it.
void TfrmSites::showLabels(const std::optional<RegisterPanel> &panel)
{
    labelsPanel = panel;
    labelsSaved.clear();
    if (panel) {
        QString error;
        if (const auto labels = siteRegister().labels(panel->id, &error))
            labelsSaved = *labels;
        else
            prompts.showError(error);
    }
    {
        // Each setText() would otherwise report a change, one per row; the save button is updated
        // once, at the end of the method.
        const QSignalBlocker quiet(tblLabels);
        const QStringList items = LabelItems();
        for (int row = 0; row < items.size(); ++row)
            tblLabels->item(row, LabelColumn)->setText(labelsSaved.value(items[row]));
    }
    showLabelsCaption();
    tblLabels->setEnabled(panel.has_value());
    btnExportLabels->setEnabled(panel.has_value());
    btnImportLabels->setEnabled(panel.has_value());
    labelsEditedChanged();
}

void TfrmSites::showLabelsCaption()
{
    lblLabels->setText(labelsPanel ? QStringLiteral(u"&Подписи прибора «%1», %2:")
                                         .arg(labelsPanel->siteName, labelsPanel->name)
                                   : QStringLiteral(u"&Подписи: выберите прибор в списке"));
}

// Reads the table back in the form the register uses: labels trimmed, items with none left out. So
// a cell holding only spaces counts as no label and typing them is not an edit.
PanelLabels TfrmSites::tableLabels() const
{
    PanelLabels labels;
    const QStringList items = LabelItems();
    for (int row = 0; row < items.size(); ++row)
        if (const QString label = tblLabels->item(row, LabelColumn)->text().trimmed();
            !label.isEmpty())
            labels.insert(items[row], label);
    return labels;
}

// Compares contents, so a label changed and then typed back as it was no longer counts as edited.
// With no panel shown there is nothing to edit.
bool TfrmSites::labelsEdited() const
{
    return labelsPanel && tableLabels() != labelsSaved;
}

void TfrmSites::labelsEditedChanged()
{
    btnSaveLabels->setEnabled(labelsEdited());
}

// Tells whether the caller may go on although labels were typed; true at once when nothing is
// unsaved. With `cancellable` false the answer "Отмена" is not offered, for callers whose change
// has already happened, as when the list was rebuilt.
bool TfrmSites::labelsMayGo(bool cancellable)
{
    if (!labelsEdited())
        return true;
    Choice choice;
    choice.text = QStringLiteral(u"Подписи прибора «%1», %2 изменены и не сохранены.")
                      .arg(labelsPanel->siteName, labelsPanel->name);
    choice.answers = {QStringLiteral(u"Сохранить"), QStringLiteral(u"Не сохранять")};
    if (cancellable)
        choice.answers << QStringLiteral(u"Отмена");
    // Esc keeps what was typed: saved where the question cannot be taken back.
    choice.escapeAnswer = cancellable ? 2 : 0;
    // The cases are positions in `choice.answers`: 0 saves, 1 does not, and 2, "Отмена", falls to
    // the default.
    switch (prompts.askChoice(choice)) {
    case 0:
        // Saving is tried in either mode. If it fails, a cancellable step is stopped so the labels
        // can be corrected; one that cannot be taken back goes on.
        return saveLabels() || !cancellable;
    case 1:
        return true;
    default:
        return false;
    }
}

// Returns true when nothing is left unsaved, including when there was nothing to save. False means
// the register refused, the message has been shown and the table still holds what was typed.
bool TfrmSites::saveLabels()
{
    if (!labelsEdited())
        return true;
    const RegisterPanel panel = *labelsPanel;
    const PanelLabels labels = tableLabels();
    if (!storeLabels(panel, labelsSaved, labels))
        return false;
    // Read back from the register and not assumed: this renews `labelsSaved`, so labelsEdited()
    // becomes false and the save button is disabled.
    showLabels(panel);
    lblFound->setText(
        QStringLiteral(u"Подписи «%1», %2 сохранены").arg(panel.siteName, panel.name));
    emit labelsChanged();
    return true;
}

// For labels stored from elsewhere. The table is read again if it shows that panel and has no
// unsaved edits; otherwise it is left alone, so typed text is not overwritten.
void TfrmSites::labelsStored(const QString &panelId)
{
    if (labelsPanel && labelsPanel->id == panelId && !labelsEdited())
        showLabels(labelsPanel);
}

bool TfrmSites::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvSites && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // F2 with Shift, Ctrl or Alt is left to the tree. Returning true keeps the plain key from
        // reaching it as well.
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            editSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Esc, the close button and the window frame all come here, since QDialog turns a close into
// reject(). Returning without the base call leaves the window open.
void TfrmSites::reject()
{
    if (!labelsMayGo(true))
        return;
    QDialog::reject();
}

TfrmRegisterEdit *TfrmSites::editor() const
{
    // A dialog closed lives on until the event loop deletes it.
    for (TfrmRegisterEdit *dialog :
         findChildren<TfrmRegisterEdit *>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Opens one register dialog at a time: while one is visible a second request does nothing. `save`
// gets the texts in the order of `fields` and returns false with a reason in `error`, which is
// shown while the dialog stays open.
void TfrmSites::openEditor(const QString &title, const QList<RegisterField> &fields,
                           std::function<bool(const QStringList &values, QString *error)> save)
{
    if (editor())
        return;
    auto *dialog = new TfrmRegisterEdit(
        title, fields,
        [this, title, save = std::move(save)](const QStringList &values) {
            QString error;
            if (save(values, &error))
                return true;
            prompts.showError(
                QStringLiteral(u"%1: изменение не внесено в реестр.\n%2").arg(title, error));
            return false;
        },
        this);
    // The dialog is not reused: it is deleted after closing, and a new one is made each time.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Edits what the current row stands for: a panel's row offers its name, a site's row the four
// texts of the site. With no row, nothing opens.
void TfrmSites::editSelected()
{
    if (const std::optional<PanelVisit> visit = selectedPanel()) {
        // A copy for the lambda: saving happens later, and refresh() then replaces the visit it
        // came from.
        const RegisterPanel panel = visit->panel;
        openEditor(QStringLiteral(u"Прибор «%1», %2").arg(panel.siteName, panel.name),
                   {{"edtPanelName", QStringLiteral(u"&Название прибора:"), panel.name}},
                   [this, panel](const QStringList &values, QString *error) {
                       if (!siteRegister().renamePanel(panel.id, values.value(0), error))
                           return false;
                       refresh();
                       select(panel.siteId, panel.id);
                       // Set after refresh(), which clears this label or writes the search result
                       // in it. The old name is still in `panel`, so the message can give both.
                       lblFound->setText(QStringLiteral(u"Прибор «%1», %2 переименован: %3")
                                             .arg(panel.siteName, panel.name, values.value(0)));
                       return true;
                   });
        return;
    }
    const std::optional<RegisterSite> site = selectedSite();
    if (!site)
        return;
    openEditor(QStringLiteral(u"Объект «%1»").arg(site->name),
               {{"edtSiteName", QStringLiteral(u"&Название:"), site->name},
                {"edtAddress", QStringLiteral(u"&Адрес:"), site->address},
                {"edtContact", QStringLiteral(u"&Контакт заказчика:"), site->contact},
                {"edtNote", QStringLiteral(u"&Примечание:"), site->note}},
               [this, id = site->id](const QStringList &values, QString *error) {
                   // The values follow the order of the fields above, so a field added or moved
                   // there must be matched here. The id is unchanged and tells the register which
                   // site is meant.
                   const RegisterSite changed{id, values.value(0), values.value(1), values.value(2),
                                              values.value(3)};
                   if (!siteRegister().changeSite(changed, error))
                       return false;
                   refresh();
                   select(id);
                   lblFound->setText(
                       QStringLiteral(u"Объект «%1» изменён").arg(changed.name.trimmed()));
                   return true;
               });
}

void TfrmSites::addSite()
{
    openEditor(
        QStringLiteral(u"Новый объект"),
        {{"edtSiteName", QStringLiteral(u"&Название:"), {}},
         {"edtAddress", QStringLiteral(u"&Адрес:"), {}},
         {"edtContact", QStringLiteral(u"&Контакт заказчика:"), {}},
         {"edtNote", QStringLiteral(u"&Примечание:"), {}}},
        [this](const QStringList &values, QString *error) {
            // The id is left empty: the register returns the new site's id, by which the row is
            // selected afterwards.
            const std::optional<QString> id = siteRegister().addSite(
                {{}, values.value(0), values.value(1), values.value(2), values.value(3)}, error);
            if (!id)
                return false;
            // The new site in sight, whatever the search was.
            edtSearch->clear();
            // Clearing the search already refreshes the list through textChanged, but only if
            // there was text in it; this call covers the empty search.
            refresh();
            select(*id);
            lblFound->setText(QStringLiteral(u"Объект «%1» внесён в реестр").arg(values.value(0)));
            return true;
        });
}

// The new panel goes to the site of the current row, and that row may be one of the site's panels.
void TfrmSites::addPanel()
{
    const std::optional<RegisterSite> site = selectedSite();
    if (!site) {
        prompts.showError(QStringLiteral(u"Прибор не внесён: выберите в списке объект, к "
                                         u"которому он относится."));
        return;
    }
    openEditor(
        QStringLiteral(u"Новый прибор объекта «%1»").arg(site->name),
        {{"edtPanelName", QStringLiteral(u"&Название прибора:"), QStringLiteral(u"Прибор 1")}},
        [this, siteId = site->id, siteName = site->name](const QStringList &values,
                                                         QString *error) {
            const std::optional<QString> id =
                siteRegister().addPanel(siteId, values.value(0), error);
            if (!id)
                return false;
            edtSearch->clear();
            refresh();
            select(siteId, *id);
            lblFound->setText(
                QStringLiteral(u"Прибор «%1», %2 внесён в реестр").arg(siteName, values.value(0)));
            return true;
        });
}

// Exports the labels stored in the register, not the table's text. Hence the question about
// unsaved labels comes first: saving them there gets them into the file.
void TfrmSites::exportLabels()
{
    const std::optional<PanelVisit> visit = selectedPanel();
    if (!visit || !labelsMayGo(true))
        return;
    QString error;
    const auto labels = siteRegister().labels(visit->panel.id, &error);
    if (!labels) {
        prompts.showError(error);
        return;
    }
    // A "/" in a name would be read as a folder: "Склад 1/2" with "Прибор 1" is suggested as
    // "Склад 1-2 — Прибор 1.csv".
    const QString path = chooseExportFile(QStringLiteral(u"%1 — %2.csv")
                                              .arg(visit->panel.siteName, visit->panel.name)
                                              .replace(u'/', u'-'));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure at any
    // of the three steps leaves an existing file at this path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(LabelsCsv(*labels)) < 0 || !file.commit()) {
        prompts.showError(QStringLiteral(u"Подписи не сохранены в файл %1: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    lblFound->setText(
        QStringLiteral(u"Подписи «%1», %2 сохранены в %3 (%4)")
            .arg(visit->panel.siteName, visit->panel.name, QDir::toNativeSeparators(path))
            .arg(labels->size()));
}

// Merges a file's labels into the stored ones. The question about typed labels comes before the
// file is chosen, because a successful import fills the table anew from the register.
void TfrmSites::importLabels()
{
    const std::optional<PanelVisit> visit = selectedPanel();
    if (!visit || !labelsMayGo(true))
        return;
    const QString path = chooseImportFile();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts.showError(QStringLiteral(u"Файл подписей %1 не открыт: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    QString error;
    const auto labels = LabelsFromCsv(file.readAll(), &error);
    // A rejected file changes nothing.
    if (!labels) {
        prompts.showError(QStringLiteral(u"Подписи из файла %1 не приняты: %2.\nПодписи прибора "
                                         u"не изменены.")
                              .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    // The merge starts from what the register holds now, and the same state is later given to
    // storeLabels() as `before`, so that it can see which items were lost.
    const auto before = siteRegister().labels(visit->panel.id, &error);
    if (!before) {
        prompts.showError(error);
        return;
    }
    // The items the file does not name keep their labels.
    PanelLabels after = *before;
    // For example, stored {A: x, B: y} and a file with A empty and C=z give {B: y, C: z}.
    // storeLabels() then finds A missing and sends it as empty, which removes it.
    for (auto label = labels->begin(); label != labels->end(); ++label)
        if (label.value().trimmed().isEmpty())
            after.remove(label.key());
        else
            after.insert(label.key(), label.value());
    // The message about a refusal has been shown by storeLabels() itself.
    if (!storeLabels(visit->panel, *before, after))
        return;
    showLabels(visit->panel);
    // The last number is how many items the file gave, not how many labels changed.
    lblFound->setText(
        QStringLiteral(u"Подписи «%1», %2 приняты из %3 (%4)")
            .arg(visit->panel.siteName, visit->panel.name, QDir::toNativeSeparators(path))
            .arg(labels->size()));
    emit labelsChanged();
}

} // namespace kliro
