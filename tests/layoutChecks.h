// What matters in a fixed pixel layout, checked the same way on every page and window: no
// text cut off, nothing outside the window, no two controls on top of each other.
#pragma once

#include "cellMark.h"
#include "shapes.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

namespace kliro::test {

// The controls a technician reads or clicks: shown labels with text, lists and buttons.
// Bands and bevels are backgrounds and lie under the controls on purpose.
inline QList<QWidget *> visibleControls(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(window) || qobject_cast<Band *>(child) ||
            qobject_cast<Bevel *>(child))
            continue;
        if (auto *label = qobject_cast<QLabel *>(child)) {
            if (!label->text().isEmpty())
                controls << label;
        } else if (qobject_cast<QComboBox *>(child) || child->inherits("QAbstractButton")) {
            controls << child;
        }
    }
    return controls;
}

inline QRect placeIn(QWidget *window, QWidget *control)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// One line per fault found; an empty list when the layout holds.
inline QStringList layoutFaults(QWidget *window)
{
    QStringList faults;
    const QList<QWidget *> controls = visibleControls(window);
    for (QWidget *control : controls) {
        const QRect place = placeIn(window, control);
        const QString name = control->objectName().isEmpty()
                                 ? QString::fromLatin1(control->metaObject()->className())
                                 : control->objectName();
        QString text;
        if (auto *label = qobject_cast<QLabel *>(control)) {
            text = label->text();
            const bool wraps = label->wordWrap();
            if (!wraps && label->fontMetrics().horizontalAdvance(text) > label->width())
                faults << QStringLiteral("cut off: \"%1\"").arg(text);
        }
        if (!window->rect().contains(place))
            faults << QStringLiteral("outside the window: %1 \"%2\"").arg(name, text);
    }
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            if (placeIn(window, controls[i]).intersects(placeIn(window, controls[j])) &&
                !controls[i]->isAncestorOf(controls[j]) && !controls[j]->isAncestorOf(controls[i]))
                faults << QStringLiteral("overlap: \"%1\" and \"%2\"")
                              .arg(controls[i]->property("text").toString(),
                                   controls[j]->property("text").toString());
    return faults;
}

// The text of `cell` as the technician reads it, unmarked and without the focus, against the
// same cell marked as differing from the panel and holding the focus: every pixel of the text's
// ink keeps its dark, colourless look, and nothing dark (the focus frame, the mark's corner)
// comes within a pixel of the text. An empty text when the marks hide nothing. The cell is left
// unmarked; the focus stays on it. Its window must be the active one.
inline QString markedTextFault(QLabel *cell)
{
    QWidget *host = cell->parentWidget();
    const int around = 10;
    const QRect area = cell->geometry().adjusted(-around, -around, around, around);
    const QRect text(QPoint(around, around), cell->size());
    SetCellMark(cell, false);
    cell->clearFocus();
    const QImage before = host->grab(area).toImage();
    // The cell's own text, apart from its neighbours (a bracket may come close).
    const QImage own = cell->grab().toImage();
    SetCellMark(cell, true);
    cell->setFocus(Qt::TabFocusReason);
    if (!cell->hasFocus())
        return QStringLiteral("\"%1\" takes no focus").arg(cell->text());
    const QImage after = host->grab(area).toImage();
    SetCellMark(cell, false);

    const auto lightness = [](QRgb pixel) { return qGray(pixel); };
    const auto colourless = [](QRgb pixel) {
        return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
                   std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <
               60;
    };
    const qreal ratio = before.devicePixelRatio();
    const QRect pixels(text.topLeft() * ratio, text.size() * ratio);
    QRect ink;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            if (lightness(own.pixel(x, y)) < 110)
                ink |= QRect(pixels.left() + x, pixels.top() + y, 1, 1);
    if (ink.isEmpty())
        return {};
    const QRect clear = ink.adjusted(-1, -1, 1, 1) & before.rect();
    for (int y = clear.top(); y <= clear.bottom(); ++y)
        for (int x = clear.left(); x <= clear.right(); ++x) {
            const QRgb was = before.pixel(x, y);
            const QRgb is = after.pixel(x, y);
            const bool inkHidden = lightness(was) < 110 && (lightness(is) > 150 || !colourless(is));
            const bool drawnOver = lightness(was) > 170 && lightness(is) < 150;
            if (inkHidden || drawnOver)
                return QStringLiteral("\"%1\": %2 at %3,%4 of its text")
                    .arg(cell->text(), inkHidden ? u"ink hidden"_qs : u"drawn over"_qs)
                    .arg(x - pixels.left())
                    .arg(y - pixels.top());
        }
    return {};
}

// What hides a part of the tab row: a tab beyond the end of the bar or under the tools, a
// caption (with the mark " *" of a page that differs) wider than the room its tab gives it, a
// tool narrower than its caption or past the row's end. One line per fault.
inline QStringList tabRowFaults(QTabWidget *tabs)
{
    QStringList faults;
    const QTabBar *bar = tabs->tabBar();
    const QWidget *tools = tabs->cornerWidget(Qt::TopRightCorner);
    const int toolsLeft = tools && tools->isVisible() ? tools->x() : tabs->width();
    const int room = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab(bar->mapTo(tabs, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
        const QString caption = bar->tabText(i);
        if (tab.right() >= toolsLeft || tab.right() > bar->geometry().right())
            faults << QStringLiteral("tab hidden: \"%1\" ends at %2, the tools start at %3")
                          .arg(caption)
                          .arg(tab.right())
                          .arg(toolsLeft);
        if (bar->fontMetrics().horizontalAdvance(caption + QStringLiteral(" *")) >
            tab.width() - room)
            faults << QStringLiteral("caption cut: \"%1\"").arg(caption);
    }
    if (!tools)
        return faults;
    if (tools->isVisible() && tools->geometry().right() >= tabs->width())
        faults << QStringLiteral("tools past the end of the row");
    for (const QAbstractButton *tool : tools->findChildren<QAbstractButton *>())
        if (tool->isVisible() && tool->width() < tool->sizeHint().width())
            faults << QStringLiteral("tool cut: \"%1\"").arg(tool->text());
    return faults;
}

// The tools of the tab row out of the technician's reach: neither in view nor folded into the
// tools' menu button "Ещё" in view. One name per tool.
inline QStringList toolsOutOfReach(const QWidget *window, const QStringList &names)
{
    const auto *menu = window->findChild<QWidget *>(QStringLiteral("btnTools"));
    const bool folded = menu && menu->isVisible();
    QStringList out;
    for (const QString &name : names) {
        const auto *tool = window->findChild<QWidget *>(name);
        if (!tool || !(tool->isVisible() || folded))
            out << name;
    }
    return out;
}

} // namespace kliro::test
