#pragma once

// The folder list's items as lines of text, for comparisons that show what
// differs, and the lookups its tests share.

#include "platform/widgets/DirectoryListBox.h"

#include <QListWidgetItem>
#include <QStringList>
#include <QTest>

namespace support {

// Path bytes are percent-encoded, all but these, so that a failing
// comparison shows them.
#ifdef _WIN32
inline constexpr char kPathKeep[] = ":\\";
#else
inline constexpr char kPathKeep[] = "/";
#endif

inline QString row(int depth, const QString& text, const QByteArray& path)
{
    return QStringLiteral("%1 %2 %3").arg(depth).arg(text, QString::fromLatin1(path.toPercentEncoding(kPathKeep)));
}

// One line per item: depth, text and path.
inline QStringList rows(const platform::DirectoryListBox& box)
{
    QStringList lines;
    for (int i = 0; i < box.count(); ++i) {
        const QListWidgetItem* item = box.item(i);
        lines << row(item->data(platform::DirectoryListBox::DepthRole).toInt(), item->text(),
                     item->data(platform::DirectoryListBox::PathRole).toByteArray());
    }
    return lines;
}

inline QListWidgetItem* itemFor(const platform::DirectoryListBox& box, const QByteArray& path)
{
    for (int i = 0; i < box.count(); ++i) {
        if (box.item(i)->data(platform::DirectoryListBox::PathRole).toByteArray() == path)
            return box.item(i);
    }
    return nullptr;
}

inline QByteArray currentPath(const platform::DirectoryListBox& box)
{
    return box.currentItem() ? box.currentItem()->data(platform::DirectoryListBox::PathRole).toByteArray()
                             : QByteArray();
}

inline bool show(platform::DirectoryListBox& box)
{
    box.resize(400, 900);
    box.show();
    box.setFocus();
    return QTest::qWaitForWindowExposed(&box);
}

} // namespace support
