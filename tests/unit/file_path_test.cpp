// Splitting paths into drive, folder, name and extension, and the small path helpers.
#include "base/file_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/platform.h"

namespace {

// The rows pin where each part ends. Separators stay with the directory, and the extension runs
// from the last dot of the final component, so the dot in the folder "b.c" is not one. A server
// followed by a separator counts as a drive even with an empty share, while "\\srv" alone splits
// into a directory and a name.
TEST(FilePath, SplitPathTable) {
    struct Case {
        const char16_t* path;
        const char16_t* drive;
        const char16_t* directory;
        const char16_t* name;
        const char16_t* extension;
    };
    const Case cases[] = {
        {u"//srv/share/dir/f.tar.gz", u"//srv/share", u"/dir/", u"f.tar", u".gz"},
        {u"C:f", u"C:", u"", u"f", u""},
        {u"C:\\a\\b.c\\name", u"C:", u"\\a\\b.c\\", u"name", u""},
        {u"\\\\srv\\share", u"\\\\srv\\share", u"", u"", u""},
        {u"\\\\srv\\", u"\\\\srv\\", u"", u"", u""},
        {u"\\\\srv", u"", u"\\\\", u"srv", u""},
        {u"dir/.hidden", u"", u"dir/", u"", u".hidden"},
        {u"name.", u"", u"", u"name", u"."},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        // The question marks make an output that was never written differ from one that was
        // correctly set to empty.
        std::u16string drive = u"?", directory = u"?", name = u"?", extension = u"?";
        SplitPath(c.path, &drive, &directory, &name, &extension);
        EXPECT_EQ(drive, c.drive);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(extension, c.extension);
    }
    std::u16string folder, fileName, extension;
    // The folder is drive and directory joined, "C:" and "\x\", and the file name keeps its
    // extension.
    SplitFolderAndFileName(u"C:\\x\\y.txt", &folder, &fileName);
    EXPECT_EQ(folder, u"C:\\x\\");
    EXPECT_EQ(fileName, u"y.txt");
    SplitFolderNameExtension(u"//s/h/y.txt", &folder, nullptr, &extension);
    EXPECT_EQ(folder, u"//s/h/");
    EXPECT_EQ(extension, u".txt");
    // Over the limit every output is emptied; any output may be left out.
    std::u16string tooLong(kMaxPathChars + 1, u'a');
    // The variable still holds "y.txt" from above, so an empty result shows that it was really
    // cleared.
    SplitPath(tooLong.c_str(), nullptr, nullptr, &fileName, nullptr);
    EXPECT_EQ(fileName, u"");
    // The limit itself is still allowed; only one unit more is refused.
    std::u16string atLimit(kMaxPathChars, u'a');
    SplitPath(atLimit.c_str(), nullptr, nullptr, &fileName, nullptr);
    EXPECT_EQ(fileName, atLimit);
}

// This check is stricter than SplitPath: it wants backslashes and a share after the server, so
// "//srv/share" is refused here although SplitPath takes it as a drive.
TEST(FilePath, UncPathsAndVolumes) {
    EXPECT_TRUE(IsUncPath(u"\\\\srv\\share"));
    EXPECT_FALSE(IsUncPath(u"\\\\srv"));
    EXPECT_FALSE(IsUncPath(u"//srv/share"));
    EXPECT_FALSE(IsUncPath(nullptr));
    std::u16string current = plat::CurrentDirectory();
    // Trailing blanks and tabs must be ignored. The expected answer relies on the tests running
    // from a fixed volume.
    EXPECT_EQ(GetDriveTypeOfPath((current + u"  \t").c_str()), plat::kDriveFixed);
    EXPECT_EQ(GetDriveTypeOfPath(u"/no/such/folder/here"), plat::kDriveNoRootDir);
}

TEST(FilePath, WorkingDirectoryFitsOrFails) {
    std::u16string current = plat::CurrentDirectory();
    char16_t buffer[kMaxPathChars + 1];
    // Either answer can be right, depending on how deep the tests run, so the expectation is
    // computed from the actual length.
    ASSERT_EQ(GetWorkingDirectory(buffer, kMaxPathChars + 1), current.size() <= kMaxPathChars);
    if (current.size() <= kMaxPathChars) {
        EXPECT_EQ(std::u16string(buffer), current);
    }
    // Two units hold one character and the terminator, so the working directory must be longer
    // than that for the failure expected here. A failed call empties the text and leaves the
    // second unit alone.
    char16_t small[2] = {u'#', u'#'};
    EXPECT_FALSE(GetWorkingDirectory(small, 2));
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[1], u'#');
    EXPECT_FALSE(GetWorkingDirectory(small, 0));
}

}  // namespace
