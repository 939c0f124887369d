#include "widgets/StringGrid.h"

#include "widgets/FocusItemDelegate.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace widgets {

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this))
{
    setModel(model_);
    setItemDelegate(new FocusItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(16);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->viewport()->installEventFilter(this);
    setRow(1);
}

void StringGrid::setRowCount(int n)
{
    const int current = row();
    const int before = rowCount();
    model_->setGridRowCount(n);
    // Rows added at the end leave the current row and the highlight as they
    // were (and selecting again would cost more than adding the row).
    if (rowCount() >= before)
        return;
    // A current row that no longer exists gives way to the last one left.
    setRow(std::min(current, rowCount() - 1));
}

int StringGrid::row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

void StringGrid::setRow(int row)
{
    const QModelIndex i = model_->index(row - 1, 0);
    if (i.isValid())
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void StringGrid::setColumnWidth0(int width)
{
    setColumnWidth(0, width);
}

void StringGrid::holdLayout(bool hold)
{
    layoutHeld_ = hold;
    if (!hold && layoutPending_) {
        layoutPending_ = false;
        doItemsLayout();
    }
}

void StringGrid::doItemsLayout()
{
    if (layoutHeld_) {
        layoutPending_ = true;
        return;
    }
    QTableView::doItemsLayout();
}

void StringGrid::updateGeometries()
{
    if (layoutHeld_) {
        layoutPending_ = true;
        return;
    }
    QTableView::updateGeometries();
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The empty row of a search without result opens nothing.
        event->accept();
        if (!cell(row()).isEmpty())
            emit dblClicked();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Qt 6.4's table view reports the new current cell to assistive
    // technology as focused even while the grid has no focus: a screen
    // reader would jump from the search field into the grid whenever a run
    // shrinks it. When the grid gets the focus, that is reported as for any
    // control, its current cell with it.
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex clicked = indexAt(event->position().toPoint());
    if (!clicked.isValid()) {
        // Below the last row: the current row and the highlight stay.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        // Extend the highlight from the current row; the current row stays.
        const QModelIndex current = currentIndex();
        const int from = std::min(current.row(), clicked.row());
        const int to = std::max(current.row(), clicked.row());
        const QItemSelection range(model_->index(from, 0), model_->index(to, 0));
        selectionModel()->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (!(event->modifiers() & Qt::ShiftModifier) && indexAt(event->position().toPoint()).isValid())
            QTableView::mouseDoubleClickEvent(event);
        emit dblClicked();
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                emit dblClicked();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            return true; // the header row never becomes current or selected
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace widgets
