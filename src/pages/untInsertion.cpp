#include "untInsertion.h"

#include "shapes.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>

namespace kliro {

namespace {

const QString fileHint = QStringLiteral(u"Путь и название файла, содержащего прошивку");
const QString changedHint = QStringLiteral(u"Время и дата последнего изменения прошивки");
const QString descriptionHint = QStringLiteral(u"Текстовое описание прошивки");

QLabel *navyLabel(const QString &text, const QPoint &at, const QString &hint, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->move(at);
    label->setToolTip(hint);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colors::navy);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

} // namespace

InsertionPage::InsertionPage(SharedData &data, QWidget *parent) : PageWidget(parent), data(data)
{
    band = new Band(QRect(2, 7, 770, 56), Colors::silver, this);

    navyLabel(QStringLiteral(u"Файл:"), {8, 16}, fileHint, this);
    navyLabel(QStringLiteral(u"Изменен:"), {8, 40}, changedHint, this);
    navyLabel(QStringLiteral(u"Описание:"), {8, 72}, descriptionHint, this);
    lblInsertionFileName = navyLabel(ProvenancePage::unknownText(), {72, 16}, fileHint, this);
    lblInsertionChanged = navyLabel(ProvenancePage::unknownText(), {72, 40}, changedHint, this);

    auto *memo = new QPlainTextEdit(this);
    memInsertionDescription = memo;
    memo->setGeometry(72, 72, 697, 425);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setToolTip(descriptionHint);
    memo->viewport()->setCursor(Qt::PointingHandCursor);
    // Reached by a click, never by the Tab key.
    memo->setFocusPolicy(Qt::ClickFocus);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    connect(memo, &QPlainTextEdit::textChanged, this,
            &InsertionPage::memInsertionDescriptionChange);

    band->lower();
}

void InsertionPage::refresh()
{
    const QSignalBlocker blocker(this);
    lblInsertionFileName->setText(data.provenance.fileName);
    lblInsertionFileName->adjustSize();
    lblInsertionChanged->setText(data.provenance.changed);
    lblInsertionChanged->adjustSize();
    if (memInsertionDescription->toPlainText() != data.provenance.description)
        memInsertionDescription->setPlainText(data.provenance.description);
    memInsertionDescriptionChange();
}

int InsertionPage::lineCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return int(text.count(u'\n')) + (text.endsWith(u'\n') ? 0 : 1);
}

void InsertionPage::memInsertionDescriptionChange()
{
    const bool scroll = lineCount(memInsertionDescription->toPlainText()) > VisibleLines;
    memInsertionDescription->setVerticalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
}

bool InsertionPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memInsertionDescription->viewport() &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit descriptionClicked();
    return PageWidget::eventFilter(watched, event);
}

} // namespace kliro
