#pragma once

#include <string>
#include <vector>

namespace platform {

// The process's current folder and the folders in a folder, by raw bytes.

// The current folder as the system spells it (no "..", no links, no
// trailing separator but at a root); empty when it cannot be determined,
// for instance after it was removed.
std::string currentDirectory();

// Makes path the process's current folder and returns it as the system
// spells it. Throws EInOutError when it cannot be entered, or vanished
// right after; the current folder then stays as it was.
std::string changeDirectory(const std::string& path);

#ifndef _WIN32
// A descriptor of the folder at path for reading its entries, or -1 with
// errno set. Also below PATH_MAX: a path too long for the kernel in one
// piece is walked one folder at a time.
int openFolder(const std::string& path);
#endif

// Names of the folders in dir, links to folders included, "." and ".." left
// out, in the order the system lists them; none when dir cannot be read.
std::vector<std::string> subfolderNames(const std::string& dir);

// The folder's path followed by one separator, as searching and opening
// take it; empty for an empty path, which names no folder. Linux: "/a/b/",
// and "/" at the root. Windows: "c:\a\b\" (one backslash each), and at a
// drive's root "c:\\" (two), which the system takes as one.
std::string folderPrefixOf(const std::string& directory);

// The path of the entry name in the folder dir.
std::string pathIn(const std::string& dir, const std::string& name);

// One folder on the way from a root down to a folder.
struct FolderOnPath {
    std::string path;
    std::string name; // a root is named by its path
};

// The folders from the root of path down to path itself: "/", "/a", "/a/b"
// on Linux; the drive's root "c:" plus a backslash (or a share's root
// "\\server\share" plus one) and then each folder below it on Windows.
std::vector<FolderOnPath> foldersDownTo(const std::string& path);

} // namespace platform
