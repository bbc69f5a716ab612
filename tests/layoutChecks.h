// What matters in a fixed pixel layout, checked the same way on every page and window: no
// text cut off, nothing outside the window, no two controls on top of each other.
#pragma once

#include "shapes.h"

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>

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

} // namespace kliro::test
