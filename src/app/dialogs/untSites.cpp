/*
 * Lists the register's panels under their sites, narrows the list by one search field and works on
 * the chosen panel. refresh() rebuilds everything on each change of the text: search() finds the
 * matching panels, and the visits are then filtered by panelKey(). Each panel row carries an index
 * into `listed`, through which selectedPanel() gets back to the visit, so the tree and `listed`
 * must be rebuilt together. Settings leave the dialog as signals, while labels are read from and
 * written to the register here, by way of CSV files.
 */
#include "untSites.h"

#include "journal.h"
#include "journalSettings.h"
#include "panelRecognition.h"
#include "untError.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kliro {

namespace {

// Holds the row's index into `listed`. Only panel rows have it; its absence is how selectedPanel()
// recognises a site row.
constexpr int VisitRole = Qt::UserRole + 1;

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
    // The line break keeps the two names apart: without it, site "A" with panel "BC" and site "AB"
    // with panel "C" would share one key.
    return visit.panel.siteName + u'\n' + visit.panel.name;
}

// Without a transfer the column stays blank; otherwise every operation but Read is shown as a
// write.
QString visitResult(const PanelVisit &visit)
{
    if (visit.transferId.isEmpty())
        return {};
    return visit.operation == TransferOperation::Read ? QStringLiteral(u"считан")
                                                      : QStringLiteral(u"записан и проверен");
}

} // namespace

TfrmSites::TfrmSites(Journal &journal, Prompts &prompts, QWidget *parent)
    : QDialog(parent), journal(journal), prompts(prompts)
{
    setObjectName(QStringLiteral("frmSites"));
    setWindowTitle(QStringLiteral(u"Объекты"));
    auto *layout = new QVBoxLayout(this);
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

    tvSites = new QTreeWidget(this);
    tvSites->setObjectName(QStringLiteral("tvSites"));
    tvSites->setHeaderLabels({QStringLiteral(u"Объект, прибор"), QStringLiteral(u"Посещение"),
                              QStringLiteral(u"Техник"), QStringLiteral(u"Итог"),
                              QStringLiteral(u"Отпечаток"), QStringLiteral(u"Найдено")});
    tvSites->setAllColumnsShowFocus(true);
    tvSites->setAccessibleName(QStringLiteral(u"Объекты и приборы"));
    layout->addWidget(tvSites, 1);
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    layout->addWidget(lblFound);

    auto *buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char *name, const QString &text) {
        auto *made = new QPushButton(text, this);
        made->setObjectName(QLatin1String(name));
        // Keeps Enter in the search field from pressing one of these buttons.
        made->setAutoDefault(false);
        buttons->addWidget(made);
        return made;
    };
    btnToPages = button("btnToPages", QStringLiteral(u"На &страницы"));
    btnCompare = button("btnCompare", QStringLiteral(u"&Сравнить с показанными"));
    btnExportLabels = button("btnExportLabels", QStringLiteral(u"Подписи в &CSV…"));
    btnImportLabels = button("btnImportLabels", QStringLiteral(u"Подписи из CS&V…"));
    buttons->addStretch();
    QPushButton *close = button("btnClose", QStringLiteral(u"Закрыть"));
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(edtSearch, &QLineEdit::textChanged, this, &TfrmSites::refresh);
    connect(tvSites, &QTreeWidget::currentItemChanged, this, &TfrmSites::selectionChanged);
    connect(btnToPages, &QPushButton::clicked, this, [this] {
        if (const auto visit = selectedPanel(); visit && visit->image)
            emit loadRequested(VisitImage(*visit));
    });
    connect(btnCompare, &QPushButton::clicked, this, [this] {
        if (const auto visit = selectedPanel(); visit && visit->image)
            emit compareRequested(VisitImage(*visit));
    });
    connect(btnExportLabels, &QPushButton::clicked, this, &TfrmSites::exportLabels);
    connect(btnImportLabels, &QPushButton::clicked, this, &TfrmSites::importLabels);

    // The choosers are held as callable members, so exportLabels() and importLabels() depend only
    // on the path returned; an empty one means cancelled.
    chooseExportFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral(u"Подписи в CSV"), suggested,
                                            QStringLiteral(u"Таблица CSV (*.csv)"));
    };
    chooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral(u"Подписи из CSV"), QString(),
                                            QStringLiteral(u"Таблица CSV (*.csv)"));
    };

    // No larger than the screen it opens on.
    resize(900, 520);
    // The limit is nine tenths of the free screen area, applied to each side separately: with 800
    // by 600 free the bound is 720 by 540, and 900 by 520 becomes 720 by 520.
    if (const QScreen *screen = parent ? parent->screen() : this->screen())
        resize(size().boundedTo(screen->availableGeometry().size() * 9 / 10));
    refresh();
    // With the journal closed or no panels listed, refresh() sets no current row and no signal
    // comes, so the buttons would keep their initial enabled state without this call.
    selectionChanged();
}

