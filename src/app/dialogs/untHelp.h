// The program's help: HTML pages of our own shipped with the program, shown by the system's
// web viewer, or in a window of the program where the system has none.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace kliro {

class Prompts;
class SystemAccess;

// The help's contents page for the program in `programDir`: help/index.html beside it (the
// build folder, Windows), else ../share/kliro-configurator/help/index.html (installed on Linux).
// When neither is there, the place beside the program.
QString HelpFilePath(const QString &programDir);

// The help's contents page of this program.
QString HelpFilePath();

// The help's pages in a window of the program: links between the pages followed there, links
// to the web handed to the system. Ctrl+F goes to the search field; Enter or F3 finds the next
// place, Shift+F3 the one before, round the page's end.
class TfrmHelp : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget *mainWindow);

    // Shows the page at `path` (at its `section`, an anchor, when one is given) and brings
    // the window up.
    void showPage(const QString &path, const QString &section = {});

    QTextBrowser *txtHelp;
    QLineEdit *edtFind;
    QLabel *lblFound; // "Не найдено" when the text is nowhere on the page
    QPushButton *btnBack;
    QPushButton *btnContents;
    QPushButton *btnClose;

    // The next place of the search field's text after the cursor (before it, backwards), the
    // search going round the page's end; false when the page has none.
    bool findText(bool backwards = false);

private:
    QUrl contents;
};

// Where the help went.
enum class HelpShown
{
    Missing,     // the help is not there: said so
    InViewer,    // the system's viewer has it
    InOwnWindow, // the system has no viewer: `window` shows it
};

// Whether the system has a viewer set up for HTML pages. On Linux, xdg-open (through which Qt
// opens a page) starts and then fails unseen where no browser is set: $BROWSER, the Debian
// alternative x-www-browser or a desktop default for text/html says there is one. Elsewhere
// the system says so itself when asked to open the page.
bool SystemHasHtmlViewer();

// Opens the help's contents, or its `section` (an anchor such as "connect"): in the viewer of
// `system`, or, where it has none, in `window`.
HelpShown OpenHelp(TfrmHelp &window, Prompts &prompts, const SystemAccess &system,
                   const QString &section = {});

} // namespace kliro
