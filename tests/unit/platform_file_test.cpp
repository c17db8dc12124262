// File handles of the platform layer: dispositions, share modes, positions and per-handle locks.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own and keeps track of the handles opened through
// Open. Handles a test leaves open, for instance after a failed ASSERT, are closed in TearDown
// before the directory is removed.
class PlatformFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("nmdrv_pf_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name repeats when the same test runs again with the same seed, so leftovers of an
        // earlier run are cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (plat::FileHandle h : open_) plat::CloseFile(h);
        fs::remove_all(dir_);
    }

    std::u16string PathOf(const char* name) const { return (dir_ / name).u16string(); }
    void MakeFile(const char* name, const std::string& content) const {
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    // Reads through the standard library rather than a platform handle. A missing file also reads
    // as an empty string, so a test that must tell the two apart has to check for existence as
    // well.
    std::string Content(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Only successful opens are recorded, so a test can expect a refusal without leaving an
    // invalid handle for TearDown.
    plat::FileHandle Open(const char* name, uint32_t access, uint32_t share, uint32_t disposition) {
        plat::FileHandle h = plat::OpenFile(PathOf(name).c_str(), access, share, disposition, 0);
        if (h != plat::kInvalidFile) open_.push_back(h);
        return h;
    }
    bool Close(plat::FileHandle h) {
        // The handle is forgotten before it is closed, so that TearDown does not close it a second
        // time.
        std::erase(open_, h);
        return plat::CloseFile(h);
    }

    static constexpr uint32_t kRW = plat::kGenericRead | plat::kGenericWrite;
    static constexpr uint32_t kShareAll = plat::kFileShareRead | plat::kFileShareWrite | plat::kFileShareDelete;

    fs::path dir_;
    std::vector<plat::FileHandle> open_;
};

TEST_F(PlatformFile, DispositionsOnExistingAndMissingFiles) {
    struct Case {
        uint32_t disposition;
        bool exists;
        bool opens;
        uint32_t lastError;
        const char* contentAfter;  // null: no file
    };
    // Opening an existing file with kCreateAlways or kOpenAlways succeeds and still reports
    // kErrorAlreadyExists; the other successful opens report 0. An empty contentAfter means that
    // the file exists with no bytes, while null means that it must not exist at all.
    const Case cases[] = {
        {plat::kCreateNew, false, true, 0, ""},
        {plat::kCreateNew, true, false, plat::kErrorFileExists, "old"},
        {plat::kCreateAlways, false, true, 0, ""},
        {plat::kCreateAlways, true, true, plat::kErrorAlreadyExists, ""},
        {plat::kOpenExisting, false, false, plat::kErrorFileNotFound, nullptr},
        {plat::kOpenExisting, true, true, 0, "old"},
        {plat::kOpenAlways, false, true, 0, ""},
        {plat::kOpenAlways, true, true, plat::kErrorAlreadyExists, "old"},
        {plat::kTruncateExisting, false, false, plat::kErrorFileNotFound, nullptr},
        {plat::kTruncateExisting, true, true, 0, ""},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "f");
        if (c.exists) MakeFile("f", "old");
        // An arbitrary value is set beforehand so that the rows expecting 0 prove that a
        // successful open resets the last error.
        plat::SetLastError(12345);
        plat::FileHandle h = Open("f", kRW, 0, c.disposition);
        EXPECT_EQ(h != plat::kInvalidFile, c.opens) << c.disposition << " " << c.exists;
        EXPECT_EQ(plat::GetLastError(), c.lastError) << c.disposition << " " << c.exists;
        if (h != plat::kInvalidFile) {
            EXPECT_TRUE(Close(h));
        }
        EXPECT_EQ(fs::exists(dir_ / "f"), c.contentAfter != nullptr) << c.disposition;
        if (c.contentAfter != nullptr) {
            EXPECT_EQ(Content("f"), c.contentAfter) << c.disposition << " " << c.exists;
        }
    }
}

TEST_F(PlatformFile, OpenRefusesBadArguments) {
    EXPECT_EQ(plat::OpenFile(nullptr, kRW, 0, plat::kOpenAlways, 0), plat::kInvalidFile);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidParameter);
    // 9 is none of the dispositions, and must be refused before a file is created for it.
    EXPECT_EQ(Open("f", kRW, 0, 9), plat::kInvalidFile);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidParameter);
    // A directory cannot be opened as a file, and the error is access denied rather than file not
    // found.
    EXPECT_EQ(plat::OpenFile(dir_.u16string().c_str(), plat::kGenericRead, kShareAll, plat::kOpenExisting, 0),
              plat::kInvalidFile);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
    EXPECT_FALSE(plat::CloseFile(plat::kInvalidFile));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidHandle);
}

