// Page 1, "Выходы": the eight outputs, each connected or disconnected.
#pragma once

#include "pageWidget.h"
#include "untData.h"

#include <array>

class QLabel;

namespace kliro {

class ChoiceCell;

class OutsPage : public PageWidget
{
    Q_OBJECT

public:
    explicit OutsPage(SharedData &data, QWidget *parent = nullptr);

    void refresh() override;
    QWidget *shownCell(int item, int cell) const override;

    std::array<QLabel *, OutputCount> lblOutTitle{};
    std::array<ChoiceCell *, OutputCount> cellConnection{};

private:
    void cbxConnectionCloseUp(int output, int code);

    SharedData &data;
};

} // namespace kliro
