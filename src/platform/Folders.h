#pragma once

#include "platform/NativeString.h"

#include <string>
#include <vector>

namespace platform {

// The process's current folder and the folders in a folder, by the names
// the system holds (NativeString), of any length.

// The current folder as the system spells it (no "..", no links, no
// trailing separator but at a root); empty when it cannot be determined,
// for instance after it was removed. Windows: a folder entered below
// MAX_PATH is the process's own; one deeper than the process can hold is
// kept here, while the process stays in the deepest folder above it that it
// can hold, and is reported as long as the process has not moved.
NativeString currentDirectory();

// Makes path the process's current folder and returns it as the system
// spells it. Throws EInOutError when it cannot be entered, or vanished
// right after; the current folder then stays as it was.
NativeString changeDirectory(const NativeString& path);

#ifndef _WIN32
// A descriptor of the folder at path for reading its entries, or -1 with
// errno set. Also below PATH_MAX: a path too long for the kernel in one
// piece is walked one folder at a time.
int openFolder(const std::string& path);
#endif

// Names of the folders in dir, links to folders included, "." and ".." left
// out, in the order the system lists them; none when dir cannot be read.
std::vector<NativeString> subfolderNames(const NativeString& dir);

// The folder's path followed by one separator, as searching and opening
// take it; empty for an empty path, which names no folder. Linux: "/a/b/",
// and "/" at the root. Windows: "c:\a\b\" (one backslash each), and at a
// drive's root "c:\\" (two), which the system takes as one.
NativeString folderPrefixOf(const NativeString& directory);

// The path of the entry name in the folder dir.
NativeString pathIn(const NativeString& dir, const NativeString& name);

// One folder on the way from a root down to a folder.
struct FolderOnPath {
    NativeString path;
    NativeString name; // a root is named by its path
};

// The folders from the root of path down to path itself: "/", "/a", "/a/b"
// on Linux; the drive's root "c:" plus a backslash (or a share's root
// "\\server\share" plus one) and then each folder below it on Windows.
std::vector<FolderOnPath> foldersDownTo(const NativeString& path);

#ifdef _WIN32
// The form the system's calls take path in, of any length: "\\?\c:\a\b",
// and "\\?\UNC\server\share\a" for a share. The path is made full
// (a relative one from currentDirectory()), '/' becomes '\', repeated
// separators become one, "." and ".." are resolved, a separator at the end
// goes but at a root. Every other part is kept exactly: a name that ends in a
// dot or a blank names that very entry, which the plain form would not.
// Paths already in that form or naming a device ("\\.\") stay as they are.
std::wstring extendedPath(const std::wstring& path);

// Whether the plain form of path names exactly what extendedPath(path)
// names and fits the calls that take no other (the process's current
// folder, the shell): at most MAX_PATH - 2 characters (room for the
// separator a current folder ends in and the terminator), and no part
// ending in a dot or a blank.
bool plainFormHolds(const std::wstring& path);
#endif

} // namespace platform
