#include "untProgress.h"

#include "pageWidget.h"
#include "shapes.h"
#include "untError.h"
#include "untLink.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <limits>

namespace kliro {

namespace {

const QColor skyBlue{0xA6, 0xCA, 0xF0};

// The gauge to a screen reader: a progress bar whose value is the percentage it shows.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit GaugeAccessible(Gauge *gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return QStringLiteral("%1%").arg(gauge()->percentDone());
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return gauge()->percentDone(); }
    void setCurrentValue(const QVariant &) override {} // the transfer moves it, no one else
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    Gauge *gauge() const { return static_cast<Gauge *>(widget()); }
};

QAccessibleInterface *gaugeInterface(const QString &, QObject *object)
{
    if (auto *gauge = qobject_cast<Gauge *>(object))
        return new GaugeAccessible(gauge);
    return nullptr;
}

} // namespace

Gauge::Gauge(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool installed = [] {
        QAccessible::installFactory(&gaugeInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(QStringLiteral(u"Выполнено"));
}

int Gauge::percentDone() const
{
    return GaugePercent(minValue, maxValue, curValue);
}

void Gauge::setMinimum(int value)
{
    if (value > maxValue)
        return;
    minValue = value;
    curValue = GaugePosition(minValue, maxValue, curValue);
    update();
}

void Gauge::setMaximum(int value)
{
    if (value < minValue)
        return;
    maxValue = value;
    curValue = GaugePosition(minValue, maxValue, curValue);
    update();
}

void Gauge::setPosition(int value)
{
    const int before = percentDone();
    curValue = GaugePosition(minValue, maxValue, value);
    update();
    if (percentDone() != before && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, percentDone());
        QAccessible::updateAccessibility(&event);
    }
}

void Gauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Colors::buttonFace);
    const int filled = width() * percentDone() / 100;
    painter.fillRect(QRect(0, 0, filled, height()), skyBlue);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(percentDone()));
}

QString StopWriteQuestion()
{
    return QStringLiteral(u"Прервать запись? Прибор останется записанным частично.");
}

QStringList StopWriteAnswers()
{
    return {QStringLiteral(u"Прервать"), QStringLiteral(u"Продолжить")};
}

TfrmProgress::TfrmProgress(QWidget *mainWindow, DeviceLink &link, Prompts &prompts)
    : SecondaryWindow(mainWindow, QSize(345, 117), Layer::Normal), link(link), prompts(prompts)
{
    lblProgressCaption = new QLabel(this);
    lblProgressCaption->setGeometry(0, 12, 345, 16);
    lblProgressCaption->setAlignment(Qt::AlignCenter);
    lblProgressCaption->setFont(PixelFont(13, true));

    auto *gaugeBevel = new QFrame(this);
    gaugeBevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    gaugeBevel->setGeometry(16, 44, 313, 17);
    gugProgress = new Gauge(this);
    gugProgress->setGeometry(17, 45, 311, 15);

    btnCancel = new QPushButton(QStringLiteral(u"Отмена"), this);
    btnCancel->setGeometry(136, 78, 75, 25);
    QFont bold = btnCancel->font();
    bold.setBold(true);
    btnCancel->setFont(bold);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);

    // On creation.
    gugProgress->setMinimum(0);
    gugProgress->setMaximum(100);
    gugProgress->setPosition(0);

    connect(&link, &DeviceLink::transferStarted, this, &TfrmProgress::start);
    connect(&link, &DeviceLink::progressPosition, gugProgress, &Gauge::setPosition);
    connect(&link, &DeviceLink::transferEnded, this, [this] {
        // A question about a transfer that has ended has nothing left to ask.
        if (stopQuestion)
            stopQuestion->reject();
        hide();
    });
}

void TfrmProgress::start(const QString &caption, int minimum, int maximum)
{
    lblProgressCaption->setText(caption);
    // No caption bar: a screen reader names the window by the transfer it shows.
    setAccessibleName(caption);
    planStart = minimum;
    planEnd = maximum;
    if (isVisible())
        FormShow(); // a new transfer while the window is up starts its gauge afresh
    show();
    raise();
}

void TfrmProgress::FormShow()
{
    // The maximum goes up first, so that a minimum above the old maximum is taken.
    gugProgress->setMaximum(std::numeric_limits<int>::max());
    gugProgress->setMinimum(planStart);
    gugProgress->setMaximum(planEnd);
    gugProgress->setPosition(planStart);
}

void TfrmProgress::showEvent(QShowEvent *event)
{
    emit shown();
    FormShow();
    SecondaryWindow::showEvent(event);
}

void TfrmProgress::hideEvent(QHideEvent *event)
{
    // However the window goes, the transfer goes with it: no further request is sent. A
    // minimised window has not gone.
    if (isMinimized()) {
        SecondaryWindow::hideEvent(event);
        return;
    }
    if (link.busy())
        link.cancel();
    SecondaryWindow::hideEvent(event);
    emit hidden();
}

void TfrmProgress::btnCancelClick()
{
    // Stopping a read leaves the panel as it was; stopping a write leaves it half-written.
    if (link.transferState() != TransferEngine::State::Writing) {
        hide();
        return;
    }
    if (asking)
        return;
    asking = true;
    // The blocks keep going out while the technician thinks: the question is modal, the line
    // is not. "Продолжить" is what Enter and Esc answer.
    const int answer =
        prompts.askChoice({QMessageBox::Warning, StopWriteQuestion(), StopWriteAnswers(), 1, 1},
                          [this](QMessageBox *box) { stopQuestion = box; });
    stopQuestion = nullptr;
    asking = false;
    // Confirmed after the last block: the write is complete and there is nothing to stop.
    if (answer == 0 && link.transferState() == TransferEngine::State::Writing)
        hide();
}

void TfrmProgress::reject()
{
    btnCancelClick();
}

} // namespace kliro