TEST_F(PlatformFile, ShareModesDenyConflictingOpensAndDeletes) {
    MakeFile("f", "abc");
    plat::FileHandle reader = Open("f", plat::kGenericRead, plat::kFileShareRead, plat::kOpenExisting);
    ASSERT_NE(reader, plat::kInvalidFile);
    // The open handle does not share writing, and a new writer would not share its reading.
    EXPECT_EQ(Open("f", plat::kGenericWrite, kShareAll, plat::kOpenExisting), plat::kInvalidFile);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorSharingViolation);
    // Sharing is checked in both directions. The reader allows other readers, but this open does
    // not share reading while the first handle is reading, so it is refused too.
    EXPECT_EQ(Open("f", plat::kGenericRead, plat::kFileShareWrite, plat::kOpenExisting), plat::kInvalidFile);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorSharingViolation);
    // A refused CREATE_ALWAYS must not have emptied the file.
    EXPECT_EQ(Open("f", kRW, kShareAll, plat::kCreateAlways), plat::kInvalidFile);
    EXPECT_EQ(Content("f"), "abc");
    EXPECT_NE(Open("f", plat::kGenericRead, plat::kFileShareRead, plat::kOpenExisting), plat::kInvalidFile);
    // Two readers are open by now and neither shares deletion, so the delete is refused until both
    // are closed.
    EXPECT_FALSE(plat::DeleteFile(PathOf("f").c_str()));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorSharingViolation);
    // Close erases from open_, so the loop runs over a copy to keep its iterators valid.
    for (plat::FileHandle h : std::vector<plat::FileHandle>(open_)) Close(h);
    EXPECT_TRUE(plat::DeleteFile(PathOf("f").c_str()));
    EXPECT_FALSE(plat::DeleteFile(PathOf("f").c_str()));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
}

TEST_F(PlatformFile, ReadWriteSeekAndEnd) {
    plat::FileHandle h = Open("f", kRW, 0, plat::kCreateAlways);
    ASSERT_NE(h, plat::kInvalidFile);
    uint32_t n = 0;
    ASSERT_TRUE(plat::WriteFile(h, "hello world", 11, &n));
    EXPECT_EQ(n, 11u);
    int64_t pos = -1;
    // Five bytes back from the end of an 11-byte file is position 6, where "world" begins.
    ASSERT_TRUE(plat::SeekFile(h, -5, plat::kFileEnd, &pos));
    EXPECT_EQ(pos, 6);
    char buf[16] = {};
    ASSERT_TRUE(plat::ReadFile(h, buf, sizeof buf, &n));
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buf, n), "world");
    // Reading at the end of the file is a success with 0 bytes, not an error.
    ASSERT_TRUE(plat::ReadFile(h, buf, sizeof buf, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(plat::SeekFile(h, -1, plat::kFileBegin, &pos));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorNegativeSeek);
    ASSERT_TRUE(plat::SeekFile(h, 0, plat::kFileCurrent, &pos));
    EXPECT_EQ(pos, 11) << "a refused seek keeps the position";
    ASSERT_TRUE(plat::SeekFile(h, 5, plat::kFileBegin, nullptr));
    // The file is cut at the current position, so the seek to 5 decides the new size.
    ASSERT_TRUE(plat::SetEndOfFile(h));
    int64_t size = 0;
    ASSERT_TRUE(plat::GetFileSize(h, &size));
    EXPECT_EQ(size, 5);
    // Seeking past the end is allowed and does not change the size by itself; SetEndOfFile then
    // extends the file from 5 to 100 bytes.
    ASSERT_TRUE(plat::SeekFile(h, 100, plat::kFileBegin, nullptr));
    ASSERT_TRUE(plat::SetEndOfFile(h));
    ASSERT_TRUE(plat::GetFileSize(h, &size));
    EXPECT_EQ(size, 100);
    EXPECT_TRUE(plat::FlushFile(h));
    // The position is 100 here, so adding INT64_MAX would overflow. The seek must be refused
    // instead of wrapping to a negative position.
    EXPECT_FALSE(plat::SeekFile(h, INT64_MAX, plat::kFileCurrent, nullptr));
}

