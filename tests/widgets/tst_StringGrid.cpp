/*
 * Drives a StringGrid through its own calls, the mouse and the keyboard, and compares its current
 * row, highlight, cells and signals with the expected ones. The grid counts the header as row 0
 * and includes it in rowCount, while the model leaves it out and starts at 0, so data row r is
 * model row r - 1. The helpers and lambdas convert between the two. The tests for row counts,
 * Enter and dragging take their cases from tables, and show the grid before they send it events.
 */
#include "widgets/StringGrid.h"

#include "support/FocusCheck.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using widgets::NativeText;
using widgets::StringGrid;

// The grid over its model: the model keeps Qt's model contract through every
// change of the row count, and the grid keeps its current row and highlight
// as the classic grid does; Return or Enter opens a listed row.
class tst_StringGrid : public QObject {
    Q_OBJECT
private slots:
    void rowCountChanges_data();
    void rowCountChanges();
    void cellsAndHeader();
    void piecesAsTooltipAndDescription();
    void focusIsVisible();
    void enterOpensListedRow_data();
    void enterOpensListedRow();
    void dragFromAHighlightedRow_data();
    void dragFromAHighlightedRow();
};

namespace {

// Data rows (1-based) that the grid highlights.
QList<int> highlighted(const StringGrid& grid)
{
    QList<int> rows;
    for (const QModelIndex& index : grid.selectionModel()->selectedRows())
        rows << index.row() + 1;
    // selectedRows promises no order, so the rows are sorted to compare with a plain ascending
    // list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void shiftClick(StringGrid& grid, int row)
{
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // grid, whose own origin lies elsewhere.
    const QRect rect = grid.visualRect(grid.model()->index(row - 1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, rect.center());
}

} // namespace

// Counts include the header: 10 rows means data rows 1 to 9. The counts of a case are set one
// after the other, and the expected values hold after the last.
void tst_StringGrid::rowCountChanges_data()
{
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("shiftClickTo"); // 0: no extended highlight
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<QList<int>>("expectedHighlight");

    // Four rows leave data rows 1 to 3, so current row 7 moves to 3 and takes the highlight with
    // it.
    QTest::addRow("shrinking_past_the_current_row_moves_it_to_the_last")
        << 10 << 7 << 0 << QList<int>{4} << 3 << QList<int>{3};
    QTest::addRow("shrinking_to_two_rows_makes_row_1_current") << 10 << 9 << 0 << QList<int>{2} << 1 << QList<int>{1};
    QTest::addRow("shrinking_above_the_current_row_keeps_it") << 10 << 3 << 0 << QList<int>{6} << 3 << QList<int>{3};
    QTest::addRow("growing_keeps_current_and_highlight") << 3 << 2 << 0 << QList<int>{4, 5, 9} << 2 << QList<int>{2};
    // Shift and a click on row 4 extend the highlight from row 2, but row 2 stays the current one.
    QTest::addRow("growing_keeps_an_extended_highlight")
        << 6 << 2 << 4 << QList<int>{7, 12} << 2 << QList<int>{2, 3, 4};
    // The drop to two rows makes row 1 current; growing again does not bring row 5 back.
    QTest::addRow("shrinking_then_growing_like_a_run") << 8 << 5 << 0 << QList<int>{2, 3, 4, 5} << 1 << QList<int>{1};
    QTest::addRow("the_same_count_changes_nothing") << 5 << 4 << 0 << QList<int>{5} << 4 << QList<int>{4};
    // Requests for 1 and 0 both end at two rows, the header and data row 1.
    QTest::addRow("below_two_rows_the_grid_keeps_two") << 4 << 2 << 0 << QList<int>{1, 0} << 1 << QList<int>{1};
}

void tst_StringGrid::rowCountChanges()
{
    QFETCH(int, rowsBefore);
    QFETCH(int, current);
    QFETCH(int, shiftClickTo);
    QFETCH(QList<int>, counts);
    QFETCH(int, expectedCurrent);
    QFETCH(QList<int>, expectedHighlight);

    StringGrid grid;
    grid.resize(300, 400);
    // Listens to the model's signals and fails the test on a breach of the contract, so it is
    // attached before the first change.
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setRowCount(rowsBefore);
    for (int row = 1; row < rowsBefore; ++row)
        grid.setCell(row, NativeText::number(row) + ".xml");
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setRow(current);
    if (shiftClickTo != 0)
        shiftClick(grid, shiftClickTo);

    // Names survive below the smallest count on the way, not the last one. From 8 rows through 2
    // up to 5, row 1 keeps 1.xml and rows 2 to 4 come back empty, although they had names before.
    for (const int n : counts)
        grid.setRowCount(n);

    QCOMPARE(grid.rowCount(), std::max(counts.last(), 2));
    QCOMPARE(grid.model()->rowCount(), grid.rowCount() - 1);
    QCOMPARE(grid.row(), expectedCurrent);
    QCOMPARE(highlighted(grid), expectedHighlight);
    // Rows that stayed keep their names; new rows are empty.
    for (int row = 1; row < grid.rowCount(); ++row)
        QCOMPARE(grid.cell(row),
                 row < std::min(rowsBefore, std::max(2, *std::min_element(counts.begin(), counts.end())))
                     ? NativeText::number(row) + ".xml"
                     : NativeText());
}

void tst_StringGrid::cellsAndHeader()
{
    StringGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setHeaderText(QStringLiteral("Dateiname"));
    grid.setRowCount(3);
#ifdef _WIN32
    // UTF-16 as the system holds it, a lone surrogate too: kept and shown as it is.
    const NativeText odd = QStringLiteral("\u0141\u00f3d\u017a ") + QChar(0xd800) + QStringLiteral(".xml");
    const QString shown = odd;
#else
    // In UTF-8 the byte 0xfc starts no character, so decoding cannot be undone here; the cell has
    // to hand back the bytes themselves, while the model shows the decoded text.
    const NativeText odd("gr\xfc\xdf.xml"); // not UTF-8: kept as bytes, shown decoded
    const QString shown = QFile::decodeName(odd);
#endif
    grid.setCell(1, "a.xml");
    grid.setCell(2, odd);
    // The header text is also readable as the cell of row 0.
    QCOMPARE(grid.cell(0), NativeText("Dateiname"));
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Dateiname"));
    QCOMPARE(grid.cell(2), odd);
    QCOMPARE(grid.model()->index(1, 0).data().toString(), shown);
    QVERIFY(!(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable));
    // Outside the rows: nothing, and nothing written.
    grid.setCell(3, "x.xml");
    grid.setCell(-1, "x.xml");
    QCOMPARE(grid.cell(3), NativeText());
    // setCell does not grow the grid: three rows end at data row 2, so row 3 was already outside.
    QCOMPARE(grid.rowCount(), 3);
    grid.clearRow(1);
    QCOMPARE(grid.cell(1), NativeText());
}

// Each row's piece is its tooltip and what assistive technology describes
// it by; the rows that stay when the grid shrinks keep theirs, however many
// rows came before.
void tst_StringGrid::piecesAsTooltipAndDescription()
{
    StringGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto pieceOf = [](int row) { return "…<b>Zeile " + std::to_string(row) + " mit Nadel und Grüßen</b>…"; };
    grid.setRowCount(2);
    grid.setCell(1, "1.xml", pieceOf(1));
    widgets::GridRows rows;
    // Adds 2999 rows here and one without a piece below. With the 2 rows there already that makes
    // 3002, and ohne.xml lands in data row 3001.
    for (int row = 2; row <= 3000; ++row)
        rows.add(NativeText::number(row) + ".xml", pieceOf(row));
    rows.add("ohne.xml", {});
    grid.appendRows(std::move(rows));
    QCOMPARE(grid.rowCount(), 3002);
    const auto data = [&grid](int row, int role) { return grid.model()->index(row - 1, 0).data(role).toString(); };
    // Row 1 got its piece through setCell, the others through appendRows; both ways must give the
    // same result.
    for (const int row : {1, 2, 700, 3000}) {
        const QString piece = QString::fromStdString(pieceOf(row));
        QCOMPARE(grid.piece(row), piece);
        QCOMPARE(data(row, Qt::ToolTipRole), piece);
        QCOMPARE(data(row, Qt::AccessibleDescriptionRole), piece);
    }
    // Without a piece the tooltip is the whole name.
    QCOMPARE(data(3001, Qt::ToolTipRole), QStringLiteral("ohne.xml"));
    // The name stands in for a missing piece in the tooltip, but not in the description.
    QCOMPARE(data(3001, Qt::AccessibleDescriptionRole), QString());

    // The last data row is now 1499; its piece must still be its own after the rows behind it are
    // gone.
    grid.setRowCount(1500);
    QCOMPARE(grid.piece(1499), QString::fromStdString(pieceOf(1499)));
    grid.setRowCount(2);
    QCOMPARE(grid.piece(1), QString::fromStdString(pieceOf(1)));
    // Clearing takes the name along with the piece, so the tooltip has no name to fall back on and
    // is empty.
    grid.clearRow(1);
    QCOMPARE(grid.piece(1), QString());
    QCOMPARE(data(1, Qt::ToolTipRole), QString());
}

// A keyboard user sees where the focus is: on the current row, as a frame
// whatever the style draws.
void tst_StringGrid::focusIsVisible()
{
    QWidget window;
    auto* grid = new StringGrid(&window);
    // A second widget that can take the focus, placed below the grid, so that the grid can be
    // compared with and without it.
    auto* other = new QLineEdit(&window);
    grid->setGeometry(0, 0, 300, 200);
    other->setGeometry(0, 210, 300, 25);
    grid->setRowCount(4);
    for (int row = 1; row < 4; ++row)
        grid->setCell(row, NativeText::number(row) + ".xml");
    grid->setRow(2);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the comparison waits for
    // that.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const QRect changed = support::focusDifference(grid, other);
    QVERIFY(!changed.isEmpty());
    // Model row 1 is data row 2, the current one. Adding the viewport's position turns its
    // rectangle into grid coordinates; the change must lie inside it.
    const QRect row = grid->visualRect(grid->model()->index(1, 0)).translated(grid->viewport()->pos());
    QVERIFY(row.contains(changed));
    // The focus is set on the grid again, since the frame is looked for in its focused state.
    grid->setFocus(Qt::TabFocusReason);
    QVERIFY(support::edgeShare(grid, row, grid->palette().color(QPalette::HighlightedText)) > 0.3);
}

void tst_StringGrid::enterOpensListedRow_data()
{
    QTest::addColumn<QList<QByteArray>>("names"); // the data rows
    QTest::addColumn<QList<int>>("keys");         // pressed in turn
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("row"); // current afterwards

    const QList<QByteArray> three{"a.xml", "b.xml", "c.xml"};
    const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::addRow("return_on_a_listed_row") << three << QList<int>{Qt::Key_Return} << none << 1 << 1;
    // The keypad's Enter carries the keypad modifier, which must not count as a held key the way
    // Shift and Ctrl do.
    QTest::addRow("keypad_enter") << three << QList<int>{Qt::Key_Enter} << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << 1 << 1;
    // From row 1 the keys go to 2, 3 and back to 2, where Return opens once.
    QTest::addRow("arrow_keys_still_move_the_row")
        << three << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << none << 1 << 2;
    // One data row with an empty name: Return has a current row but nothing listed to open.
    QTest::addRow("the_empty_row_of_no_result")
        << QList<QByteArray>{{}} << QList<int>{Qt::Key_Return} << none << 0 << 1;
    QTest::addRow("with_shift_or_ctrl_nothing")
        << three << QList<int>{Qt::Key_Return} << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier) << 0
        << 1;
}

void tst_StringGrid::enterOpensListedRow()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<int>, keys);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, opened);
    QFETCH(int, row);

    StringGrid grid;
    grid.setRowCount(static_cast<int>(names.size()) + 1);
    for (int i = 0; i < names.size(); ++i)
        grid.setCell(i + 1, names[i]);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Return and Enter report through the same signal as a double click.
    QSignalSpy opens(&grid, &StringGrid::dblClicked);
    // The modifiers go with Return and Enter alone; with Shift held, an arrow key would extend the
    // highlight.
    for (const int key : keys)
        QTest::keyClick(&grid, static_cast<Qt::Key>(key),
                        key == Qt::Key_Return || key == Qt::Key_Enter ? modifiers : Qt::NoModifier);
    QCOMPARE(opens.size(), opened);
    QCOMPARE(grid.row(), row);
}

