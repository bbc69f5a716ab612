/*
 * Creates the four editing windows and passes requests and results between them and the attached
 * pages. A page's request reaches open(), which shows the window it names; that window's signal
 * then comes back through accepted() or ended() to the pages still alive. Nothing here remembers
 * which page asked, so a result carries the editor's kind and a tag to tell it by.
 */
#include "cellEditors.h"

#include "untNumberEditor.h"
#include "untSelectOK.h"
#include "untSelectShS.h"
#include "untTextEditor.h"

namespace kliro {

CellEditors::CellEditors(QWidget *mainWindow, SharedData &data)
{
    frmNumberEditor = std::make_unique<TfrmNumberEditor>(mainWindow);
    connect(frmNumberEditor.get(), &TfrmNumberEditor::numberAccepted, this,
            [this](int tag, const QString &text) {
                accepted(CellEditor::NumberEditor, tag, text, true);
            });
    connect(frmNumberEditor.get(), &TfrmNumberEditor::editEnded, this,
            [this](int tag) { ended(CellEditor::NumberEditor, tag); });
    // The text editor reports no tag, so its results go out with tag 0, and it has no link to
    // ended().
    frmTextEditor = std::make_unique<TfrmTextEditor>(mainWindow);
    connect(frmTextEditor.get(), &TfrmTextEditor::textAccepted, this,
            [this](const QString &text) { accepted(CellEditor::TextEditor, 0, text, true); });
    frmSelectOK = std::make_unique<TfrmSelectOK>(mainWindow, data);
    // The pickers send no text, only whether something changed; the number and text editors count
    // as changed on each acceptance.
    connect(frmSelectOK.get(), &TfrmSelectOK::checksStored, this, [this](int tag, bool changed) {
        accepted(CellEditor::SwitchPicker, tag, {}, changed);
    });
    frmSelectShS = std::make_unique<TfrmSelectShS>(mainWindow, data);
    connect(frmSelectShS.get(), &TfrmSelectShS::checksStored, this,
            [this](int tag, bool changed) { accepted(CellEditor::LoopPicker, tag, {}, changed); });
}

CellEditors::~CellEditors()
{
    // In the reverse order, while the main window they enable on hiding still exists whole.
    frmSelectShS.reset();
    frmSelectOK.reset();
    frmTextEditor.reset();
    frmNumberEditor.reset();
}

// Attach a page once: a second call would open its editor twice for each request and deliver each
// result to it twice.
void CellEditors::attach(PageWidget *page)
{
    pages.append(page);
    connect(page, &PageWidget::editRequested, this, &CellEditors::open);
}

void CellEditors::open(const EditRequest &request)
{
    switch (request.editor) {
    case CellEditor::LoopPicker:
        frmSelectShS->showFor(request.tag, request.caption, request.place);
        break;
    case CellEditor::SwitchPicker:
        frmSelectOK->showFor(request.tag, request.caption, request.place);
        break;
    case CellEditor::NumberEditor:
        frmNumberEditor->edit(request.tag, request.text, request.limit, request.place);
        break;
    case CellEditor::TextEditor:
        frmTextEditor->edit(request.text);
        break;
    }
}

void CellEditors::accepted(CellEditor editor, int tag, const QString &text, bool changed)
{
    // A destroyed page leaves a null QPointer in the list, which is skipped and not removed.
    for (const QPointer<PageWidget> &page : std::as_const(pages))
        if (page)
            page->editAccepted(editor, tag, text, changed);
}

void CellEditors::ended(CellEditor editor, int tag)
{
    for (const QPointer<PageWidget> &page : std::as_const(pages))
        if (page)
            page->editEnded(editor, tag);
}

} // namespace kliro
