// The main window's controls at their full-size places, the status line under the pages, and
// the window fitted to its screen with the command row kept at its foot.
#include "commandBar.h"
#include "fingerprint.h"
#include "jobChecks.h"
#include "journalSession.h"
#include "mainWindowLayout.h"
#include "pageTabs.h"
#include "panelRecognition.h"
#include "shapes.h"
#include "style.h"
#include "transferCommands.h"
#include "untLink.h"
#include "untMain.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTime>
#include <QWindow>
#include <algorithm>

namespace kliro {

using namespace Qt::StringLiterals;
using namespace mainWindow;

namespace {

QLabel *messageLabel(const char *name, const QString &text, int top, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1StringView(name));
    label->setGeometry(0, top, 792, 32);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(PixelFont(24, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colors::blue);
    label->setPalette(palette);
    return label;
}

QString FingerprintHint()
{
    return QStringLiteral(u"Отпечаток настроек прибора: короткий код того, что записывает "
                          u"«Записать все». Одинаковый отпечаток — одинаковые настройки.");
}

} // namespace

void TfrmMain::createControls()
{
    // Everything above the command row lies on one canvas of its full size; on a small screen
    // it scrolls under a command row that stays.
    pageArea = new QScrollArea(this);
    pageArea->setObjectName(u"pageArea"_s);
    pageArea->setFrameShape(QFrame::NoFrame);
    pageArea->setFocusPolicy(Qt::NoFocus);
    pageArea->setGeometry(0, 0, DesignSize.width(), CommandRowTop);
    auto *canvas = new QWidget;
    canvas->setObjectName(u"pageCanvas"_s);
    canvas->setFixedSize(DesignSize.width(), CommandRowTop);
    pageArea->setWidget(canvas);

    lblConnectMsg = messageLabel(
        "lblConnectMsg", QStringLiteral(u"НЕОБХОДИМО ПОДКЛЮЧИТЬСЯ К COM-ПОРТУ"), 80, canvas);
    lblFirstMessage1 = messageLabel(
        "lblFirstMessage1", QStringLiteral(u"НЕОБХОДИМО СЧИТАТЬ НАСТРОЙКИ С ПРИБОРА"), 40, canvas);
    lblFirstMessage1->hide();
    lblFirstMessage2 = messageLabel(
        "lblFirstMessage2", QStringLiteral(u"ИЛИ ЗАГРУЗИТЬ ИХ ИЗ ВНЕШНЕГО ФАЙЛА"), 80, canvas);
    lblFirstMessage2->hide();

    imgLogo = new QLabel(canvas);
    imgLogo->setObjectName(u"imgLogo"_s);
    imgLogo->setGeometry(0, 120, 792, 401);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->hide(); // its picture is decoded when the port opens: see portOpened

    bvlBottomLine = new Bevel(Bevel::Shape::BottomLine, QRect(5, 512, 781, 17), canvas);
    bvlBottomLine->setObjectName(u"bvlBottomLine"_s);

    PageControl = new PageTabs(data, canvas);
    PageControl->setGeometry(5, 2, 782, 530);
    PageControl->hide();

    commands = new CommandBar(this);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setGeometry(StatusLeft, 533, StatusWidth, 14);
    SetTextColour(lblStatus, Colors::navy);
    lblFingerprint = new QLabel(this);
    lblFingerprint->setObjectName(u"lblFingerprint"_s);
    lblFingerprint->setTextFormat(Qt::PlainText);
    lblFingerprint->setGeometry(StatusLeft, 547, StatusWidth, 14);
    lblFingerprint->setToolTip(FingerprintHint());
    SetTextColour(lblFingerprint, Colors::navy);

    // The tools show only with the pages, when there are settings to compare or print.
    PageControl->setTools(commands->toolRow());
}

void TfrmMain::showStatus(const QString &done, const QString &detail)
{
    showStatusLine(QStringLiteral(u"%1 в %2")
                       .arg(done, QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))),
                   detail);
}

