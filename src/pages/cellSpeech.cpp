/*
 * Answers a screen reader's questions about the program's widgets from dynamic properties kept on
 * the widgets themselves. The setters write those properties first and then call renewInterface(),
 * because the factory programInterfaces() picks an interface class by the property it finds. The
 * interfaces keep no copy of a cell's text: each question reads the widget again, and names and
 * values are put together by CellSpokenName() and SpokenValue(). A press goes the other way, from
 * doAction() to the opener's openCell(). Changes of name and description are announced only while
 * accessibility is active.
 */
#include "cellSpeech.h"

#include "cellMark.h"
#include "shapes.h"
#include "untTables.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QVariant>

namespace kliro {

namespace {

constexpr char ItemProperty[] = "kliroCellItem";
constexpr char ColumnProperty[] = "kliroCellColumn";
constexpr char RoleProperty[] = "kliroCellRole";
constexpr char OpenerProperty[] = "kliroCellOpener";
constexpr char SpokenWindowProperty[] = "kliroSpokenWindow";
// A cell that may show its text cut (a dialog cell) keeps the whole text in this property.
constexpr char WholeTextProperty[] = "wholeText";
constexpr char ListLabelProperty[] = "kliroListLabel";
constexpr char LabelProperty[] = "kliroCellLabel";

bool isCell(const QObject *object)
{
    // Tests that the property exists, not its value: CellRole::Choice is stored as 0 and would
    // fail a test for truth.
    return object && object->property(RoleProperty).isValid();
}

CellRole roleOf(const QObject *cell)
{
    // Ask only for a cell: a missing property converts to 0, which reads as CellRole::Choice.
    return CellRole(cell->property(RoleProperty).toInt());
}

QObject *openerOf(const QObject *cell)
{
    // The property holds a bare pointer, so the opener has to live as long as its cell can be
    // pressed.
    return cell->property(OpenerProperty).value<QObject *>();
}

// What the cell shows in full: a dialog cell may cut its text to its width.
QString wholeText(const QWidget *cell)
{
    // A whole text that is set but empty still wins over the label's own text.
    if (const QVariant whole = cell->property(WholeTextProperty); whole.isValid())
        return whole.toString();
    if (const auto *label = qobject_cast<const QLabel *>(cell))
        return label->text();
    return QString();
}

// A page's cell: a combo box, a button that opens a dialog, or a label to read. A screen
// reader's "press" opens the cell as Space does.
class CellAccessible : public QAccessibleWidget
{
public:
    explicit CellAccessible(QWidget *cell) : QAccessibleWidget(cell, roleFor(cell)) {}

    // Static, because the constructor needs the role before the base class exists. A stored number
    // outside the enum ends as static text, like ReadOnly.
    static QAccessible::Role roleFor(const QWidget *cell)
    {
        switch (roleOf(cell)) {
        case CellRole::Choice:
            return QAccessible::ComboBox;
        case CellRole::Dialog:
            return QAccessible::Button;
        case CellRole::ReadOnly:
            break;
        }
        return QAccessible::StaticText;
    }