TEST_F(PlatformFile, AccessIsEnforcedPerHandle) {
    MakeFile("f", "abc");
    plat::FileHandle reader = Open("f", plat::kGenericRead, kShareAll, plat::kOpenExisting);
    // Starts at a non-zero value to show that a refused write sets the count to 0.
    uint32_t n = 7;
    EXPECT_FALSE(plat::WriteFile(reader, "x", 1, &n));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
    EXPECT_EQ(n, 0u);
    // Both handles share everything, so the opens succeed; what is refused afterwards depends only
    // on the access that each handle asked for.
    plat::FileHandle writer = Open("f", plat::kGenericWrite, kShareAll, plat::kOpenExisting);
    char c;
    EXPECT_FALSE(plat::ReadFile(writer, &c, 1, &n));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
}

TEST_F(PlatformFile, LocksConflictBetweenTwoHandlesOfOneProcess) {
    MakeFile("f", "");
    plat::FileHandle a = Open("f", kRW, kShareAll, plat::kOpenExisting);
    plat::FileHandle b = Open("f", kRW, kShareAll, plat::kOpenExisting);
    // Handle a now holds bytes 100 to 109 exclusively. Of the ranges tried below, 95+5 ends at
    // byte 99 and 110+1 starts just behind, so both are granted. 95+6 reaches byte 100 and 109+1
    // is the last locked byte, so both are refused, the latter even as a shared lock.
    ASSERT_TRUE(plat::LockFileRange(a, 100, 10, true, false));
    struct Case {
        uint64_t offset, length;
        bool exclusive, granted;
    };
    // Ranges past the end of the file are lockable; only overlaps with a's range conflict.
    for (const Case& c : {Case{95, 5, true, true}, Case{95, 6, true, false}, Case{109, 1, false, false},
                          Case{110, 1, true, true}, Case{0, 1000, false, false}}) {
        bool got = plat::LockFileRange(b, c.offset, c.length, c.exclusive, false);
        EXPECT_EQ(got, c.granted) << c.offset << "+" << c.length;
        if (got) {
            // A granted range is released at once, so that each case meets only the lock held by
            // a.
            EXPECT_TRUE(plat::UnlockFileRange(b, c.offset, c.length));
        } else {
            EXPECT_EQ(plat::GetLastError(), plat::kErrorLockViolation);
        }
    }
    // A handle cannot take an overlapping exclusive lock of its own either.
    EXPECT_FALSE(plat::LockFileRange(a, 105, 1, true, false));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorLockViolation);
    // An unlock names exactly a locked range.
    EXPECT_FALSE(plat::UnlockFileRange(a, 100, 5));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorNotLocked);
    // The range is locked, but by a; a handle can release only its own locks.
    EXPECT_FALSE(plat::UnlockFileRange(b, 100, 10));
    EXPECT_TRUE(plat::UnlockFileRange(a, 100, 10));
    EXPECT_TRUE(plat::LockFileRange(b, 100, 10, true, false));
    // Closing a handle gives its locks up.
    EXPECT_TRUE(Close(b));
    // Handle b held this same range when it was closed, so the lock can be granted only if closing
    // released it.
    EXPECT_TRUE(plat::LockFileRange(a, 100, 10, true, false));
}

TEST_F(PlatformFile, SharedLocksOverlapAndSurviveEachOther) {
    MakeFile("f", "");
    plat::FileHandle a = Open("f", kRW, kShareAll, plat::kOpenExisting);
    plat::FileHandle b = Open("f", kRW, kShareAll, plat::kOpenExisting);
    ASSERT_TRUE(plat::LockFileRange(a, 0, 10, false, false));
    ASSERT_TRUE(plat::LockFileRange(a, 5, 10, false, false));
    // Three shared locks now overlap: a holds 0 to 9 and 5 to 14, and b holds 0 to 14.
    ASSERT_TRUE(plat::LockFileRange(b, 0, 15, false, false));
    EXPECT_TRUE(plat::LockFileRange(b, 20, 1, true, false));
    // Giving up a's first range keeps bytes 5..14 shared-locked by its second one.
    ASSERT_TRUE(plat::UnlockFileRange(a, 0, 10));
    // Handle b has to give up its own shared lock first, because that would also block the
    // exclusive locks it asks for next.
    ASSERT_TRUE(plat::UnlockFileRange(b, 0, 15));
    EXPECT_TRUE(plat::LockFileRange(b, 0, 5, true, false));
    EXPECT_FALSE(plat::LockFileRange(b, 5, 1, true, false));
    // Bytes 5 and 14 are the two ends of what a still holds, while byte 15 is the first free one.
    // The checks would notice if unlocking 0 to 9 had also freed the part shared with the second
    // range.
    EXPECT_FALSE(plat::LockFileRange(b, 14, 1, true, false));
    EXPECT_TRUE(plat::LockFileRange(b, 15, 1, true, false));
}