void TfrmMain::showStatusLine(const QString &line, const QString &detail)
{
    statusText = line;
    showStatusText();
    // The hint may hold text from outside (a file's name, a site from the shared journal): shown
    // as it is, never read as markup.
    const QString whole =
        QStringLiteral(u"%1 в %2")
            .arg(detail, QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    lblStatus->setToolTip(
        QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(whole.toHtmlEscaped()));
    // A screen reader reads the description as it is: the words, not their markup.
    lblStatus->setAccessibleDescription(whole);
}

void TfrmMain::showPanelLine()
{
    const PanelMirror &mirror = link->mirror();
    const QString fingerprint = mirror.isKnown() ? ImageFingerprint(mirror.bytes()) : QString();
    const std::optional<RegisterPanel> panel = recognition ? recognition->panel() : std::nullopt;
    qsizetype open = 0;
    QString error;
    if (panel && journal->journal().isOpen())
        if (const auto jobs = JobChecks(journal->journal()).jobs(&error, panel->id))
            open = std::count_if(jobs->cbegin(), jobs->cend(),
                                 [](const JobChecksState &job) { return JobIsOpen(job.state); });
    // Whole where the row has room; else the count with the fingerprint alone, else the count
    // alone (the hint and a screen reader have the whole).
    panelLines.clear();
    const QString known =
        fingerprint.isEmpty() ? QString() : QStringLiteral(u"В приборе: ") + fingerprint;
    if (open == 0) {
        panelLines << known;
    } else {
        const QString count = QStringLiteral(u"Открытых проверок по прибору: %1").arg(open);
        if (!fingerprint.isEmpty())
            panelLines << known + QStringLiteral(u"   ") + count
                       << fingerprint + QStringLiteral(u"   ") + count;
        panelLines << count;
    }
    showPanelLineText();
    lblFingerprint->setAccessibleName(panelLines.first());
    QString hint = FingerprintHint();
    if (open > 0)
        hint += QStringLiteral(u"\nОткрытых проверок по прибору: %1 — записи, после которых "
                               u"внесены не все результаты проверок (окно «Журнал…»).")
                    .arg(open);
    lblFingerprint->setToolTip(hint);
}

void TfrmMain::showPanelLineText()
{
    const QFontMetrics metrics = lblFingerprint->fontMetrics();
    const int room = lblFingerprint->width();
    for (const QString &line : std::as_const(panelLines))
        if (metrics.horizontalAdvance(line) <= room)
            return lblFingerprint->setText(line);
    lblFingerprint->setText(
        metrics.elidedText(panelLines.value(panelLines.size() - 1), Qt::ElideRight, room));
}

void TfrmMain::showCellNote(const QString &note)
{
    if (note.isEmpty())
        return showStatusText();
    lblStatus->setText(
        lblStatus->fontMetrics().elidedText(note, Qt::ElideRight, lblStatus->width()));
}

void TfrmMain::showStatusText()
{
    // On a narrow window the line is shortened; its hint holds the whole of it. Of the line
    // that names the panel on the line ("Прибор: «…», … — изменён после записи …") the verdict
    // after the dash is what matters: the names before it give way first.
    const QFontMetrics metrics = lblStatus->fontMetrics();
    const int room = lblStatus->width();
    shownStatus = statusText;
    if (metrics.horizontalAdvance(statusText) > room) {
        const qsizetype dash = statusText.startsWith(QStringLiteral(u"Прибор: «"))
                                   ? statusText.indexOf(QStringLiteral(u" — "))
                                   : -1;
        const QString verdict = dash > 0 ? statusText.mid(dash) : QString();
        const int headRoom = room - metrics.horizontalAdvance(verdict);
        if (dash < 0)
            shownStatus = metrics.elidedText(statusText, Qt::ElideRight, room);
        else if (headRoom >= metrics.horizontalAdvance(QStringLiteral(u"Прибор: …")))
            shownStatus =
                metrics.elidedText(statusText.left(dash), Qt::ElideRight, headRoom) + verdict;
        else // the verdict alone, as much of it as there is room for
            shownStatus = metrics.elidedText(u'…' + verdict, Qt::ElideRight, room);
    }
    lblStatus->setText(shownStatus);
}

void TfrmMain::fitToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // The window manager's frame is known once the window is shown; before that a title bar
    // and thin borders are allowed for.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        const int border = 4;
        const int titleBar =
            std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight), fontMetrics().height() + 10);
        frame = QMargins(border, titleBar + border, border, border);
    }
    usedFrame = frame;
    const QRect free = screen->availableGeometry();
    const QSize room = free.size().shrunkBy(frame);
    // A page area that scrolls one way gives up the scroll bar's breadth the other way: the
    // window takes it back where the screen has room.
    QSize wanted = DesignSize;
    const int bar = pageArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pageArea);
    if (room.height() < wanted.height())
        wanted.rwidth() += bar;
    if (room.width() < wanted.width())
        wanted.rheight() += bar;
    setMaximumSize(wanted);
    const QSize fitted = wanted.boundedTo(room).expandedTo(minimumSize());
    // Placed by its client area: before the window manager has framed the window, a place
    // given for the frame would put the frame's title bar above the screen.
    const QRect inside = free.marginsRemoved(frame);
    const QPoint at(std::clamp(geometry().x(), inside.left(),
                               std::max(inside.left(), inside.right() + 1 - fitted.width())),
                    std::clamp(geometry().y(), inside.top(),
                               std::max(inside.top(), inside.bottom() + 1 - fitted.height())));
    setGeometry(QRect(at, fitted));
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        fitToScreen();
}

