// The router between the pages and the windows that edit their cells: a page asks for an
// editor by its PageWidget::editRequested, the router opens the right window, and the
// window's result goes back to the pages.
#pragma once

#include "pageWidget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

namespace kliro {

class SharedData;
class TfrmNumberEditor;
class TfrmSelectOK;
class TfrmSelectShS;
class TfrmTextEditor;

class CellEditors : public QObject
{
    Q_OBJECT

public:
    // The editors belong to `mainWindow`, which each disables while it is shown.
    CellEditors(QWidget *mainWindow, SharedData &data);
    ~CellEditors() override;

    // The page's requests open its editors, and it hears of their results.
    void attach(PageWidget *page);

    // Opens the editor `request` names.
    void open(const EditRequest &request);

    // In the order the program creates them.
    std::unique_ptr<TfrmNumberEditor> frmNumberEditor;
    std::unique_ptr<TfrmTextEditor> frmTextEditor;
    std::unique_ptr<TfrmSelectOK> frmSelectOK;
    std::unique_ptr<TfrmSelectShS> frmSelectShS;

private:
    void accepted(CellEditor editor, int tag, const QString &text, bool changed);
    void ended(CellEditor editor, int tag);

    QList<QPointer<PageWidget>> pages;
};

} // namespace kliro
