/*
 * Finds the help's pages on disk and shows them in the system's viewer or, failing that, in a
 * window with its own search and history. OpenHelp leads: it takes the path from HelpFilePath,
 * stops with an error when no file is there, and calls showPage only after the viewer has declined
 * the address. showPage also sets `contents`, the page that the contents button returns to, so it
 * has to run before that button is of use. SystemHasHtmlViewer is a separate question that
 * OpenHelp does not ask.
 */
#include "untHelp.h"

#include "systemAccess.h"
#include "untError.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace kliro {

QString HelpFilePath(const QString &programDir)
{
    const QDir dir(programDir);
    const QString beside = dir.filePath(QStringLiteral("help/index.html"));
    // The ".." is resolved in the text of the path: from "/usr/bin" this gives
    // "/usr/share/kliro-configurator/help/index.html".
    const QString installed = QDir::cleanPath(
        dir.filePath(QStringLiteral("../share/kliro-configurator/help/index.html")));
    // The copy beside the program wins when both exist. When neither does, its path is still
    // returned, so callers must check the file, and an error names that place.
    return !QFileInfo(beside).isFile() && QFileInfo(installed).isFile() ? installed : beside;
}

QString HelpFilePath()
{
    return HelpFilePath(QCoreApplication::applicationDirPath());
}

TfrmHelp::TfrmHelp(QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral(u"Справка — %1").arg(ApplicationTitle()));
    // A window of its own beside the main window, which stays usable; above it, since the
    // main window stays on top of the others.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setModal(false);
    resize(760, 560);

    txtHelp = new QTextBrowser(this);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    // Links to the web go to the system; the help's own pages open here.
    txtHelp->setOpenExternalLinks(true);
    btnBack = new QPushButton(QStringLiteral(u"Назад"), this);
    btnBack->setToolTip(QStringLiteral(u"Предыдущая страница справки (Alt+Влево)"));
    btnContents = new QPushButton(QStringLiteral(u"Содержание"), this);
    btnContents->setToolTip(QStringLiteral(u"Первая страница справки"));
    btnClose = new QPushButton(QStringLiteral(u"Закрыть"), this);
    btnClose->setToolTip(QStringLiteral(u"Закрыть справку (Esc)"));
    // In a dialog, Enter in the search field would otherwise also press an auto-default button, on
    // top of the search that returnPressed starts.
    for (QPushButton *button : {btnBack, btnContents, btnClose})
        button->setAutoDefault(false);
    btnBack->setEnabled(false);
    auto *lblFind = new QLabel(QStringLiteral(u"Найти:"), this);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setToolTip(QStringLiteral(u"Текст для поиска на странице справки (Ctrl+F); Enter "
                                       u"или F3 — следующее место, Shift+F3 — предыдущее"));
    edtFind->setClearButtonEnabled(true);
    lblFind->setBuddy(edtFind);
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));

    auto *find = new QHBoxLayout;
    find->addWidget(lblFind);
    find->addWidget(edtFind, 1);
    find->addWidget(lblFound);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnBack);
    buttons->addWidget(btnContents);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtHelp, 1);
    layout->addLayout(find);
    layout->addLayout(buttons);

    const auto addKey = [this](const QKeySequence &key, const std::function<void()> &then) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, then);
        // A shortcut works only once its action belongs to a widget, here the window itself.
        addAction(action);
    };
    addKey(QKeySequence::Find, [this] {
        edtFind->setFocus(Qt::ShortcutFocusReason);
        edtFind->selectAll();
    });
    addKey(QKeySequence::FindNext, [this] { findText(); });
    addKey(QKeySequence::FindPrevious, [this] { findText(true); });
    connect(edtFind, &QLineEdit::returnPressed, this, [this] { findText(); });
    // "Не найдено" speaks of the text last searched for, so any edit of the field clears it.
    connect(edtFind, &QLineEdit::textChanged, lblFound, &QLabel::clear);

    connect(txtHelp, &QTextBrowser::backwardAvailable, btnBack, &QPushButton::setEnabled);
    connect(btnBack, &QPushButton::clicked, txtHelp, &QTextBrowser::backward);
    // `contents` is read at the click, not here, so the button follows the latest showPage.
    connect(btnContents, &QPushButton::clicked, this, [this] { txtHelp->setSource(contents); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Searches on from the current selection, so repeated calls step through the matches. With a
// single match, the second call finds nothing ahead, starts again from the other end and selects
// the same place, still returning true.
bool TfrmHelp::findText(bool backwards)
{
    const QString text = edtFind->text();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // Kept before the search moves anything; it carries the selection as well as the position.
    const QTextCursor before = txtHelp->textCursor();
    bool found = txtHelp->find(text, flags);
    if (!found) {
        // Round the end: from the other end of the page, once; where the page has no such
        // text, what was found before stays selected.
        QTextCursor cursor = before;
        cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        txtHelp->setTextCursor(cursor);
        found = txtHelp->find(text, flags);
        if (!found)
            txtHelp->setTextCursor(before);
    }
    lblFound->setText(found ? QString() : QStringLiteral(u"Не найдено"));
    return found;
}

void TfrmHelp::showPage(const QString &path, const QString &section)
{
    contents = QUrl::fromLocalFile(path);
    txtHelp->setSource(contents);
    // Done after the new source is set, so that "Назад" cannot lead to pages from an earlier
    // opening of the window.
    txtHelp->clearHistory();
    if (!section.isEmpty())
        txtHelp->scrollToAnchor(section);
    // The window may already be open behind others, where show() alone changes nothing; raising
    // and activating bring it forward.
    show();
    raise();
    activateWindow();
    txtHelp->setFocus();
}

bool SystemHasHtmlViewer()
{
#if defined(Q_OS_LINUX)
    // Either sign settles the question without starting a process.
    if (!qEnvironmentVariableIsEmpty("BROWSER") ||
        !QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty())
        return true;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    // A fixed program with fixed arguments; its answer is only looked at, never run.
    QProcess query;
    query.start(xdgMime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // Blocks the caller for up to three seconds; a program that fails to start ends here too. The
    // second wait lets the killed process end before `query` is destroyed.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // Success with blank output means that no program is registered for HTML, hence the trimming
    // of a lone newline.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
#else
    return true;
#endif
}

HelpShown OpenHelp(TfrmHelp &window, Prompts &prompts, const SystemAccess &system,
                   const QString &section)
{
    const QString path = HelpFilePath();
    if (!QFileInfo(path).isFile()) {
        prompts.showError(
            QStringLiteral(u"Файл справки не найден: %1").arg(QDir::toNativeSeparators(path)));
        return HelpShown::Missing;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // The section goes into the address for the viewer only; `path` stays bare, and showPage takes
    // the section separately.
    if (!section.isEmpty())
        url.setFragment(section);
    if (system.openInViewer(url))
        return HelpShown::InViewer;
    // No viewer is set up on this system: the same pages in a window of the program.
    window.showPage(path, section);
    return HelpShown::InOwnWindow;
}

} // namespace kliro
