#pragma once

#include "widgets/StringGridModel.h"

#include <QTableView>

namespace widgets {

// The result grid: a one-column table with a fixed header row, whole-row
// and range selection, a vertical scroll bar only and no editing. It always
// has a current data row; a Shift-click extends the highlight without moving
// it, and clicks on the header or below the last row leave it where it is.
// Return or Enter on a listed row opens it as a double-click does.
//
// What a file list offers besides, for listed rows only: a right-click on
// a row (which becomes current, and the only one highlighted unless it was
// highlighted already), the menu key or Shift+F10 ask for the current row's
// menu; Ctrl+C asks to copy the highlighted rows; pressing the mouse on a
// highlighted row and moving it asks to drag them out (rowsToHandOn). Pressing on another
// row and moving still extends the highlight, as before.
class StringGrid : public QTableView {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);

    int rowCount() const { return model_->gridRowCount(); }
    void setRowCount(int n);
    // Rows added at the end, all at once; the current row and highlight stay.
    void appendRows(GridRows&& rows, std::size_t first = 0) { model_->appendRows(std::move(rows), first); }
    NativeText cell(int row) const { return model_->cell(row); }
    // Shown decoded as a file name; the name is kept as the system holds it.
    // The piece (UTF-8) is the row's tooltip and description.
    void setCell(int row, const NativeText& name, std::string_view piece = {}) { model_->setCell(row, name, piece); }
    void clearRow(int row) { model_->setCell(row, {}); }
    QString piece(int row) const { return model_->piece(row); }
    // The rows a copy or a drag hands on: those highlighted that list a
    // name, in order; the current row alone where it is not among them
    // (unhighlighted with Ctrl). None for the empty row.
    QList<int> rowsToHandOn() const;
    void setHeaderText(const QString& text) { model_->setHeaderText(text); }
    QString headerText() const { return model_->headerText(); }
    // The current data row (1-based).
    int row() const;
    void setRow(int row);
    void setColumnWidth0(int width);
    // While held, added rows are in the model at once, but the view lays out
    // its rows, header and scroll bar only when the hold ends: that work per
    // added row would cost more than finding the row.
    void holdLayout(bool hold);
    bool layoutHeld() const { return layoutHeld_; }
    void doItemsLayout() override;

signals:
    // A double-click anywhere on the rows, the header or the empty area
    // below; Return or Enter while the current row lists a name.
    void dblClicked();
    // The current row's menu, at this place on the screen; by the keyboard,
    // its first item is to be active.
    void rowMenuRequested(const QPoint& globalPos, bool byKeyboard);
    void copyRequested();
    void dragRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateGeometries() override;

private:
    bool listsName(int row) const { return !cell(row).isEmpty(); }
    void requestMenuAtCurrentRow();

    StringGridModel* model_;
    bool layoutHeld_ = false;
    bool layoutPending_ = false;
};

} // namespace widgets