std::optional<QList<FoundPanel>> TfrmSites::search(SiteRegister &sites, const QString &query,
                                                   QString *error) const
{
    // Only the first "=" splits the query, so the value may contain others: "Пункт = a=b" looks
    // for "Пункт" with "a=b". A query that starts with "=" has no item name and falls through to
    // the tests below.
    if (const qsizetype equals = query.indexOf(u'='); equals > 0)
        return sites.findItem(query.left(equals).trimmed(), query.mid(equals + 1).trimmed(), error);
    // A phone number is digits with the marks people write between them.
    static const QRegularExpression phone(QStringLiteral(R"(^[\d\s()+\-]+$)"));
    // Digits with a tail shorter than five, such as "123", are not taken for a phone number and
    // are looked up as a fingerprint, as is whatever else matched neither test.
    if (phone.match(query).hasMatch() && PhoneTail(query).size() >= 5)
        return sites.findPhone(query, error);
    return sites.findFingerprint(query, error);
}

void TfrmSites::refresh()
{
    tvSites->clear();
    listed.clear();
    lblFound->clear();
    // The old rows are already gone at this point, so a closed journal shows an empty list rather
    // than a stale one.
    if (!journal.isOpen())
        return;
    SiteRegister sites(journal, TechnicianSetting());
    QString error;
    const QString query = edtSearch->text().trimmed();
    QMap<QString, QString> found; // panel: what matched
    if (!query.isEmpty()) {
        const auto matches = search(sites, query, &error);
        // No value means the search itself failed and `error` says why; a search that merely found
        // nothing returns an empty list and goes on.
        if (!matches) {
            lblFound->setText(error);
            return;
        }
        // The map holds one entry per panel. Two matches in the same panel leave the later one in
        // the "Найдено" column, and the count below is of panels, not of matches.
        for (const FoundPanel &match : *matches)
            found.insert(panelKey(match.visit),
                         match.item.isEmpty() ? match.value : match.item + u'=' + match.value);
        lblFound->setText(found.isEmpty()
                              ? QStringLiteral(u"Ничего не найдено")
                              : QStringLiteral(u"Найдено приборов: %1").arg(found.size()));
    }
    const auto visits = sites.visits(&error);
    if (!visits) {
        lblFound->setText(error);
        return;
    }
    QMap<QString, QTreeWidgetItem *> siteRows;
    for (const PanelVisit &visit : *visits) {
        if (!query.isEmpty() && !found.contains(panelKey(visit)))
            continue;
        // A reference into the map: for a site not met yet, operator[] inserts a null pointer, and
        // the assignment below stores the new row in the map itself. Grouping by siteId puts a
        // site's panels under one row even if its visits do not follow each other.
        QTreeWidgetItem *&siteRow = siteRows[visit.panel.siteId];
        if (!siteRow) {
            siteRow = new QTreeWidgetItem(tvSites, {visit.panel.siteName});
            siteRow->setExpanded(true);
        }
        auto *row = new QTreeWidgetItem(siteRow, {visit.panel.name, visitDay(visit),
                                                  visit.technician, visitResult(visit),
                                                  visit.fingerprint, found.value(panelKey(visit))});
        // Taken before the visit is appended, so the size is the index it is about to get: 0 for
        // the first. Appending first would shift each row to the next visit.
        row->setData(0, VisitRole, int(listed.size()));
        listed << visit;
    }
    for (int column = 0; column < tvSites->columnCount(); ++column)
        tvSites->resizeColumnToContents(column);
    // Has to come after the loop: making a row current triggers selectionChanged(), which looks
    // the visit up in `listed`. With the first panel chosen, the buttons are usable without a
    // click.
    if (tvSites->topLevelItemCount() > 0)
        tvSites->setCurrentItem(tvSites->topLevelItem(0)->childCount() > 0
                                    ? tvSites->topLevelItem(0)->child(0)
                                    : tvSites->topLevelItem(0));
}