void TfrmMain::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager has framed the window: fitted again with the frame it really has.
    if (isVisible() && windowHandle() && !windowHandle()->frameMargins().isNull() &&
        windowHandle()->frameMargins() != usedFrame)
        fitToScreen();
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCommandRow();
}

void TfrmMain::placeCommandRow()
{
    const int pageHeight = height() - (DesignSize.height() - CommandRowTop);
    pageArea->resize(width(), pageHeight);
    QLabel *panelState = transfers ? transfers->panelStateLabel() : nullptr;
    const QPoint shift(width() - DesignSize.width(), height() - DesignSize.height());
    int rightCommandsLeft = DesignSize.width();
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child == pageArea || child == panelState || child->isWindow())
            continue;
        // Each control's place in the full-size layout, noted when it is first moved.
        if (!child->property(DesignPlace).isValid())
            child->setProperty(DesignPlace, child->pos());
        const QPoint design = child->property(DesignPlace).toPoint();
        if (child == lblStatus || child == lblFingerprint)
            continue;
        const bool right = design.x() >= RightCommandsLeft;
        child->move(design + QPoint(right ? shift.x() : 0, shift.y()));
        if (right && !child->isHidden())
            rightCommandsLeft = std::min(rightCommandsLeft, child->x());
    }
    const int lineWidth = std::clamp(rightCommandsLeft - 5 - StatusLeft, 0, StatusWidest);
    for (QLabel *line : {lblStatus, lblFingerprint}) {
        line->move(StatusLeft, line->property(DesignPlace).toPoint().y() + shift.y());
        line->resize(lineWidth, line->height());
    }
    // The warning of a half-written panel, while shown, takes the place of the status lines
    // between the command row's two parts: the pages keep all their room.
    const bool band = panelState && !panelState->isHidden();
    lblStatus->setVisible(!band);
    lblFingerprint->setVisible(!band);
    if (band) {
        const QRect place(lblStatus->pos(),
                          QPoint(StatusLeft + lineWidth - 1, lblFingerprint->geometry().bottom()));
        panelState->setGeometry(place);
        FitWrappedText(*panelState);
        panelState->raise();
    }
    if (lblStatus->text() == shownStatus) // not a text put there some other way
        showStatusText();
    showPanelLineText();
}

void FitWrappedText(QLabel &label)
{
    // The largest bold font, up to the window's own, at which the text wrapped fits the label.
    QFont font = StandardFont();
    font.setBold(true);
    const QRect room = label.contentsRect();
    const int flags = Qt::TextWordWrap | int(label.alignment());
    for (int pixels = QFontInfo(font).pixelSize(); pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        const QRect needed = QFontMetrics(font).boundingRect(room, flags, label.text());
        if (needed.width() <= room.width() && needed.height() <= room.height())
            break;
    }
    label.setFont(font);
}

} // namespace kliro
