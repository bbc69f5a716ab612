// The yardstick of the start-up benchmark: what any Qt Widgets program with a window like the
// configurator's costs, and nothing the configurator itself does. A main window with a tab per
// page, 32 rows on each (a label over a hidden drop-down list, as a page's cells are), and a
// dialog over it; it quits the same way the configurator does once both are drawn.
//   kliro-bench-startup-bare
// It must not copy the configurator's start-up (its windows made ahead, its file dialogs):
// a yardstick that did the same work would hide that work from the ratio.
#include "pageCatalog.h"
#include "quitWhenShown.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr int RowsPerTab = 32;
constexpr int RowHeight = 15;

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(791, 562);
    auto *tabs = new QTabWidget(&window);
    tabs->setGeometry(5, 2, 782, 530);
    for (int tab = 0; tab < kliro::PageCount; ++tab) {
        auto *page = new QWidget;
        for (int row = 0; row < RowsPerTab; ++row) {
            const QRect cell(10, 4 + row * RowHeight, 160, RowHeight - 1);
            auto *list = new QComboBox(page);
            list->addItems(
                {QStringLiteral(u"Выкл."), QStringLiteral(u"Вкл."), QStringLiteral(u"Инверсный")});
            list->setGeometry(cell);
            list->hide();
            auto *label = new QLabel(QStringLiteral(u"Строка %1").arg(row + 1), page);
            label->setGeometry(cell);
        }
        tabs->addTab(page, QStringLiteral(u"Страница %1").arg(tab + 1));
    }

    auto *dialog = new QDialog(&window);
    dialog->resize(210, 112);
    auto *prompt = new QLabel(QStringLiteral(u"Порт:"), dialog);
    prompt->setGeometry(8, 8, 194, 16);
    auto *choice = new QComboBox(dialog);
    choice->setGeometry(8, 28, 194, 21);
    auto *ok = new QPushButton(QStringLiteral(u"ОК"), dialog);
    ok->setGeometry(8, 80, 90, 25);
    auto *quit = new QPushButton(QStringLiteral(u"Выход"), dialog);
    quit->setGeometry(112, 80, 90, 25);

    window.show();
    dialog->show();
    kliro::QuitWhenShown({&window, dialog});
    return app.exec();
}
