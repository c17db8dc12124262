// Path services of the file layer: splitting paths, the working directory and the kind of a volume.
//
// Paths follow the Windows forms the host's names use: a drive ("C:") or a share ("\\server\share",
// also written with '/'), then folders ending in '\' or '/', a name and an extension from the last
// '.'. Nothing here records an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest path these services take, in characters.
constexpr size_t kMaxPathChars = 260;

// Splits `path` into its drive, directory (with its final separator), name and extension (with its
// '.'). Any output may be null. A path longer than kMaxPathChars empties every output.
void SplitPath(const char16_t* path, std::u16string* drive, std::u16string* directory, std::u16string* name,
               std::u16string* extension);
// folder = drive followed by directory.
void SplitFolderNameExtension(const char16_t* path, std::u16string* folder, std::u16string* name,
                              std::u16string* extension);
// file name = name followed by extension.
void SplitFolderAndFileName(const char16_t* path, std::u16string* folder, std::u16string* fileName);

// The current directory into a buffer of `size` units; true when it fits in kMaxPathChars characters
// and in the buffer. A buffer that gets nothing holds the empty text (when size is not 0).
bool GetWorkingDirectory(char16_t* buffer, size_t size);

// The kind of volume (plat::kDrive*) holding a folder: the path is cut to kMaxPathChars characters and
// trailing white space is dropped first.
uint32_t GetDriveTypeOfPath(const char16_t* path);

// Whether the path starts with two '\' and holds another '\' after them.
bool IsUncPath(const char16_t* path);
