#pragma once

// The folder list's items as lines of text, for comparisons that show what
// differs, and the lookups its tests share.

#include "widgets/DirectoryListBox.h"

#include <QListWidgetItem>
#include <QStringList>
#include <QTest>

namespace support {

// Linux: path bytes are percent-encoded, all but '/', so that a failing
// comparison shows them. Windows: the path as it is.
inline QString row(int depth, const QString& text, const widgets::NativeText& path)
{
#ifdef _WIN32
    const QString shown = path;
#else
    const QString shown = QString::fromLatin1(path.toPercentEncoding("/"));
#endif
    return QStringLiteral("%1 %2 %3").arg(depth).arg(text, shown);
}

inline widgets::NativeText pathOf(const QListWidgetItem* item)
{
    return item->data(widgets::DirectoryListBox::PathRole).value<widgets::NativeText>();
}

// One line per item: depth, text and path.
inline QStringList rows(const widgets::DirectoryListBox& box)
{
    QStringList lines;
    for (int i = 0; i < box.count(); ++i) {
        const QListWidgetItem* item = box.item(i);
        lines << row(item->data(widgets::DirectoryListBox::DepthRole).toInt(), item->text(), pathOf(item));
    }
    return lines;
}

inline QListWidgetItem* itemFor(const widgets::DirectoryListBox& box, const widgets::NativeText& path)
{
    for (int i = 0; i < box.count(); ++i) {
        if (pathOf(box.item(i)) == path)
            return box.item(i);
    }
    return nullptr;
}

inline widgets::NativeText currentPath(const widgets::DirectoryListBox& box)
{
    return box.currentItem() ? pathOf(box.currentItem()) : widgets::NativeText();
}

inline bool show(widgets::DirectoryListBox& box)
{
    box.resize(400, 900);
    box.show();
    box.setFocus();
    return QTest::qWaitForWindowExposed(&box);
}

} // namespace support
