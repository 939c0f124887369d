#pragma once

// Folders made and removed by raw bytes, for tests whose names are not
// valid UTF-8 (QTemporaryDir cannot remove those).

#include <QByteArray>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

namespace rawpaths {

inline bool makeDir(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

inline bool removeTree(const QByteArray& path)
{
    return ::nftw(path.constData(),
                  [](const char* entry, const struct stat*, int, struct FTW*) { return std::remove(entry); },
                  16, FTW_DEPTH | FTW_PHYS)
        == 0;
}

} // namespace rawpaths
