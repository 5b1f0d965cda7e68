// Path functions every file layer uses: making a path full, splitting off the file name and the extension.
// Sizes are destination sizes in bytes; every output is bounded by its size and terminated.
#pragma once

#include <cstddef>

// Longest path the file layer handles, in UTF-16 units with the terminator (Windows' long-path limit).
inline constexpr size_t FILE_PATH_MAX_UNITS = 32768;

// The full path of path against currentDir (null: the installed table's current directory). Both '\\' and '/'
// separate parts; ".", ".." and empty parts are resolved; parts are joined with '\\'. A path with a drive
// ("C:") keeps it; a path that starts with a separator is rooted at the current directory's drive, or, when the
// current directory has no drive (a Linux path such as "/home/x"), at the root, written "\\". ".." never climbs
// above the drive or the root. A null path gives the current directory. 0; -1 when the result does not fit
// (the destination then holds an empty string).
int ConvertToFullPath(const char16_t* path, char16_t* dest, size_t destBytes, const char16_t* currentDir);
// The same in the library's narrow format (converted through the wide form, so any narrow format works).
int ConvertToFullPathNarrow(const char* path, char* dest, size_t destBytes, const char* currentDir);

// Splits at the last '\\', '/' or ':': the file name follows it, the directory precedes it (the separator
// belongs to neither). Without a separator the file name is the whole path and the directory is empty. Either
// destination may be null. 0; -1 when an output had to be cut to fit (it is still terminated).
int SplitPathAtLastSeparator(const char16_t* path, char16_t* fileName, size_t fileNameBytes, char16_t* directory,
                             size_t directoryBytes);
// Takes the file-name part (at most 255 units) and splits it at its last '.': the base name precedes it, the
// extension follows it (each at most 127 units). Without a '.' the base name is the whole file name and the
// extension empty. Either destination may be null. 0; -1 when an output had to be cut to fit.
int SplitBaseNameAndExtension(const char16_t* path, char16_t* baseName, size_t baseNameBytes, char16_t* extension,
                              size_t extensionBytes);
