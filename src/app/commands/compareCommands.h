// The comparison commands of the main window: the menu of "Сравнить…", the comparison with
// the panel (read first where it is not known yet), and an open comparison kept up to date
// with the pages and with what the panel holds. The comparison with a file is a file command.
#pragma once

#include "journalImage.h"
#include "pageCatalog.h"

#include <QObject>
#include <functional>

class QAbstractButton;
class QMenu;
class QAction;

namespace kliro {

class DeviceLink;
class Document;
class TfrmCompare;
class ToolRow;

class CompareCommands : public QObject
{
    Q_OBJECT

public:
    // The menu drops from `button`, or from the tools' menu button of `tools` where the tools
    // are folded into it; the comparison shows in `window`, the panel's settings as `document`
    // has them. What needs the panel runs through
    // `portFirst`, which, without a port, has the window ask for one first.
    using PortFirst = std::function<void(std::function<void()>)>;
    CompareCommands(QAbstractButton *button, const ToolRow &tools, const Document &document,
                    DeviceLink &link, TfrmCompare &window, PortFirst portFirst);

    // "Сравнить…": the menu, where there are settings to compare and the button shows.
    void showMenu();
    // "С прибором".
    void compareWithPanel();
    // The journal window's "Сравнить с показанными": the shown settings against a journal
    // entry's (passwords left out of it where the entry holds none).
    void compareWithImage(const JournalImage &image);
    // An open comparison compared again with the pages as they are now.
    void refresh();

signals:
    // "С файлом…": the file commands choose the file.
    void withFileChosen();
    // What was just done, for the window's status line.
    void done(const QString &what, const QString &detail);

private:
    void showPanelComparison();
    // The panel's state as the comparison lists it first: PartlyWrittenText() or nothing.
    QString panelNote() const;

    QAbstractButton *button;
    const ToolRow &tools;
    const Document &document;
    const SharedData &data;
    DeviceLink &link;
    TfrmCompare &frmCompare;
    PortFirst ensurePort;
    QMenu *mnuCompare;
    QAction *actCompareWithPanel;
};

} // namespace kliro
