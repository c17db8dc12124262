/*
 * Splits Windows-style paths, reads the working directory and asks the platform for a volume's
 * kind. SplitPath does the parsing: DriveLength finds the end of the drive or share, the last
 * separator after it ends the directory, and the last dot after that starts the extension. The two
 * other split functions call it and join its pieces.
 */
#include "base/file_path.h"

#include "base/text_util.h"
#include "base/wtext.h"
#include "platform/file.h"
#include "platform/platform.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The length of the drive part: "X:", or a share prefix "\\server\share" (the whole path when the
// share runs to its end or nothing follows the server's separator), or 0.
size_t DriveLength(const std::u16string& path) {
    if (path.size() >= 2 && path[1] == u':') return 2;
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
    size_t server = 2;
    while (server < path.size() && !IsSeparator(path[server])) ++server;
    if (server == path.size()) return 0;  // no separator after the server's name
    size_t share = server + 1;
    if (share == path.size()) return path.size();
    while (share < path.size() && !IsSeparator(path[share])) ++share;
    // In "\\server\share\a" the share starts at 9 and ends at 14, so the separator after it
    // belongs to the directory.
    return share;
}

}  // namespace

void SplitPath(const char16_t* path, std::u16string* drive, std::u16string* directory, std::u16string* name,
               std::u16string* extension) {
    // Clearing comes first so that the early return below leaves empty outputs rather than old
    // contents.
    for (std::u16string* out : {drive, directory, name, extension})
        if (out != nullptr) out->clear();
    size_t length = WLen(path);
    if (length == 0 || length > kMaxPathChars) return;
    std::u16string text(path, length);
    size_t driveEnd = DriveLength(text);
    size_t directoryEnd = driveEnd;
    for (size_t i = driveEnd; i < text.size(); ++i)
        if (IsSeparator(text[i])) directoryEnd = i + 1;
    size_t dot = text.rfind(u'.');
    // A dot in a folder name does not count: in "C:\a.b\file" the last dot is at 4, before
    // directoryEnd at 7, so the extension is empty. A name like ".cfg" is all extension.
    size_t nameEnd = dot != std::u16string::npos && dot >= directoryEnd ? dot : text.size();
    if (drive != nullptr) *drive = text.substr(0, driveEnd);
    if (directory != nullptr) *directory = text.substr(driveEnd, directoryEnd - driveEnd);
    if (name != nullptr) *name = text.substr(directoryEnd, nameEnd - directoryEnd);
    if (extension != nullptr) *extension = text.substr(nameEnd);
}

void SplitFolderNameExtension(const char16_t* path, std::u16string* folder, std::u16string* name,
                              std::u16string* extension) {
    std::u16string drive;
    std::u16string directory;
    SplitPath(path, &drive, &directory, name, extension);
    if (folder != nullptr) *folder = drive + directory;
}

void SplitFolderAndFileName(const char16_t* path, std::u16string* folder, std::u16string* fileName) {
    std::u16string name;
    std::u16string extension;
    SplitFolderNameExtension(path, folder, &name, &extension);
    if (fileName != nullptr) *fileName = name + extension;
}

bool GetWorkingDirectory(char16_t* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    buffer[0] = 0;
    plat::LastErrorSaver keep;
    std::u16string current = plat::CurrentDirectory();
    // `size` counts the terminator, so a directory of 10 characters needs a buffer of at least 11.
    if (current.empty() || current.size() > kMaxPathChars || current.size() >= size) return false;
    StrCopyW(buffer, size, current.c_str());
    return true;
}

uint32_t GetDriveTypeOfPath(const char16_t* path) {
    char16_t folder[kMaxPathChars + 1];
    StrCopyW(folder, sizeof folder / sizeof folder[0], path);
    TrimRightSpaceW(folder);
    return plat::DriveType(folder);
}

bool IsUncPath(const char16_t* path) {
    // Only '\' counts here, whereas DriveLength also takes '/'. The tests run left to right, so a
    // shorter text stops at its terminator before path + 2 is read.
    return path != nullptr && path[0] == u'\\' && path[1] == u'\\' && WChr(path + 2, u'\\') != nullptr;
}
