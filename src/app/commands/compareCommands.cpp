#include "compareCommands.h"

#include "commandBar.h"

#include "panelMirror.h"
#include "untCompare.h"
#include "untLink.h"

#include <QAbstractButton>
#include <QMenu>
#include <QSerialPort>

namespace kliro {

using namespace Qt::StringLiterals;

CompareCommands::CompareCommands(QAbstractButton *button, const ToolRow &tools,
                                 const SharedData &data, DeviceLink &link, const QSerialPort &port,
                                 TfrmCompare &window)
    : QObject(button), button(button), tools(tools), data(data), link(link), port(port),
      frmCompare(window)
{
    // The menu drops from the button; not the button's own menu, whose arrow would cover the
    // caption in so small a button.
    mnuCompare = new QMenu(button);
    mnuCompare->setObjectName(u"mnuCompare"_s);
    actCompareWithPanel = mnuCompare->addAction(QStringLiteral(u"С прибором"), this,
                                                &CompareCommands::compareWithPanel);
    actCompareWithPanel->setObjectName(u"actCompareWithPanel"_s);
    actCompareWithPanel->setToolTip(
        QStringLiteral(u"С тем, что хранит прибор (прибор считывается, если ещё не считан)"));
    QAction *withFile =
        mnuCompare->addAction(QStringLiteral(u"С файлом…"), this, &CompareCommands::withFileChosen);
    withFile->setObjectName(u"actCompareWithFile"_s);

    connect(&link, &DeviceLink::panelReadToCompare, this, &CompareCommands::showPanelComparison);
    // An open comparison follows every read shown.
    connect(&link, &DeviceLink::readCompleted, this, &CompareCommands::refresh);
    // And a comparison with the panel follows what the panel holds: after a read or a write.
    connect(&link, &DeviceLink::mirrorChanged, this, [this] {
        if (!frmCompare.isVisible() || !frmCompare.comparesWithPanel())
            return;
        frmCompare.setOtherNote(panelNote());
        if (this->link.mirror().isKnown())
            frmCompare.replaceOther(DecodedSettings(this->link.mirror().bytes()));
    });
}

void CompareCommands::showMenu()
{
    const QWidget *from = tools.placeOf(button);
    if (!data.dataPresent || !from->isVisible())
        return;
    mnuCompare->popup(from->mapToGlobal(QPoint(0, from->height())));
    mnuCompare->setActiveAction(actCompareWithPanel);
}

void CompareCommands::compareWithPanel()
{
    if (!data.dataPresent)
        return;
    // A known panel is compared at once; one not read since the port opened is read first,
    // into the mirror only: the pages keep what they show.
    ensurePort([this] {
        if (link.mirror().isKnown())
            showPanelComparison();
        else
            link.readToCompare();
    });
}

void CompareCommands::showPanelComparison()
{
    frmCompare.setComparesWithPanel(true);
    frmCompare.setOtherNote(panelNote());
    frmCompare.compareWith(DecodedSettings(link.mirror().bytes()), QStringLiteral(u"В приборе"),
                           {QStringLiteral(u"с настройками прибора (%1)").arg(port.portName()),
                            QStringLiteral(u"от настроек прибора (%1)").arg(port.portName())});
    emit done(
        QStringLiteral(u"Сравнено"),
        QStringLiteral(u"Показанные настройки сравнены с прибором (%1)").arg(port.portName()));
}

void CompareCommands::compareWithImage(const JournalImage &image)
{
    frmCompare.setComparesWithPanel(false);
    // An image without passwords takes the shown ones: it says nothing of them.
    frmCompare.setOtherNote(image.withoutPasswords
                                ? QStringLiteral(u"Пароли пользователей не сравниваются: в общем "
                                                 u"журнале их нет")
                                : QString());
    frmCompare.compareWith(
        DecodedSettings(image.withoutPasswords ? WithPasswordsOf(image.image, data.SettingsImage)
                                               : image.image),
        QStringLiteral(u"В журнале (%1)").arg(image.side),
        {QStringLiteral(u"с журналом (%1)").arg(image.words),
         QStringLiteral(u"от журнала (%1)").arg(image.words), QStringLiteral(u"из журнала")});
    emit done(QStringLiteral(u"Сравнено"),
              QStringLiteral(u"Показанные настройки сравнены с журналом (%1)").arg(image.words));
}

QString CompareCommands::panelNote() const
{
    return link.mirror().partlyWritten() ? PartlyWrittenText() : QString();
}

void CompareCommands::refresh()
{
    if (frmCompare.isVisible())
        frmCompare.compareAgain();
}

} // namespace kliro
