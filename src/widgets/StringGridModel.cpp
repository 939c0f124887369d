/*
 * Stores the grid's file names in cells_ and, apart from them, the pieces their tooltips show,
 * which each cell finds through a Place in pieces_. Both stay bytes until data() or piece() turns
 * them into a QString. Qt counts data rows from 0 and the grid's own methods from 1, so a row
 * number shifts by one wherever the two meet. A replaced piece keeps its bytes until rows are
 * removed; then the pieces still in use are copied into new blocks.
 */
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
    const Cell& cell = cells_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return decodeName(cell.name);
    case Qt::ToolTipRole:
        // A row without a piece shows its whole name.
        return cell.piece.length != 0 ? piece(index.row() + 1) : decodeName(cell.name);
    case Qt::AccessibleDescriptionRole:
        return piece(index.row() + 1);
    default:
        return {};
    }
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return header_;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

void StringGridModel::setGridRowCount(int n)
{
    // At least one data row always stays: n = 5 gives four, but n = 1 or 0 still gives one.
    const int wanted = std::max(n, 2) - 1;
    const int have = rowCount();
    if (wanted < have) {
        beginRemoveRows({}, wanted, have - 1);
        cells_.resize(static_cast<std::size_t>(wanted));
        dropPiecesOfRowsGone();
        endRemoveRows();
    } else if (wanted > have) {
        beginInsertRows({}, have, wanted - 1);
        cells_.resize(static_cast<std::size_t>(wanted));
        endInsertRows();
    }
}

void StringGridModel::appendRows(GridRows&& rows, std::size_t first)
{
    // With nothing to add, the range announced below would end before it begins, which Qt does not
    // allow.
    if (first >= rows.size())
        return;
    const int have = rowCount();
    beginInsertRows({}, have, have + static_cast<int>(rows.size() - first) - 1);
    // Names are moved out of rows, pieces copied. With 4 rows here, 5 in rows and first = 2, the
    // new ones become model rows 4 to 6.
    for (std::size_t i = first; i < rows.size(); ++i)
        cells_.push_back({std::move(rows.name(i)), pieces_.add(rows.piece(i))});
    endInsertRows();
}

NativeText StringGridModel::cell(int row) const
{
    if (row == 0)
        return encodeName(header_);
    // An empty name also stands for a row out of range, so StringGrid::listsName needs no check of
    // its own.
    if (row < 1 || row > rowCount())
        return {};
    return cells_[static_cast<std::size_t>(row - 1)].name;
}

void StringGridModel::setCell(int row, const NativeText& name, std::string_view piece)
{
    if (row < 1 || row > rowCount())
        return;
    cells_[static_cast<std::size_t>(row - 1)] = {name, pieces_.add(piece)};
    const QModelIndex i = index(row - 1, 0);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

QString StringGridModel::piece(int row) const
{
    if (row < 1 || row > rowCount())
        return {};
    const std::string_view bytes = pieces_.at(cells_[static_cast<std::size_t>(row - 1)].piece);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// What the rows still there hold is kept; after a run starts over, that is
// nothing.
void StringGridModel::dropPiecesOfRowsGone()
{
    Pieces kept;
    // Each piece is copied while the old blocks still exist; replacing pieces_ first would leave
    // the places pointing at nothing.
    for (Cell& cell : cells_)
        cell.piece = kept.add(pieces_.at(cell.piece));
    pieces_ = std::move(kept);
}

StringGridModel::Pieces::Place StringGridModel::Pieces::add(std::string_view piece)
{
    // A Place holds the length in 16 bits, so a longer piece is cut at 65535 bytes, possibly
    // inside a UTF-8 character.
    const std::size_t length = std::min<std::size_t>(piece.size(), UINT16_MAX);
    if (length == 0)
        return {};
    // A piece never spans two blocks: at used_ = 65530, one of 10 bytes starts a new block and the
    // last 6 bytes stay unused. used_ begins at kBlock, so the first piece allocates the first
    // block. As length is at least 1, the offset stays below 65536 and fits its 16 bits.
    if (used_ + length > kBlock) {
        blocks_.push_back(std::make_unique<char[]>(kBlock));
        used_ = 0;
    }
    std::copy_n(piece.data(), length, blocks_.back().get() + used_);
    const Place place{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint16_t>(used_),
                      static_cast<std::uint16_t>(length)};
    used_ += length;
    return place;
}

std::string_view StringGridModel::Pieces::at(Place place) const
{
    if (place.length == 0)
        return {};
    return {blocks_[place.block].get() + place.offset, place.length};
}

void StringGridModel::setHeaderText(const QString& text)
{
    header_ = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

} // namespace widgets
