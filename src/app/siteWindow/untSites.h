// "Объекты…": the register's sites with their panels, each panel with its last visit (when, the
// technician, what was done) and the fingerprint of its last known settings; a search box over
// the fleet (a phone number by its last 10 digits, "Пункт=значение" for an item's value, a
// fingerprint); a site's texts and a panel's name edited, a site and a panel added, each a change
// of the register; a panel's history (the journal window showing its transfers only); its last
// settings to the pages or to the comparison; its labels edited in a table beside the list,
// saved as one change, and to and from a spreadsheet's CSV file.
#pragma once

#include "journalImage.h"
#include "siteRegister.h"
#include "untRegisterEdit.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kliro {

class Journal;
class Prompts;

class TfrmSites : public QDialog
{
    Q_OBJECT

public:
    TfrmSites(Journal &journal, Prompts &prompts, QWidget *parent = nullptr);

    // Shows the window in front, over the main window, its list read afresh, the keyboard in
    // the search box.
    void showSites();
    // The register listed afresh, as the search box has it; the selected row stays selected
    // where the list still has it.
    void refresh();
    // The panel of the selected row; none for a site's row or none selected.
    std::optional<PanelVisit> selectedPanel() const;
    // The site of the selected row (a panel's row: its site's).
    std::optional<RegisterSite> selectedSite() const;
    // Selects the row of panel `panelId`, or of site `siteId` when it is empty; false when the
    // list shows no such row.
    bool select(const QString &siteId, const QString &panelId = {});

    // F2: the selected site's texts, or the selected panel's name, in a dialog.
    void editSelected();
    // A new site, or a new panel of the selected site, in a dialog.
    void addSite();
    void addPanel();
    // The labels in the table stored for the panel they belong to.
    bool saveLabels();
    // The register's labels of panel `panelId` changed elsewhere (the pages, their undo): the
    // table follows unless it holds edits of its own.
    void labelsStored(const QString &panelId);

    // The files the labels go to and come from: a file dialog unless set (tests).
    std::function<QString(const QString &suggested)> chooseExportFile;
    std::function<QString()> chooseImportFile;
    // Stores a panel's labels from `before` to `after`; true when the register took them (a
    // refusal has been told). The register's own setLabels unless set: the main window makes
    // it one step of its undo history.
    std::function<bool(const RegisterPanel &panel, const PanelLabels &before,
                       const PanelLabels &after)>
        storeLabels;

    QLineEdit *edtSearch;
    QTreeWidget *tvSites;
    QLabel *lblFound;
    QLabel *lblLabels;
    QTableWidget *tblLabels;
    QPushButton *btnHistory;
    QPushButton *btnEdit;
    QPushButton *btnAddSite;
    QPushButton *btnAddPanel;
    QPushButton *btnToPages;
    QPushButton *btnCompare;
    QPushButton *btnSaveLabels;
    QPushButton *btnExportLabels;
    QPushButton *btnImportLabels;
    // The dialog of the site or panel being edited or added, while it is open.
    TfrmRegisterEdit *editor() const;

signals:
    void loadRequested(const kliro::JournalImage &image);
    void compareRequested(const kliro::JournalImage &image);
    // The labels of a panel changed here.
    void labelsChanged();
    // The journal window with the transfers of the panel `name` of site `site`.
    void historyRequested(const QString &site, const QString &name);

protected:
    // Closed with labels typed and not saved: asked first.
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeLabelsPart();
    void rowChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void selectionChanged();
    void showLabels(const std::optional<RegisterPanel> &panel);
    void showLabelsCaption();
    PanelLabels tableLabels() const;
    bool labelsEdited() const;
    void labelsEditedChanged();
    // Whether the table may show another panel's labels: its edits saved or given up, asked
    // (with "Отмена" where `cancellable`).
    bool labelsMayGo(bool cancellable);
    void openEditor(const QString &title, const QList<RegisterField> &fields,
                    std::function<bool(const QStringList &values, QString *error)> save);
    void exportLabels();
    void importLabels();
    std::optional<QList<FoundPanel>> search(SiteRegister &sites, const QString &query,
                                            QString *error) const;
    SiteRegister siteRegister() const;

    Journal &journal;
    Prompts &prompts;
    QList<PanelVisit> listed;
    QList<RegisterSite> listedSites;
    // The panel whose labels the table shows, and those labels as the register held them.
    std::optional<RegisterPanel> labelsPanel;
    PanelLabels labelsSaved;
};

} // namespace kliro