    QString text(QAccessible::Text type) const override
    {
        switch (type) {
        case QAccessible::Name:
            return CellSpokenName(widget());
        case QAccessible::Value:
            return SpokenValue(wholeText(widget()));
        // Up to three parts joined by a space, for example "Подпись: Склад. Только для чтения."
        // followed by the tooltip; a part with nothing to say leaves no gap.
        case QAccessible::Description: {
            QStringList parts;
            const QString label = widget()->property(LabelProperty).toString();
            if (!label.isEmpty())
                parts << QStringLiteral(u"Подпись: %1.").arg(label);
            if (roleOf(widget()) == CellRole::ReadOnly)
                parts << QStringLiteral(u"Только для чтения.");
            if (const QString hint = widget()->toolTip(); !hint.isEmpty())
                parts << hint;
            return parts.join(u' ');
        }
        default:
            return QAccessibleWidget::text(type);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        switch (roleOf(widget())) {
        // Collapsed is constant here: while the list is open ChoiceCell hides this label, and the
        // list answers through ListAccessible instead.
        case CellRole::Choice:
            state.hasPopup = true;
            state.expandable = true;
            state.collapsed = true;
            break;
        case CellRole::Dialog:
            state.hasPopup = true;
            break;
        case CellRole::ReadOnly:
            state.readOnly = true;
            state.focusable = false;
            break;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        // A cell that cannot be changed now offers no action, so a screen reader does not announce
        // a press that would do nothing.
        if (roleOf(widget()) == CellRole::ReadOnly || !widget()->isEnabled())
            return {};
        return {pressAction()};
    }

    void doAction(const QString &actionName) override
    {
        // Enabled is asked again: the cell may have been disabled since the reader fetched the
        // action's name.
        if (actionName != pressAction() || !widget()->isEnabled())
            return;
        // Queued, so that the reader's call returns before a list or dialog opens. The method is
        // found by its name, so openCell() must stay invokable (a slot or Q_INVOKABLE) under
        // exactly this name.
        if (QObject *opener = openerOf(widget()))
            QMetaObject::invokeMethod(opener, "openCell", Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return {QStringLiteral("Space")};
        return {};
    }
};

// A cell's list, while it is open over its label: the same cell to a screen reader (Qt names
// a list by its current entry), with the list's entries below it.
class ListAccessible : public QAccessibleWidget
{
public:
    explicit ListAccessible(QComboBox *list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text type) const override
    {
        switch (type) {
        case QAccessible::Name:
            // The name comes from the hidden label, which carries the cell's properties; the list
            // has none of them. Without a label the name is empty.
            return CellSpokenName(label());
        case QAccessible::Value:
            return list()->currentText();
        case QAccessible::Description:
            return list()->toolTip();
        default:
            return QAccessibleWidget::text(type);
        }
    }

    int childCount() const override { return list()->isVisible() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        // Visibility is asked before view(), since view() makes Qt build the popup of a list that
        // was never opened.
        return index == 0 && list()->isVisible()
                   ? QAccessible::queryAccessibleInterface(list()->view())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

private:
    QComboBox *list() const { return static_cast<QComboBox *>(widget()); }
    QWidget *label() const
    {
        return qobject_cast<QWidget *>(widget()->property(ListLabelProperty).value<QObject *>());
    }
};

// Whether a screen reader should meet `child` at all: a hidden widget (a cell's closed list, a
// mark not shown) and the drawn decoration (bands, bevels, the marks' corners) say nothing.
bool spoken(const QWidget *child)
{
    // isHidden() rather than !isVisible(): the cells of a page that is itself not on screen still
    // count as its children. Windows parented to the page are left out because they are top-level,
    // and the marks' corners by their mouse transparency.
    return !child->isWindow() && !child->isHidden() && !qobject_cast<const Band *>(child) &&
           !qobject_cast<const Bevel *>(child) &&
           !child->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// A page or a window whose children are the ones a screen reader should meet.
class SpokenChildrenAccessible : public QAccessibleWidget
{
public:
    SpokenChildrenAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        // The list is gathered anew on each call, so an index holds only until some child is shown
        // or hidden; childCount() and indexOfChild() use the same list and agree with it.
        const QList<QWidget *> shown = children();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown[index]);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // An object that is no widget casts to null, which the list never contains, so the answer
        // is -1.
        return int(children().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> children() const
    {
        QList<QWidget *> shown;
        // Direct children only. When a choice cell opens, its label drops out of this list and its
        // drop-down comes in.
        for (QObject *object : widget()->children())
            if (auto *child = qobject_cast<QWidget *>(object); child && spoken(child))
                shown.append(child);
        return shown;
    }
};

QAccessibleInterface *programInterfaces(const QString &, QObject *object)
{
    // The class name Qt passes is ignored, as the properties alone decide. Null leaves the object
    // to Qt's own interface.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (isCell(widget))
        return new CellAccessible(widget);
    if (auto *list = qobject_cast<QComboBox *>(widget);
        list && list->property(ListLabelProperty).isValid())
        return new ListAccessible(list);
    const QVariant kind = widget->property(SpokenWindowProperty);
    if (!kind.isValid())
        return nullptr;
    switch (SpokenWindow(kind.toInt())) {
    case SpokenWindow::Page:
        return new SpokenChildrenAccessible(widget, QAccessible::Pane);
    case SpokenWindow::Dialog:
        return new SpokenChildrenAccessible(widget, QAccessible::Dialog);
    case SpokenWindow::MainFrame:
        return new SpokenChildrenAccessible(widget, QAccessible::Window);
    }
    return nullptr;
}

// An interface made for `widget` before it was known as ours gives way to ours: a label's
// text, set before, has made one (Qt makes it for the change's event, listened to or not).
void renewInterface(QWidget *widget)
{
    // The properties must be written before this query: with no interface made yet, it asks the
    // factory, gets ours at once and nothing needs replacing.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    // One of ours is kept, since it reads the properties afresh. Its accessible role, though, was
    // fixed when it was made, so a widget's role or kind has to be right at the first call.
    if (made && !dynamic_cast<CellAccessible *>(made) && !dynamic_cast<ListAccessible *>(made) &&
        !dynamic_cast<SpokenChildrenAccessible *>(made)) {
        // Deleting takes the old interface out of Qt's cache; otherwise the next query would
        // return it again without asking the factory.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(widget);
    }
}

} // namespace

void SetCellSpeech(QWidget *cell, const QString &itemTitle, const QString &columnWords,
                   CellRole role, QObject *opener)
{
    // The factory has to be in place before renewInterface() asks Qt for an interface.
    InstallAccessibleInterfaces();
    cell->setProperty(ItemProperty, TitleInSentence(itemTitle));
    cell->setProperty(ColumnProperty, columnWords);
    cell->setProperty(RoleProperty, int(role));
    // Without an opener the cell is its own target, as for the dialog cells ColumnCells builds.
    cell->setProperty(OpenerProperty, QVariant::fromValue(opener ? opener : cell));
    renewInterface(cell);
}

QString CellItem(const QWidget *cell)
{
    return isCell(cell) ? cell->property(ItemProperty).toString() : QString();
}

QString CellColumn(const QWidget *cell)
{
    return isCell(cell) ? cell->property(ColumnProperty).toString() : QString();
}

void SetCellLabel(QWidget *cell, const QString &label)
{
    // An unset label reads as empty, so giving a new cell an empty label stores nothing and sends
    // no event.
    if (cell->property(LabelProperty).toString() == label)
        return;
    cell->setProperty(LabelProperty, label);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(cell, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString CellSpokenName(const QWidget *cell)
{
    if (!isCell(cell))
        return QString();
    // With no column words the name is title and value alone, "ШС03: Охранный"; an empty value is
    // spoken as "пусто", so the name does not end in a bare colon.
    QString name = cell->property(ItemProperty).toString();
    const QString words = cell->property(ColumnProperty).toString();
    if (!words.isEmpty())
        name += QStringLiteral(", ") + words;
    name += QStringLiteral(": ") + SpokenValue(wholeText(cell));
    if (CellMarked(cell))
        name += QStringLiteral(u", изменено");
    return name;
}

QString ColumnWords(const QString &caption)
{
    // "Режим работы:" loses its colon, and its second letter is small, so the first becomes small
    // too. In "ШС по ..." the second letter is a capital and the first stays.
    QString words = caption.trimmed();
    while (words.endsWith(u':'))
        words.chop(1);
    // Straight quotes around a word become «»: "ШС по \"И\"" is read "ШС по «И»".
    bool opening = true;
    for (QChar &c : words)
        if (c == u'"') {
            // Straight quotes have no direction, so they are taken in turn: the first opens, the
            // second closes, the third opens again.
            c = opening ? u'«' : u'»';
            opening = !opening;
        }
    // A word in capitals (ШС, ОК) keeps them.
    if (!words.isEmpty() && (words.size() == 1 || words[1].isLower()))
        words[0] = words[0].toLower();
    return words;
}

QString SpokenValue(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return QStringLiteral(u"пусто");
    if (value == NotApplicableText() || value == QStringLiteral("--- --- ---"))
        return QStringLiteral(u"не используется");
    // The empty text must be dealt with before this: it has 0 asterisks in 0 characters and would
    // pass as hidden. "****" counts 4 of 4 and is hidden; "12*" counts 1 of 3 and is read as it
    // stands.
    if (value.count(u'*') == value.size())
        return QStringLiteral(u"скрыт");
    return value;
}

void CellNameChanged(QWidget *cell)
{
    // Call it after the change, as the reader may ask for the name at once. A new text counts as
    // well as a mark, since the value is part of the name.
    if (!isCell(cell) || !QAccessible::isActive())
        return;
    QAccessibleEvent event(cell, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void InstallAccessibleInterfaces()
{
    // The static's initialiser runs on the first call only, so every setter can call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(&programInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

void SetListOfCell(QComboBox *list, QWidget *label)
{
    InstallAccessibleInterfaces();
    // This property is what makes the factory choose ListAccessible for the combo box.
    list->setProperty(ListLabelProperty, QVariant::fromValue(static_cast<QObject *>(label)));
    renewInterface(list);
}

void SetSpokenWindow(QWidget *window, SpokenWindow kind)
{
    InstallAccessibleInterfaces();
    window->setProperty(SpokenWindowProperty, int(kind));
    renewInterface(window);
}

} // namespace kliro
