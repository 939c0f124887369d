#pragma once

// Whether a view shows that it has the keyboard focus: the same view drawn
// with and without it, and where the two images differ.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace support {

// The bounding box of the pixels that differ between view drawn focused
// and drawn while other has the focus; empty when none differ. Both must
// be in one shown, active window.
inline QRect focusDifference(QWidget* view, QWidget* other)
{
    view->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([&] { return view->hasFocus(); }))
        return {};
    const QImage focused = view->grab().toImage();
    other->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([&] { return !view->hasFocus(); }))
        return {};
    const QImage unfocused = view->grab().toImage();
    QRect box;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// How much of the top edge of rect in view's image is drawn in colour: the
// dotted frame of the focus covers about half of it.
inline double edgeShare(QWidget* view, const QRect& rect, const QColor& colour)
{
    const QImage image = view->grab().toImage();
    int hits = 0;
    for (int x = rect.left(); x <= rect.right(); ++x)
        hits += image.pixel(x, rect.top()) == colour.rgb();
    return double(hits) / rect.width();
}

} // namespace support
