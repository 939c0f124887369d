#pragma once

#include "widgets/NativeText.h"

#include <QAbstractTableModel>
#include <QString>
#include <deque>
#include <vector>

namespace widgets {

// One column of file names (NativeText) under a header. Row numbers follow the
// grid's convention: row 0 is the header, rows 1.. the data rows.
class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StringGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int gridRowCount() const { return static_cast<int>(cells_.size()) + 1; }
    // Keeps the first n - 1 data rows, adding empty ones at the end (n >= 2).
    void setGridRowCount(int n);
    // New rows at the end holding these names, inserted at once.
    void appendRows(std::vector<NativeText>&& rows);
    NativeText cell(int row) const;
    void setCell(int row, const NativeText& name);
    void setHeaderText(const QString& text);
    QString headerText() const { return header_; }

private:
    // Grows without moving what it holds, which makes appending a large
    // result in batches cheaper than with a vector (bench/RESULTS.md).
    std::deque<NativeText> cells_;
    QString header_;
};

} // namespace widgets
