#include "widgets/StringGrid.h"

#include "widgets/FocusItemDelegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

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

QList<int> StringGrid::rowsToHandOn() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (listsName(index.row() + 1))
            rows << index.row() + 1;
    }
    std::sort(rows.begin(), rows.end());
    if (!rows.contains(row()))
        rows = listsName(row()) ? QList<int>{row()} : QList<int>{};
    return rows;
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
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && modifiers == Qt::NoModifier) {
        // The empty row of a search without result opens nothing.
        event->accept();
        if (listsName(row()))
            emit dblClicked();
        return;
    }
    // Where the platform makes no context-menu event of these keys itself
    // (it does for the menu key on X11 and Windows, and then the menu that
    // is open gets the key).
    if ((event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
        || (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)) {
        event->accept();
        requestMenuAtCurrentRow();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        if (!rowsToHandOn().isEmpty())
            emit copyRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StringGrid::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        requestMenuAtCurrentRow();
        return;
    }
    // Only on a row that lists a name; the header and the area below have
    // none.
    const QModelIndex clicked = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!clicked.isValid() || !listsName(clicked.row() + 1))
        return;
    const QItemSelectionModel::SelectionFlags keep = selectionModel()->isSelected(clicked)
        ? QItemSelectionModel::NoUpdate
        : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(clicked, keep);
    emit rowMenuRequested(event->globalPos(), false);
}

void StringGrid::requestMenuAtCurrentRow()
{
    if (!listsName(row()))
        return;
    const QModelIndex current = model_->index(row() - 1, 0);
    scrollTo(current);
    const QRect rect = visualRect(current);
    emit rowMenuRequested(viewport()->mapToGlobal(QPoint(rect.left() + rect.height(), rect.bottom())), true);
}

void StringGrid::startDrag(Qt::DropActions)
{
    if (!rowsToHandOn().isEmpty())
        emit dragRequested();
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
    // A drag out starts only from a row highlighted before the press; from
    // any other, moving the mouse extends the highlight.
    setDragEnabled(event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier
                   && selectionModel()->isSelected(clicked) && listsName(clicked.row() + 1));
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
