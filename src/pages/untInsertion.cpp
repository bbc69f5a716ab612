#include "untInsertion.h"

#include "fingerprint.h"
#include "pageRows.h"
#include "shapes.h"
#include "untTextEditor.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <array>

namespace kliro {

namespace {

// The three rows of the page: caption, the hint of the row's caption and value, their top.
struct InsertionRow
{
    const char16_t *caption;
    const char16_t *hint;
    int top;
};
constexpr std::array<InsertionRow, 3> Rows = {{
    {u"Файл:", u"Путь и название файла, содержащего прошивку", 16},
    {u"Изменен:", u"Время и дата последнего изменения прошивки", 40},
    {u"Описание:", u"Текстовое описание прошивки", 72},
}};
enum Row
{
    FileRow,
    ChangedRow,
    DescriptionRow
};

namespace Layout {
// The fingerprint sits at the right of the band, level with "Изменен:".
constexpr int FingerprintLeft = 560;
constexpr int FingerprintValueLeft = 690;
constexpr int CaptionLeft = 8;
constexpr int ValueLeft = 72;
constexpr QRect Band{2, 7, 770, 56};
constexpr QRect Description{ValueLeft, 72, 697, 425};
} // namespace Layout

QLabel *rowLabel(QWidget *page, Row row, const QString &text, int left)
{
    QLabel *label = AddCaption(page, text, left, Rows[row].top);
    label->setToolTip(QString::fromUtf16(Rows[row].hint));
    return label;
}

} // namespace

InsertionPage::InsertionPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    auto *band = new Band(Layout::Band, Colors::silver, this);
    band->setObjectName(QStringLiteral("bandInsertion"));

    for (const Row row : {FileRow, ChangedRow, DescriptionRow})
        rowLabel(this, row, QString::fromUtf16(Rows[row].caption), Layout::CaptionLeft);
    lblInsertionFileName =
        rowLabel(this, FileRow, ProvenancePage::unknownText(), Layout::ValueLeft);
    lblInsertionFileName->setObjectName(QStringLiteral("lblInsertionFileName"));
    lblInsertionChanged =
        rowLabel(this, ChangedRow, ProvenancePage::unknownText(), Layout::ValueLeft);
    lblInsertionChanged->setObjectName(QStringLiteral("lblInsertionChanged"));
    const QString fingerprintHint =
        QStringLiteral(u"Отпечаток настроек: короткий код того, что «Записать все» запишет в "
                       u"прибор. Одинаковый отпечаток — одинаковые настройки, каковы бы ни были "
                       u"описание и время.");
    AddCaption(this, QStringLiteral(u"Отпечаток настроек:"), Layout::FingerprintLeft,
               Rows[ChangedRow].top)
        ->setToolTip(fingerprintHint);
    lblInsertionFingerprint = AddCaption(this, ProvenancePage::unknownText(),
                                         Layout::FingerprintValueLeft, Rows[ChangedRow].top);
    lblInsertionFingerprint->setObjectName(QStringLiteral("lblInsertionFingerprint"));
    lblInsertionFingerprint->setToolTip(fingerprintHint);

    auto *memo = new QPlainTextEdit(this);
    memInsertionDescription = memo;
    memo->setObjectName(QStringLiteral("memInsertionDescription"));
    memo->setGeometry(Layout::Description);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setToolTip(QString::fromUtf16(Rows[DescriptionRow].hint));
    memo->viewport()->setCursor(Qt::PointingHandCursor);
    // Skipped by Tab; once clicked, Enter or Space opens the editor again, as a click does,
    // and a screen reader's "press" opens it too.
    memo->setFocusPolicy(Qt::ClickFocus);
    memo->setAccessibleName(QString::fromUtf16(Rows[DescriptionRow].caption).chopped(1));
    // Tab passes it by, so F2 opens the editor from anywhere in the window while the page is
    // shown; the focus comes back to the description when the editor closes.
    memo->setAccessibleDescription(QString::fromUtf16(Rows[DescriptionRow].hint) +
                                   QStringLiteral(u". Изменить: F2"));
    auto *edit = new QShortcut(QKeySequence(Qt::Key_F2), this);
    edit->setObjectName(QStringLiteral("shcInsertionDescription"));
    connect(edit, &QShortcut::activated, this, [this] {
        memInsertionDescription->setFocus(Qt::ShortcutFocusReason);
        descriptionClicked();
    });
    memo->installEventFilter(this);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar comes whenever the text does not fit, wrapped lines counted.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text starts level with the labels beside and above it.
    memo->document()->setDocumentMargin(1);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, Colors::buttonFace);
    palette.setColor(QPalette::Text, Qt::black);
    // The selection stays visible when the description loses the focus.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    memo->setPalette(palette);
    memo->viewport()->installEventFilter(this);

    band->lower();
}

void InsertionPage::refresh()
{
    const QSignalBlocker blocker(this);
    lblInsertionFileName->setText(data.provenance.fileName);
    lblInsertionFileName->adjustSize();
    lblInsertionChanged->setText(data.provenance.changed);
    lblInsertionChanged->adjustSize();
    showFingerprint();
    if (ExactText(memInsertionDescription) != data.provenance.description)
        memInsertionDescription->setPlainText(data.provenance.description);
}

void InsertionPage::showFingerprint()
{
    lblInsertionFingerprint->setText(data.dataPresent ? SettingsFingerprint(data)
                                                      : ProvenancePage::unknownText());
    lblInsertionFingerprint->adjustSize();
}

void InsertionPage::showEvent(QShowEvent *event)
{
    // The other pages' edits change it: brought up to date whenever the page comes up.
    showFingerprint();
    PageWidget::showEvent(event);
}

void InsertionPage::showFocus(bool focused)
{
    // A clicked description is framed like a focused cell; its text stays where it was: the
    // frame's line takes the place of the document's margin.
    memInsertionDescription->setFrameStyle(focused ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    memInsertionDescription->setLineWidth(FocusFrameLine);
    memInsertionDescription->document()->setDocumentMargin(focused ? 0 : 1);
}

void InsertionPage::descriptionClicked()
{
    emit editRequested({.editor = CellEditor::TextEditor, .text = data.provenance.description});
}

void InsertionPage::editAccepted(CellEditor editor, int, const QString &text, bool)
{
    if (editor != CellEditor::TextEditor || text == data.provenance.description)
        return;
    data.provenance.description = text;
    refresh();
    // The title's "*" and the question before edits are lost count the description too.
    emit modified();
}

bool InsertionPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memInsertionDescription->viewport() &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        descriptionClicked();
    if (watched == memInsertionDescription &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        showFocus(event->type() == QEvent::FocusIn);
    if (watched == memInsertionDescription && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            descriptionClicked();
            return true;
        default:
            break;
        }
    }
    return PageWidget::eventFilter(watched, event);
}

} // namespace kliro
