#pragma once

#include <QStyledItemDelegate>

namespace widgets {

// Shows the keyboard focus on the current item of a view that has the
// focus, whatever the style draws (some draw none, some draw it in the
// highlight's own colour): a dotted frame in the colour of the item's text,
// as the classic controls show it.
class FocusItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace widgets
