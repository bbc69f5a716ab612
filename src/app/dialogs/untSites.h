// "Объекты…": the register's sites with their panels, each panel with its last visit (when, the
// technician, what was done) and the fingerprint of its last known settings; a search box over
// the fleet (a phone number by its last 10 digits, "Пункт=значение" for an item's value, a
// fingerprint); a panel's last settings to the pages or to the comparison; its labels to and
// from a spreadsheet's CSV file.
#pragma once

#include "journalImage.h"
#include "siteRegister.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kliro {

class Journal;
class Prompts;

class TfrmSites : public QDialog
{
    Q_OBJECT

public:
    TfrmSites(Journal &journal, Prompts &prompts, QWidget *parent = nullptr);

    // The register listed afresh, as the search box has it.
    void refresh();
    // The panel of the selected row; none for a site's row or none selected.
    std::optional<PanelVisit> selectedPanel() const;

    // The files the labels go to and come from: a file dialog unless set (tests).
    std::function<QString(const QString &suggested)> chooseExportFile;
    std::function<QString()> chooseImportFile;

    QLineEdit *edtSearch;
    QTreeWidget *tvSites;
    QLabel *lblFound;
    QPushButton *btnToPages;
    QPushButton *btnCompare;
    QPushButton *btnExportLabels;
    QPushButton *btnImportLabels;

signals:
    void loadRequested(const kliro::JournalImage &image);
    void compareRequested(const kliro::JournalImage &image);
    // The labels of a panel changed here.
    void labelsChanged();

private:
    void exportLabels();
    void importLabels();
    void selectionChanged();
    std::optional<QList<FoundPanel>> search(SiteRegister &sites, const QString &query,
                                            QString *error) const;

    Journal &journal;
    Prompts &prompts;
    QList<PanelVisit> listed;
};

} // namespace kliro
