// Page 5, "БСПК": the communicator's device number, speed, modem and dial type, and below a
// dividing line its two phone entries, each cell opening the number editor.
#pragma once

#include "columnCells.h"
#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class BSPKPage : public PageWidget
{
    Q_OBJECT

public:
    explicit BSPKPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, ColumnId column) const override;
    void editAccepted(CellEditor editor, int tag, const QString &text, bool changed) override;
    void editEnded(CellEditor editor, int tag) override;

private:
    DialogCell *phoneCell(int tag);
    // "ОК" in the number editor for the cell named by `tag`.
    void phoneEdited(int tag, const QString &text);
    // The number editor has closed: its cell takes the keyboard focus back.
    void phoneEditEnded(int tag);
    void PhoneCellClick(int tag);

    SharedData &data;
    // The settings rows' values by CommunicatorRow, then the phone fields by entry.
    ColumnCells<CommunicatorColumn, CommunicatorWorkingCopy, 1> settings;
    ColumnCells<PhoneColumn, CommunicatorWorkingCopy, PhoneEntryCount> phones;
    // Enabled with what they head: the settings rows' captions, the phone section's headings
    // and captions.
    std::array<QLabel *, CommunicatorRowCount> rowCaptions{};
    std::array<QLabel *, PhoneEntryCount + PhoneFieldCount> phoneCaptions{};
};

} // namespace kliro
