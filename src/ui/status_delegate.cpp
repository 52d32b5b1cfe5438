#include "ui/status_delegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

namespace vardelo::ui {

QColor StatusDelegate::barColour() {
    return QColor(110, 190, 110);
}

QColor StatusDelegate::unknownColour() {
    return QColor(200, 228, 200);
}

void StatusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QVariant fraction = index.data(FractionRole);
    if (!fraction.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The cell's own background, then the bar, then the text above both. The selection is left
    // to the row's other cells, so the text stays readable on the bar.
    opt.state &= ~QStyle::State_Selected;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QRect bar = opt.rect.adjusted(1, 2, -1, -2);
    const double part = fraction.toDouble();
    if (part >= 0)
        bar.setWidth(static_cast<int>(bar.width() * std::min(part, 1.0)));
    painter->save();
    painter->fillRect(bar, part >= 0 ? barColour() : unknownColour());
    painter->setPen(opt.palette.color(QPalette::Text));
    // The margin the style keeps around an item's text, so the text stands where it stands in
    // the cell without a bar.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(margin, 0, -margin, 0);
    painter->setFont(opt.font);
    painter->drawText(textArea, static_cast<int>(opt.displayAlignment),
                      opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textArea.width()));
    painter->restore();
}

} // namespace vardelo::ui