// Gives a copy of the visit, so callers may go on using it after refresh() has cleared `listed`.
// Nothing is returned when no row is current or the current one is a site.
std::optional<PanelVisit> TfrmSites::selectedPanel() const
{
    const QTreeWidgetItem *row = tvSites->currentItem();
    if (!row || !row->data(0, VisitRole).isValid())
        return std::nullopt;
    return listed.value(row->data(0, VisitRole).toInt());
}

void TfrmSites::selectionChanged()
{
    const std::optional<PanelVisit> visit = selectedPanel();
    // Loading and comparing need the stored image, whereas labels belong to the panel and can be
    // exchanged without one.
    const bool settings = visit && visit->image;
    btnToPages->setEnabled(settings);
    btnCompare->setEnabled(settings);
    btnExportLabels->setEnabled(visit.has_value());
    btnImportLabels->setEnabled(visit.has_value());
}

void TfrmSites::exportLabels()
{
    const std::optional<PanelVisit> visit = selectedPanel();
    if (!visit)
        return;
    QString error;
    const auto labels = SiteRegister(journal, TechnicianSetting()).labels(visit->panel.id, &error);
    if (!labels) {
        prompts.showError(error);
        return;
    }
    // The slash is replaced after the names are filled in, because it would otherwise split the
    // suggested name into folders: site "Склад 3/1" with panel "Прибор 1" gives "Склад 3-1 —
    // Прибор 1.csv".
    const QString path = chooseExportFile(QStringLiteral(u"%1 — %2.csv")
                                              .arg(visit->panel.siteName, visit->panel.name)
                                              .replace(u'/', u'-'));
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed
    // export leaves an existing file as it was. The steps below stop at the first failure, and
    // errorString() then describes that one.
    QSaveFile file(path);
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

void TfrmSites::importLabels()
{
    // The target panel is settled before the chooser opens, and the copy held here names it
    // through to the end of the import.
    const std::optional<PanelVisit> visit = selectedPanel();
    if (!visit)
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
    // The whole file is parsed before the register is touched, which is why the message below can
    // say that the labels are unchanged.
    const auto labels = LabelsFromCsv(file.readAll(), &error);
    // A rejected file changes nothing.
    if (!labels) {
        prompts.showError(QStringLiteral(u"Подписи из файла %1 не приняты: %2.\nПодписи прибора "
                                         u"не изменены.")
                              .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    // If storing fails, the method ends here with the register's message, and labelsChanged is not
    // emitted.
    if (!SiteRegister(journal, TechnicianSetting()).setLabels(visit->panel.id, *labels, &error)) {
        prompts.showError(error);
        return;
    }
    lblFound->setText(
        QStringLiteral(u"Подписи «%1», %2 приняты из %3 (%4)")
            .arg(visit->panel.siteName, visit->panel.name, QDir::toNativeSeparators(path))
            .arg(labels->size()));
    // Sent last, so that a receiver reading the register finds the new labels there. The tree has
    // no column for labels and needs no refresh().
    emit labelsChanged();
}

} // namespace kliro
