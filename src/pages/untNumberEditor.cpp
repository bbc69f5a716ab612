#include "untNumberEditor.h"

#include "communicator.h"
#include "style.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace kliro {

namespace {

constexpr QChar Backspace = u'\b';
constexpr QChar Tab = u'\t';
constexpr QChar Enter = u'\r';

bool isDigits(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

TfrmNumberEditor::TfrmNumberEditor(QWidget *mainWindow)
    : SecondaryWindow(mainWindow, QSize(138, 84))
{
    setFont(PixelFont(11));

    lblCaption = new QLabel(this);
    lblCaption->setGeometry(0, 5, 139, 13);
    lblCaption->setAlignment(Qt::AlignCenter);
    lblCaption->setTextFormat(Qt::PlainText);

    edtPhones = new QLineEdit(this);
    edtPhones->setGeometry(8, 24, 120, 21);
    edtPhones->installEventFilter(this);
    // Typed keys pass the key filter; this refuses a pasted text that is not all digits.
    edtPhones->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtPhones));
    connect(edtPhones, &QLineEdit::textChanged, this, &TfrmNumberEditor::edtPhonesChange);

    btnOK = new QPushButton(QStringLiteral(u"ОК"), this);
    btnOK->setGeometry(8, 54, 57, 22);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    btnCancel->setGeometry(71, 54, 58, 22);
    btnCancel->setAutoDefault(false);

    connect(btnOK, &QPushButton::clicked, this, &TfrmNumberEditor::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmNumberEditor::btnCancelClick);
    // Esc and the window manager's close end up here as a rejection: the same as "Отмена".
    connect(this, &QDialog::rejected, this, &TfrmNumberEditor::btnCancelClick);
}

void TfrmNumberEditor::edit(int tag, const QString &text, int limit, const QPoint &at)
{
    Tag = tag;
    lengthLimit = std::max(0, limit);
    original = text;
    place = at;
    // The box never cuts what the cell holds: a field read longer than its limit is shown
    // whole, and "ОК" waits until it is short enough (or given back as it was).
    edtPhones->setMaxLength(std::max<int>(lengthLimit, int(text.size())));
    edtPhones->setText(text);
    edtPhonesChange();
    freshEdit = true;
    show();
    raise();
    activateWindow();
}

bool TfrmNumberEditor::event(QEvent *event)
{
    // The keyboard reaches the editor when its window becomes the active one, which may come
    // after a focus change has taken the selection off the old value: it is selected again.
    if (event->type() == QEvent::WindowActivate && freshEdit) {
        edtPhones->setFocus(Qt::ActiveWindowFocusReason);
        edtPhones->selectAll();
    }
    return SecondaryWindow::event(event);
}

void TfrmNumberEditor::showEvent(QShowEvent *event)
{
    // Coming back from being minimised is no new edit.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    SecondaryWindow::showEvent(event);
    // Over the cell, but whole on its screen.
    QRect frame(place, size());
    if (const QScreen *screen = QGuiApplication::screenAt(place)) {
        const QRect free = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), free.left(), free.right() - frame.width() + 1));
        frame.moveTop(std::clamp(frame.top(), free.top(), free.bottom() - frame.height() + 1));
    }
    move(frame.topLeft());
    FormShow();
}

void TfrmNumberEditor::hideEvent(QHideEvent *event)
{
    // Minimised is not closed: the main window stays disabled while the edit is open, and the
    // editor comes back at once, so the technician is never left without a way to close it.
    if (event->spontaneous() && isMinimized()) {
        QDialog::hideEvent(event);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized())
                    showNormal();
            },
            Qt::QueuedConnection);
        return;
    }
    SecondaryWindow::hideEvent(event);
    emit editEnded(Tag);
}

void TfrmNumberEditor::FormShow()
{
    lblCaption->setText(PhoneEditorTitle(Tag));
    // No caption bar: the window and its field are named by the caption over the field.
    setAccessibleName(lblCaption->text());
    edtPhones->setAccessibleName(lblCaption->text());
    edtPhones->show();
    edtPhones->setFocus();
    edtPhones->selectAll();
    // A field with no digit left says so as it opens.
    // A field with no digit left says so as it opens, once the key that opened it is up.
    if (lengthLimit == 0)
        QTimer::singleShot(400, this, &TfrmNumberEditor::sayFieldFull);
    admittedKeys = QStringLiteral("0123456789") + Backspace + Tab + Enter;
}

bool TfrmNumberEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtPhones && event->type() == QEvent::KeyPress) {
        freshEdit = false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shortcuts (Ctrl+V, Ctrl+A) type nothing; what a paste brings is checked by the
        // validator.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        const QString typed = key->text();
        if (!shortcut && typed.size() == 1 && !edtPhonesKeyPress(typed.front()))
            return true;
        const bool digit = typed.size() == 1 && typed.front().isDigit();
        refusedDigit = !shortcut && digit && !edtPhones->hasSelectedText() &&
                       edtPhones->text().size() >= edtPhones->maxLength();
    }
    // Said as the key comes up: a hint shown while it is down goes with its release.
    if (watched == edtPhones && event->type() == QEvent::KeyRelease && refusedDigit) {
        refusedDigit = false;
        sayFieldFull();
    }
    return SecondaryWindow::eventFilter(watched, event);
}

bool TfrmNumberEditor::edtPhonesKeyPress(QChar key) const
{
    // Keys that type no character (arrows, Delete, Esc) are not filtered.
    const bool typesCharacter = key >= u' ' && key != u'\x7f';
    return !typesCharacter || admittedKeys.contains(key);
}

bool TfrmNumberEditor::acceptable(const QString &text) const
{
    return text == original || (isDigits(text) && text.size() <= lengthLimit);
}

void TfrmNumberEditor::edtPhonesChange()
{
    btnOK->setEnabled(acceptable(edtPhones->text()));
    edtPhones->setToolTip(digitsLeftText());
}

QString TfrmNumberEditor::digitsLeftText() const
{
    const qsizetype left = lengthLimit - edtPhones->text().size();
    if (lengthLimit == 0)
        return QStringLiteral(u"Поле заполнено: другие поля телефона заняли все цифры, "
                              u"осталось цифр: 0");
    if (left <= 0)
        return QStringLiteral(u"Поле заполнено: осталось цифр: 0 из %1").arg(lengthLimit);
    return QStringLiteral(u"Осталось цифр: %1 из %2").arg(left).arg(lengthLimit);
}

void TfrmNumberEditor::sayFieldFull()
{
    // A digit the full field does not take is not dropped without a word.
    if (!isVisible())
        return;
    // Under the editor: "ОК" and "Отмена" stay in sight.
    QToolTip::showText(mapToGlobal(QPoint(0, height() + 2)), digitsLeftText(), edtPhones);
}

void TfrmNumberEditor::btnOKClick()
{
    const QString text = edtPhones->text();
    if (!acceptable(text))
        return;
    if (IsPhoneCellTag(Tag))
        emit numberAccepted(Tag, text);
    hide();
}

void TfrmNumberEditor::btnCancelClick()
{
    hide();
}

} // namespace kliro
