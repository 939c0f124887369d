#pragma once

#include "widgets/NativeText.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {

// Rows for the grid, gathered before they are shown: file names, each with
// a piece of the line that shows where the file holds the text (UTF-8;
// empty for none), the pieces one after the other.
class GridRows {
public:
    void add(NativeText name, std::string_view piece)
    {
        names_.push_back(std::move(name));
        pieces_.append(piece);
        ends_.push_back(pieces_.size());
    }
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    NativeText& name(std::size_t i) { return names_[i]; }
    std::string_view piece(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(pieces_).substr(begin, ends_[i] - begin);
    }

private:
    std::vector<NativeText> names_;
    std::string pieces_;
    std::vector<std::size_t> ends_;
};

// One column of file names (NativeText) under a header. Row numbers follow the
// grid's convention: row 0 is the header, rows 1.. the data rows. A row's
// piece is its tooltip and its description for assistive technology.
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
    // New rows at the end holding these names from the first on, inserted
    // at once.
    void appendRows(GridRows&& rows, std::size_t first = 0);
    NativeText cell(int row) const;
    void setCell(int row, const NativeText& name, std::string_view piece = {});
    QString piece(int row) const;
    void setHeaderText(const QString& text);
    QString headerText() const { return header_; }

private:
    // The pieces of all rows, one after the other in blocks that never move:
    // a row holds where its piece is, not a string of its own, which would
    // cost an allocation and its header for every row.
    class Pieces {
    public:
        struct Place {
            std::uint32_t block = 0;
            std::uint16_t offset = 0;
            std::uint16_t length = 0;
        };
        Place add(std::string_view piece);
        std::string_view at(Place place) const;

    private:
        static constexpr std::size_t kBlock = 64 * 1024;
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::size_t used_ = kBlock; // in the last block
    };

    struct Cell {
        NativeText name;
        Pieces::Place piece;
    };

    void dropPiecesOfRowsGone();

    // Grows without moving what it holds, which makes appending a large
    // result in batches cheaper than with a vector (bench/RESULTS.md).
    std::deque<Cell> cells_;
    Pieces pieces_;
    QString header_;
};

} // namespace widgets
