#include "untHelp.h"

#include "untError.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kliro {

QString HelpFilePath(const QString &programDir)
{
    const QDir dir(programDir);
    const QString beside = dir.filePath(QStringLiteral("help/index.html"));
    const QString installed = QDir::cleanPath(
        dir.filePath(QStringLiteral("../share/kliro-configurator/help/index.html")));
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
    for (QPushButton *button : {btnBack, btnContents, btnClose})
        button->setAutoDefault(false);
    btnBack->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnBack);
    buttons->addWidget(btnContents);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtHelp, 1);
    layout->addLayout(buttons);

    connect(txtHelp, &QTextBrowser::backwardAvailable, btnBack, &QPushButton::setEnabled);
    connect(btnBack, &QPushButton::clicked, txtHelp, &QTextBrowser::backward);
    connect(btnContents, &QPushButton::clicked, this, [this] { txtHelp->setSource(contents); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmHelp::showPage(const QString &path)
{
    contents = QUrl::fromLocalFile(path);
    txtHelp->setSource(contents);
    txtHelp->clearHistory();
    show();
    raise();
    activateWindow();
    txtHelp->setFocus();
}

bool SystemHasHtmlViewer()
{
#if defined(Q_OS_LINUX)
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
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
#else
    return true;
#endif
}

HelpShown OpenHelp(TfrmHelp &window, Prompts &prompts,
                   const std::function<bool(const QUrl &)> &openUrl)
{
    const QString path = HelpFilePath();
    if (!QFileInfo(path).isFile()) {
        prompts.showError(
            QStringLiteral(u"Файл справки не найден: %1").arg(QDir::toNativeSeparators(path)));
        return HelpShown::Missing;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (openUrl ? openUrl(url) : SystemHasHtmlViewer() && QDesktopServices::openUrl(url))
        return HelpShown::InViewer;
    // No viewer is set up on this system: the same pages in a window of the program.
    window.showPage(path);
    return HelpShown::InOwnWindow;
}

} // namespace kliro
