// Page 5, "БСПК": the communicator's device number, speed, modem and dial type, and below a
// dividing line its two phone entries, each cell opening the number editor.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class Bevel;
class ChoiceCell;
class DialogCell;

class BSPKPage : public PageWidget
{
    Q_OBJECT

public:
    explicit BSPKPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;
    void editAccepted(CellEditor editor, int tag, const QString &text, bool changed) override;
    void editEnded(CellEditor editor, int tag) override;

    // The settings rows by CommunicatorRow: captions (the last is lblBSPKCallTypeCapt) and
    // the value cells (lblBSPKNumber, lblBSPKSpeed, lblBSPKModem, lblBSPKCallType over their
    // lists).
    std::array<QLabel *, CommunicatorRowCount> lblBSPKCaption{};
    std::array<ChoiceCell *, CommunicatorRowCount> cellBSPK{};
    Bevel *Bevel2;

    // The phone section: column headings by entry, row captions by field, cells by entry
    // and field.
    std::array<QLabel *, PhoneEntryCount> lblPhoneHeading{};
    std::array<QLabel *, PhoneFieldCount> lblPhoneCaption{};
    std::array<std::array<DialogCell *, PhoneFieldCount>, PhoneEntryCount> cellPhone{};

    DialogCell *phoneCell(int tag) const;

private:
    // "ОК" in the number editor for the cell named by `tag`.
    void phoneEdited(int tag, const QString &text);
    // The number editor has closed: its cell takes the keyboard focus back.
    void phoneEditEnded(int tag);
    void cbxBSPKCloseUp(CommunicatorRow row, int code);
    void PhoneCellClick(int tag);

    SharedData &data;
    // The settings rows' values, then the phone fields by entry.
    ShownCells<PhoneEntryCount> shown{CommunicatorRowCount + PhoneFieldCount};
};

} // namespace kliro