void tst_StringGrid::dragFromAHighlightedRow_data()
{
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<bool>("extendFirst"); // Shift+Down before the press
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("movedTo");
    QTest::addColumn<int>("drags");
    QTest::addColumn<QList<int>>("handedOn");

    const QList<QByteArray> four{"a.xml", "b.xml", "c.xml", "d.xml"};
    QTest::addRow("from_the_current_row") << four << false << 1 << 3 << 1 << QList<int>{1};
    // Row 3 is not highlighted when pressed, so it becomes the start of a new highlight that grows
    // to row 4, and no drag is asked for.
    QTest::addRow("from_another_row_the_highlight_grows") << four << false << 3 << 4 << 0 << QList<int>{3, 4};
    // Shift+Down from row 1 highlights rows 1 and 2. Pressing row 2 must keep both, and moving to
    // row 4 must not add to them.
    QTest::addRow("from_a_row_of_a_grown_highlight") << four << true << 2 << 4 << 1 << QList<int>{1, 2};
    // The empty row gives nothing to hand on, so moving the mouse from it asks for no drag.
    QTest::addRow("the_empty_row_of_no_result") << QList<QByteArray>{{}} << false << 1 << 1 << 0 << QList<int>{};
}

// Pressing the mouse on a highlighted row and moving it asks to drag out
// what the grid hands on; from any other row the highlight grows as the
// mouse moves, as it always did.
void tst_StringGrid::dragFromAHighlightedRow()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(bool, extendFirst);
    QFETCH(int, pressed);
    QFETCH(int, movedTo);
    QFETCH(int, drags);
    QFETCH(QList<int>, handedOn);

    StringGrid grid;
    grid.resize(300, 200);
    grid.setRowCount(static_cast<int>(names.size()) + 1);
    for (int i = 0; i < names.size(); ++i)
        grid.setCell(i + 1, names[i]);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    if (extendFirst)
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QSignalSpy dragged(&grid, &StringGrid::dragRequested);
    const auto centre = [&grid](int row) { return grid.visualRect(grid.model()->index(row - 1, 0)).center(); };
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(pressed));
    // When press and target are the same row, the mouse still has to travel, so it goes 30 pixels
    // further down.
    const QPoint away = centre(movedTo) + QPoint(0, pressed == movedTo ? 30 : 0);
    QTest::mouseMove(grid.viewport(), (centre(pressed) + away) / 2);
    QTest::mouseMove(grid.viewport(), away);
    if (dragged.isEmpty())
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, away);
    // Two moves follow the press, yet a drag is requested at most once.
    QCOMPARE(dragged.size(), drags);
    QCOMPARE(grid.rowsToHandOn(), handedOn);
}

QTEST_MAIN(tst_StringGrid)
#include "tst_StringGrid.moc"
