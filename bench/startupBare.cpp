// The yardstick of the start-up benchmark: a bare Qt Widgets program with the configurator's
// widgets, no more. It reads the configurator's widget census (the report KLIRO_QUIT_WHEN_SHOWN
// wrote), makes as many widgets of each Qt class in a window with a tab per page of the
// catalogue, shows it, shows a dialog over it, and quits the same way the configurator does
// once both are drawn.
//   kliro-bench-startup-bare CENSUS
// Classes that only Qt makes inside its own widgets (a combo box's pop-up, a tab widget's tab
// bar) come along with the widgets that own them; the benchmark compares the two censuses.
#include "pageCatalog.h"
#include "quitWhenShown.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <array>
#include <cstdio>
#include <functional>

using kliro::WidgetCount;

namespace {

constexpr int TabCount = kliro::PageCount;

struct Kind
{
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
};

// Widgets that make widgets of their own come first, so that the plain kinds are topped up
// only by what is still missing after them.
const QList<Kind> &Kinds()
{
    static const QList<Kind> kinds = {
        {"QFileDialog",
         [](QWidget *parent) {
             auto *dialog = new QFileDialog(parent);
             dialog->setOption(QFileDialog::DontUseNativeDialog);
             return dialog;
         }},
        {"QTabWidget", [](QWidget *parent) { return new QTabWidget(parent); }},
        {"QTextBrowser", [](QWidget *parent) { return new QTextBrowser(parent); }},
        {"QTextEdit", [](QWidget *parent) { return new QTextEdit(parent); }},
        {"QPlainTextEdit", [](QWidget *parent) { return new QPlainTextEdit(parent); }},
        {"QTreeWidget", [](QWidget *parent) { return new QTreeWidget(parent); }},
        {"QTreeView", [](QWidget *parent) { return new QTreeView(parent); }},
        {"QListWidget",
         [](QWidget *parent) {
             auto *list = new QListWidget(parent);
             list->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
             return list;
         }},
        {"QListView", [](QWidget *parent) { return new QListView(parent); }},
        {"QScrollArea", [](QWidget *parent) { return new QScrollArea(parent); }},
        {"QSpinBox", [](QWidget *parent) { return new QSpinBox(parent); }},
        {"QDoubleSpinBox", [](QWidget *parent) { return new QDoubleSpinBox(parent); }},
        {"QDialogButtonBox",
         [](QWidget *parent) {
             return new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
         }},
        {"QComboBox",
         [](QWidget *parent) {
             auto *box = new QComboBox(parent);
             box->addItems(
                 {QStringLiteral(u"Выкл."), QStringLiteral(u"Вкл."), QStringLiteral(u"Инверсный")});
             return box;
         }},
        {"QGroupBox", [](QWidget *parent) { return new QGroupBox(QStringLiteral("G"), parent); }},
        {"QProgressBar", [](QWidget *parent) { return new QProgressBar(parent); }},
        {"QPushButton",
         [](QWidget *parent) { return new QPushButton(QStringLiteral(u"Кнопка"), parent); }},
        {"QToolButton", [](QWidget *parent) { return new QToolButton(parent); }},
        {"QMenu", [](QWidget *parent) { return new QMenu(parent); }},
        {"QCheckBox",
         [](QWidget *parent) { return new QCheckBox(QStringLiteral(u"Флажок"), parent); }},
        {"QRadioButton",
         [](QWidget *parent) { return new QRadioButton(QStringLiteral(u"Выбор"), parent); }},
        {"QLineEdit",
         [](QWidget *parent) { return new QLineEdit(QStringLiteral(u"Строка"), parent); }},
        {"QLabel", [](QWidget *parent) { return new QLabel(QStringLiteral(u"Надпись"), parent); }},
        {"QTabBar", [](QWidget *parent) { return new QTabBar(parent); }},
        {"QStackedWidget", [](QWidget *parent) { return new QStackedWidget(parent); }},
        {"QScrollBar", [](QWidget *parent) { return new QScrollBar(parent); }},
        {"QFrame",
         [](QWidget *parent) {
             auto *frame = new QFrame(parent);
             frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
             return frame;
         }},
        {"QDialog", [](QWidget *parent) { return new QDialog(parent); }},
        {"QWidget", [](QWidget *parent) { return new QWidget(parent); }},
    };
    return kinds;
}

QMap<QString, WidgetCount> ReadCensus(const QString &path)
{
    QMap<QString, WidgetCount> census;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return census;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4 && fields[0] == "widget")
            census[QString::fromLatin1(fields[1])] = {fields[2].toInt(), fields[3].toInt()};
    }
    return census;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kliro-bench-startup-bare CENSUS\n");
        return 2;
    }
    const QMap<QString, WidgetCount> wanted = ReadCensus(QString::fromLocal8Bit(argv[1]));
    if (wanted.isEmpty()) {
        std::fprintf(stderr, "no widget census in %s\n", argv[1]);
        return 2;
    }

    // The main window and its tabs count against the configurator's main window and tabs.
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(791, 562);
    auto *tabs = new QTabWidget(&window);
    tabs->setGeometry(5, 2, 782, 530);
    std::array<QWidget *, TabCount> pages{};
    for (int i = 0; i < TabCount; ++i) {
        pages[size_t(i)] = new QWidget;
        tabs->addTab(pages[size_t(i)], QStringLiteral(u"Страница %1").arg(i + 1));
    }
    // The shown dialog counts against the configurator's port dialog.
    auto *dialog = new QDialog(&window);
    dialog->resize(210, 112);

    // Widgets the configurator shows go on the shown tab; the others are spread over the
    // hidden ones, as the configurator keeps most of its widgets in windows not yet shown.
    int placed = 0;
    for (const Kind &kind : Kinds()) {
        const WidgetCount want = wanted.value(QString::fromLatin1(kind.name));
        const int have = kliro::WidgetCensus().value(QString::fromLatin1(kind.name)).total;
        for (int i = 0; i < want.total - have; ++i, ++placed) {
            const bool shown = i < want.visible;
            QWidget *page = shown ? pages[0] : pages[size_t(1 + placed % (TabCount - 1))];
            if (qstrcmp(kind.name, "QDialog") == 0 || qstrcmp(kind.name, "QFileDialog") == 0)
                page = &window;
            QWidget *widget = kind.make(page);
            // A combo box makes its pop-up list when its view is first asked for: as many of
            // them as the configurator has.
            if (auto *box = qobject_cast<QComboBox *>(widget);
                box && i < wanted.value(QStringLiteral("QComboBoxPrivateContainer")).total)
                box->view();
            if (!widget->isWindow())
                widget->setGeometry((placed % 10) * 77, 4 + (placed / 10 % 22) * 22, 75, 20);
        }
    }

    window.show();
    dialog->show();
    kliro::QuitWhenShown({&window, dialog});
    return app.exec();
}
