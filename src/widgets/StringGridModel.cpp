#include "widgets/StringGridModel.h"

#include <algorithm>
#include <iterator>

namespace widgets {

StringGridModel::StringGridModel(QObject* parent)
    : QAbstractTableModel(parent)
    , cells_(4) // five rows as loaded, before the window sets its own count
{
}

int StringGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(cells_.size());
}

int StringGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return decodeName(cells_[static_cast<std::size_t>(index.row())]);
    return {};
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return header_;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void StringGridModel::setGridRowCount(int n)
{
    const int wanted = std::max(n, 2) - 1;
    const int have = rowCount();
    if (wanted < have) {
        beginRemoveRows({}, wanted, have - 1);
        cells_.resize(static_cast<std::size_t>(wanted));
        endRemoveRows();
    } else if (wanted > have) {
        beginInsertRows({}, have, wanted - 1);
        cells_.resize(static_cast<std::size_t>(wanted));
        endInsertRows();
    }
}

void StringGridModel::appendRows(std::vector<NativeText>&& rows)
{
    if (rows.empty())
        return;
    const int have = rowCount();
    beginInsertRows({}, have, have + static_cast<int>(rows.size()) - 1);
    cells_.insert(cells_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

NativeText StringGridModel::cell(int row) const
{
    if (row == 0)
        return encodeName(header_);
    if (row < 1 || row > rowCount())
        return {};
    return cells_[static_cast<std::size_t>(row - 1)];
}

void StringGridModel::setCell(int row, const NativeText& name)
{
    if (row < 1 || row > rowCount())
        return;
    cells_[static_cast<std::size_t>(row - 1)] = name;
    const QModelIndex i = index(row - 1, 0);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void StringGridModel::setHeaderText(const QString& text)
{
    header_ = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

} // namespace widgets