TEST_F(PlatformFile, LockArgumentsOutsideTheRangeAreRefused) {
    plat::FileHandle a = Open("f", kRW, kShareAll, plat::kCreateAlways);
    // The cases are an empty range, an offset beyond the signed 64-bit range, and a range whose
    // end, 1 + INT64_MAX, is one past the largest signed value.
    for (auto [offset, length] : {std::pair<uint64_t, uint64_t>{0, 0}, {UINT64_MAX, 1}, {1, uint64_t(INT64_MAX)}}) {
        EXPECT_FALSE(plat::LockFileRange(a, offset, length, true, false)) << offset << "+" << length;
        EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidParameter);
    }
    // This range ends exactly at INT64_MAX, the largest end that is accepted.
    EXPECT_TRUE(plat::LockFileRange(a, uint64_t(INT64_MAX) - 1, 1, true, false));
}

TEST_F(PlatformFile, WaitingLockIsGrantedWhenReleased) {
    MakeFile("f", "");
    plat::FileHandle a = Open("f", kRW, kShareAll, plat::kOpenExisting);
    plat::FileHandle b = Open("f", kRW, kShareAll, plat::kOpenExisting);
    ASSERT_TRUE(plat::LockFileRange(a, 0, 2, true, false));
    std::atomic<bool> granted{false};
    std::thread waiter([&] {
        // The last argument asks to wait, so this call blocks on the exclusive lock of a instead
        // of failing with a lock violation.
        EXPECT_TRUE(plat::LockFileRange(b, 0, 1, false, true));
        granted = true;
    });
    // Gives the waiter time to reach the lock. If it is slow to start, granted is still false, so
    // the delay cannot make the next check fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(granted.load());
    // The unlock must come before the join, since the waiter cannot finish while a holds the
    // range.
    ASSERT_TRUE(plat::UnlockFileRange(a, 0, 2));
    waiter.join();
    EXPECT_TRUE(granted.load());
}

TEST_F(PlatformFile, FullPathNameIsAbsoluteNormalAndSized) {
    struct Case {
        const char16_t* path;
        const char16_t* full;
    };
    // In the first case the single dot and the doubled slash disappear and ".." removes c, leaving
    // /a/b/d. Going above the root stays at the root, and a trailing slash is kept.
    for (const Case& c : {Case{u"/a/./b//c/../d", u"/a/b/d"}, Case{u"/../x", u"/x"}, Case{u"/a/b/", u"/a/b/"},
                          Case{u"/", u"/"}}) {
        char16_t out[64];
        // On success the result is the length without the terminator, so out[n] is the terminating
        // zero.
        uint32_t n = plat::FullPathName(c.path, 64, out);
        EXPECT_EQ(std::u16string(out, n), c.full);
        EXPECT_EQ(out[n], 0);
    }
    std::u16string relative = plat::JoinPath(plat::CurrentDirectory(), u"name.txt");
    char16_t out[4096];
    uint32_t n = plat::FullPathName(u"./name.txt", 4096, out);
    EXPECT_EQ(std::u16string(out, n), relative);
    // Too short: nothing written, the size needed with the terminator.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // The path has 5 units and needs 6 with its terminator. A buffer of 5 is therefore still too
    // short, although the characters alone would fit.
    EXPECT_EQ(plat::FullPathName(u"/abcd", 4, small), 6u);
    EXPECT_EQ(small[0], u'x');
    EXPECT_EQ(plat::FullPathName(u"/abcd", 5, small), 6u);
    // An empty path has no full name and gives 0, which differs from the size returned for a short
    // buffer.
    EXPECT_EQ(plat::FullPathName(u"", 4, small), 0u);
}

TEST_F(PlatformFile, HandlePathAndDriveType) {
    plat::FileHandle h = Open("f", kRW, 0, plat::kCreateAlways);
    char16_t out[plat::kMaxPath];
    ASSERT_TRUE(plat::HandlePath(h, out, plat::kMaxPath));
    // The expected path is made canonical because the temporary directory may be reached through a
    // symbolic link, while the handle reports the resolved path.
    EXPECT_EQ(fs::path(std::u16string(out)), fs::canonical(dir_ / "f"));
    char16_t tiny[3];
    EXPECT_FALSE(plat::HandlePath(h, tiny, 3));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInsufficientBuffer);
    EXPECT_EQ(plat::DriveType(dir_.u16string().c_str()), plat::kDriveFixed);
    // A path that does not exist is reported as having no root directory, not as a fixed drive.
    EXPECT_EQ(plat::DriveType(PathOf("missing").c_str()), plat::kDriveNoRootDir);
}

}  // namespace
