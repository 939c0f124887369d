/*
 * Paints the program's icons with QPainter at a fixed set of sizes. The public functions pass a
 * drawing function to drawn(), which has render() run it twice per size, for the normal and the
 * disabled image. Drawing functions use 16-unit coordinates and need not know the pixel size. The
 * folder shapes build on one another: open and closed share the same back, and the current folder
 * is the open one with a dot.
 */
#include "widgets/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace widgets {

namespace {

// Drawn on a 16-unit grid, rendered at the sizes views and buttons ask for
// (and twice those for high-density screens).
constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64};

QPixmap render(int size, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on one unit is size / 16 pixels: at size 48 the coordinate 4 lands on pixel 12,
    // and pen widths grow alike.
    painter.scale(size / 16.0, size / 16.0);
    draw(painter);
    return pixmap;
}

// The disabled flag is only passed on; a drawing that ignores it, as the folders do, looks the
// same in both modes.
QIcon drawn(const std::function<void(QPainter&, bool disabled)>& draw)
{
    QIcon icon;
    for (const int size : kSizes) {
        icon.addPixmap(render(size, [&](QPainter& p) { draw(p, false); }), QIcon::Normal);
        icon.addPixmap(render(size, [&](QPainter& p) { draw(p, true); }), QIcon::Disabled);
    }
    return icon;
}

void drawCross(QPainter& painter, bool disabled)
{
    const QColor ink = disabled ? QColor(0x9a, 0x9a, 0x9a) : QColor(0xc8, 0x10, 0x10);
    // The wider, darker strokes go first, so the red ones leave a rim of (3.6 - 2.4) / 2 = 0.6
    // units on each side.
    painter.setPen(QPen(ink.darker(130), 3.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    painter.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
}

const QColor kFolderLine(0x80, 0x60, 0x10);
const QColor kFolderBack(0xe0, 0xb0, 0x30);
const QColor kFolderFront(0xf8, 0xd8, 0x60);

void drawFolderBack(QPainter& painter)
{
    QPainterPath back;
    // A one-unit pen centred on a half coordinate covers a whole unit, here 1 to 2, which keeps
    // straight edges sharp at size 16.
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(13.5, 5);
    back.lineTo(13.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    painter.setPen(QPen(kFolderLine, 1));
    painter.setBrush(kFolderBack);
    painter.drawPath(back);
}

void drawClosedFolder(QPainter& painter)
{
    drawFolderBack(painter);
    // The outline pen is still the one drawFolderBack() set.
    painter.setBrush(kFolderFront);
    painter.drawRect(QRectF(1.5, 6.5, 12, 7));
}

void drawOpenFolder(QPainter& painter)
{
    drawFolderBack(painter);
    QPainterPath front;
    // The lower edge matches that of the back, while the upper one is shifted to the right, so the
    // front seems to tilt open.
    front.moveTo(4, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(13.5, 13.5);
    front.lineTo(1.5, 13.5);
    front.closeSubpath();
    painter.setBrush(kFolderFront);
    painter.drawPath(front);
}

void drawCurrentFolder(QPainter& painter)
{
    drawOpenFolder(painter);
    // Outlined, so that it shows on the highlight too.
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0x20, 0x50, 0xc0));
    // With half the pen's width the dot ends at 16, just inside the grid.
    painter.drawEllipse(QRectF(9.5, 9.5, 6, 6));
}

} // namespace

QIcon cancelGlyph()
{
    return drawn(&drawCross);
}

QIcon folderGlyph(FolderGlyph kind)
{
    switch (kind) {
    case FolderGlyph::Open:
        return drawn([](QPainter& p, bool) { drawOpenFolder(p); });
    case FolderGlyph::Current:
        return drawn([](QPainter& p, bool) { drawCurrentFolder(p); });
    case FolderGlyph::Closed:
        break;
    }
    return drawn([](QPainter& p, bool) { drawClosedFolder(p); });
}

} // namespace widgets
