#pragma once

#include <QStyledItemDelegate>

namespace vardelo::ui {

// The grid's status cell: while a run is under way a bar behind the text shows how far its
// stage has come, full and pale for a stage whose length is not known (a dump being written).
class StatusDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The item data that asks for the bar: a double from 0 to 1, or kUnknown; none: no bar.
    static constexpr int FractionRole = Qt::UserRole + 1;
    static constexpr double kUnknown = -1;
    // The bar's colour (a fraction of it) and that of a stage of unknown length.
    static QColor barColour();
    static QColor unknownColour();

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace vardelo::ui
