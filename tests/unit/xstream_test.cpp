// The file stream and its holder on temporary files: opens, positioned I/O, copies, locks, line
// readers and the errors a failure leaves.
#include "base/xstream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/stream_holder.h"
#include "base/tstring.h"
#include "base/wtext.h"
#include "host/messages.h"
#include "host/module_error.h"
#include "host/xerror.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using plat::kGenericRead;
using plat::kGenericWrite;

constexpr uint32_t kRW = kGenericRead | kGenericWrite;
// Sharing everything lets several streams open the same file at once, which the lock tests depend
// on.
constexpr uint32_t kShareAll = plat::kFileShareRead | plat::kFileShareWrite | plat::kFileShareDelete;

// One stream reference for a test's scope.
struct Stream {
    // Create hands out a stream without a reference, so this one is the first and the destructor
    // gives it back. Pass the struct by reference, because a copy would release a reference it
    // never took.
    Stream() : s(IXStream::Create()) { s->AddRef(); }
    ~Stream() { s->Release(); }
    IXStream* operator->() const { return s; }
    IXStream* s;
};

bool Contains(const char16_t* text, const std::u16string& part) {
    return std::u16string(text).find(part) != std::u16string::npos;
}

// Rebuilds the debug line that a stream writes for its handle. The handle prints at pointer width,
// so on a 64-bit system the line takes 40 of the 64 units.
std::u16string HandleLine(plat::FileHandle h) {
    char16_t line[64];
    WFormat(line, 64, u"##(IXStream)-Handle=<%p>##", reinterpret_cast<void*>(h));
    return line;
}

// Gives each test an empty directory of its own and removes it afterwards, so file names such as f
// can be reused between tests.
class XStream : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("nmdrv_xs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off may have left a directory of this name, and its files would change
        // the outcome of the open tests.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::u16string PathOf(const char* name) const { return (dir_ / name).u16string(); }
    void MakeFile(const char* name, const std::string& content) const {
        // The temporary closes at the end of the statement, so the bytes are in the file before a
        // stream opens it. Binary mode keeps CR and LF as given.
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    std::string Content(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Opens with full sharing and no extra flags. A test that needs an exclusive file calls Open
    // itself.
    int OpenOn(Stream& s, const char* name, uint32_t disposition, uint32_t access = kRW, int* created = nullptr) {
        return s->Open(PathOf(name).c_str(), access, kShareAll, disposition, 0, created);
    }

    fs::path dir_;
};

TEST_F(XStream, OpenAlwaysTellsWhetherTheFileWasMade) {
    Stream s;
    // Starts at a value that is neither answer, so the check also shows that Open wrote to it.
    int created = 7;
    ASSERT_TRUE(OpenOn(s, "f", plat::kOpenAlways, kRW, &created));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(s->GetAccess(), kRW);
    EXPECT_EQ(std::u16string(s->GetPath()), PathOf("f"));
    ASSERT_TRUE(s->Close());
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->GetAccess(), 0u);
    ASSERT_TRUE(OpenOn(s, "f", plat::kOpenAlways, kRW, &created));
    EXPECT_EQ(created, 0);
    // The open succeeded, yet the last error tells that the file was already there. It has to be
    // read before another platform call replaces it.
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAlreadyExists);
    // CREATE_ALWAYS answers "created" even over an existing file, which it empties.
    ASSERT_TRUE(s->Write("abc", 3, nullptr));
    // The stream is still open at this point, so this also covers opening again without a Close in
    // between.
    ASSERT_TRUE(OpenOn(s, "f", plat::kCreateAlways, kRW, &created));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(s->GetSize(), 0);
}

TEST_F(XStream, FailedOpensRecordTheirMessageAndThePath) {
    struct Case {
        uint32_t disposition;
        int32_t message;  // 0: none
        const char* file;
    };
    MakeFile("locked", "x");
    Stream holder;
    // A share mode of 0 keeps others out, which makes the later opens of this file fail.
    ASSERT_TRUE(holder->Open(PathOf("locked").c_str(), kRW, 0, plat::kOpenExisting, 0, nullptr));
    // The message depends on the disposition: 28139 for opening an existing file, 28140 for
    // creating and 28002 for open-or-create. Create-new records no message, only the system code
    // and the path.
    for (const Case& c : {Case{plat::kOpenExisting, 28139, "missing"}, Case{plat::kCreateAlways, 28140, "locked"},
                          Case{plat::kOpenAlways, 28002, "locked"}, Case{plat::kCreateNew, 0, "locked"}}) {
        Stream s;
        EXPECT_FALSE(OpenOn(s, c.file, c.disposition));
        EXPECT_FALSE(s->IsOpen());
        CXError* e = s->GetError();
        EXPECT_EQ(e->GetState(), kErrorStateError);
        if (c.message != 0) {
            ASSERT_EQ(e->GetMessageNumbers().size(), 1u) << c.disposition;
            EXPECT_EQ(e->GetMessageNumbers()[0], c.message);
        } else {
            EXPECT_TRUE(e->GetMessageNumbers().empty());
        }
        EXPECT_NE(e->GetSystemErrorCode(), 0);
        // The platform's last error still holds the code of the failed open, although the error
        // was recorded in between.
        EXPECT_EQ(static_cast<uint32_t>(e->GetSystemErrorCode()), plat::GetLastError());
        EXPECT_EQ(std::u16string(e->GetInfoText(EIT_SRCFILE)), PathOf(c.file));
        // A failed open leaves the invalid handle value in the stream, and the debug line shows
        // it.
        EXPECT_TRUE(Contains(e->GetDebugText(), HandleLine(plat::kInvalidFile)));
    }
    // The error is cleared by the next open.
    Stream s;
    // The same stream fails first and then succeeds, which shows that the old error does not
    // stick.
    EXPECT_FALSE(OpenOn(s, "missing", plat::kOpenExisting));
    ASSERT_TRUE(OpenOn(s, "f", plat::kCreateAlways));
    EXPECT_EQ(s->GetError()->GetState(), kErrorStateNone);
}

TEST_F(XStream, FullPathThatDoesNotFitFailsTheOpen) {
    // The file name alone fits the platform's limit on this system; the full path does not.
    std::string longName(plat::kMaxPath - 10, 'n');
    Stream s;
    // The directory plus a name ten units below the limit is longer than the limit. The open is
    // refused before a file is made, and the path stays empty.
    EXPECT_FALSE(s->Open(PathOf(longName.c_str()).c_str(), kRW, 0, plat::kCreateAlways, 0, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFilenameTooLong);
    EXPECT_EQ(s->GetError()->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorFilenameTooLong));
    EXPECT_EQ(std::u16string(s->GetPath()), u"");
    EXPECT_FALSE(fs::exists(dir_ / longName.substr(0, 200)));
    EXPECT_TRUE(fs::is_empty(dir_)) << "no file under a cut name";
}

TEST_F(XStream, PositionedWritesAndReads) {
    Stream s;
    ASSERT_TRUE(OpenOn(s, "f", plat::kCreateAlways));
    uint32_t n = 0;
    ASSERT_TRUE(s->Write("0123456789", 10, &n));
    EXPECT_EQ(s->GetPosition(), 10);
    // Overwrites bytes 3 to 5, giving 012abc6789, and leaves the position just behind them, at 6.
    ASSERT_TRUE(s->WriteAt(3, "abc", 3, &n));
    EXPECT_EQ(s->GetPosition(), 6);
    ASSERT_TRUE(s->WriteAt(12, "Z", 1, nullptr));  // past the end: the gap is zeros
    EXPECT_EQ(s->GetSize(), 13);
    char buf[8] = {};
    // Reads bytes 2 to 6 of the changed text and moves the position to 7: positioned calls do not
    // put the old position back.
    ASSERT_TRUE(s->ReadAt(2, buf, 5, nullptr));
    EXPECT_EQ(std::string(buf, 5), "2abc6");
    EXPECT_EQ(s->GetPosition(), 7);
    ASSERT_TRUE(s->ReadAt(10, buf, 3, nullptr));
    // The length is passed explicitly because the text begins with zero bytes, where a plain
    // literal would end.
    EXPECT_EQ(std::string(buf, 3), std::string("\0\0Z", 3));
    EXPECT_EQ(s->SeekEnd(), 13);
    // Counts from the current position, which SeekEnd left at 13: 13 - 4 = 9.
    ASSERT_TRUE(s->Seek(-4, plat::kFileCurrent));
    EXPECT_EQ(s->GetPosition(), 9);
    EXPECT_EQ(s->GetSize(), 13);
    EXPECT_EQ(s->GetPosition(), 9) << "GetSize keeps the position";
    // Writing nothing succeeds without touching the file.
    ASSERT_TRUE(s->Write(nullptr, 0, &n));
    // The counter still held 3 from the positioned write, so the 0 was set by this call.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s->GetSize(), 13);
}

TEST_F(XStream, ShortReadIsSuccessOnlyWithACounter) {
    MakeFile("f", std::string(40, 'r'));
    Stream s;
    ASSERT_TRUE(OpenOn(s, "f", plat::kOpenExisting, kGenericRead));
    char buf[100];
    uint32_t got = 0;
    // Fewer bytes than asked for is a success here, because the counter tells the caller that only
    // 40 arrived.
    ASSERT_TRUE(s->Read(buf, 100, &got));
    EXPECT_EQ(got, 40u);
    EXPECT_EQ(s->GetPosition(), 40);
    ASSERT_TRUE(s->Seek(0, plat::kFileBegin));
    // Without a counter the caller could not notice a short read, so anything below 100 bytes is a
    // failure. The 40 bytes were read all the same, and the position has moved.
    EXPECT_FALSE(s->Read(buf, 100, nullptr));
    EXPECT_EQ(s->GetPosition(), 40);
    CXError* e = s->GetError();
    ASSERT_EQ(e->GetMessageNumbers().size(), 1u);
    EXPECT_EQ(e->GetMessageNumbers()[0], 28003);
    // Reaching the end of the file is not a platform failure, so no system code is recorded. The
    // debug lines give the 100 bytes asked for and the 40 read.
    EXPECT_EQ(e->GetSystemErrorCode(), 0);
    EXPECT_TRUE(Contains(e->GetDebugText(), u"##(IXStream)-bExact=<1>##"));
    EXPECT_TRUE(Contains(e->GetDebugText(), u"##(IXStream)-A lire=<100>, lu=<40>##"));
    EXPECT_EQ(std::u16string(e->GetInfoText(EIT_SRCFILE)), PathOf("f"));
}

TEST_F(XStream, FailuresOfReadOnlyAndClosedStreams) {
    MakeFile("f", "abc");
    Stream s;
    ASSERT_TRUE(OpenOn(s, "f", plat::kOpenExisting, kGenericRead));
    // Replaces only the name shown in errors; the open file stays the same. Null brings the real
    // path back.
    ASSERT_TRUE(s->SetPath(u"shown name"));
    EXPECT_FALSE(s->Write("x", 1, nullptr));
    CXError* e = s->GetError();
    EXPECT_EQ(e->GetMessageNumbers()[0], 28008);
    EXPECT_EQ(e->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorAccessDenied));
    EXPECT_TRUE(Contains(e->GetDebugText(), u"##(IXStream)-Access=<80000000>##"));
    EXPECT_EQ(std::u16string(e->GetInfoText(EIT_SRCFILE)), u"shown name");
    // The refused write has not moved the position.
    EXPECT_EQ(s->GetPosition(), 0);
    ASSERT_TRUE(s->SetPath(nullptr));
    // A target before the start of the file is refused and recorded.
    EXPECT_FALSE(s->Seek(-1, plat::kFileBegin));
    EXPECT_EQ(e->GetMessageNumbers()[0], 28005);
    EXPECT_EQ(std::u16string(e->GetInfoText(EIT_SRCFILE)), PathOf("f"));
    // Each recording operation starts from a clean error.
    ASSERT_TRUE(s->Seek(1, plat::kFileBegin));
    // The pointer taken before is still used: the stream keeps one error object and resets it in
    // place.
    EXPECT_EQ(e->GetState(), kErrorStateNone);
    ASSERT_TRUE(s->Close());
    struct Case {
        const char* what;
        std::function<int()> call;
        int32_t message;
    };
    char buf[4];
    const Case cases[] = {{"read", [&] { return s->Read(buf, 1, nullptr); }, 28003},
                          {"flush", [&] { return s->Flush(); }, 28001},
                          {"lock", [&] { return s->Lock(0, 1); }, 28145},
                          {"unlock", [&] { return s->Unlock(0, 1); }, 28146}};
    // Each failing call leaves just its own message. A count above one would mean that errors pile
    // up from call to call.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
        ASSERT_EQ(e->GetMessageNumbers().size(), 1u) << c.what;
        EXPECT_EQ(e->GetMessageNumbers()[0], c.message) << c.what;
        EXPECT_EQ(e->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorInvalidHandle)) << c.what;
    }
    // The size and seek calls have no separate failure flag, so -1 stands for failure; 0 would be
    // a valid size.
    EXPECT_EQ(s->GetSize(), -1);
    EXPECT_EQ(s->SeekEnd(), -1);
}

TEST_F(XStream, SetEndExtendAndPreallocate) {
    Stream s;
    ASSERT_TRUE(OpenOn(s, "f", plat::kCreateAlways));
    ASSERT_TRUE(s->Write("0123456789", 10, nullptr));
    // Cuts the file from ten bytes to four. The second argument selects where the offset counts
    // from, and 0 is the start.
    ASSERT_TRUE(s->SetEnd(4, 0));
    EXPECT_EQ(s->GetSize(), 4);
    // Origin 1 counts from the current position, which the previous call left at the new end: 4 -
    // 1 = 3.
    ASSERT_TRUE(s->SetEnd(-1, 1));
    EXPECT_EQ(s->GetSize(), 3);
    // An origin of 2 is turned down without recording an error, so the return value is the only
    // sign of it.
    EXPECT_FALSE(s->SetEnd(0, 2));
    EXPECT_EQ(s->GetError()->GetState(), kErrorStateNone);
    EXPECT_EQ(s->GetSize(), 3);
    // The amount is added to the present size, 3 + 5 = 8. Zero succeeds without a change, and a
    // negative amount is an invalid parameter.
    ASSERT_TRUE(s->Extend(5));
    EXPECT_EQ(s->GetSize(), 8);
    EXPECT_TRUE(s->Extend(0));
    EXPECT_EQ(s->GetSize(), 8);
    EXPECT_FALSE(s->Extend(-3));
    EXPECT_EQ(s->GetSize(), 8);
    EXPECT_EQ(s->GetError()->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorInvalidParameter));
    // Unlike Extend, this takes the total size: the file grows to 100 bytes, not by 100.
    ASSERT_TRUE(s->Preallocate(100));
    EXPECT_EQ(s->GetSize(), 100);
    EXPECT_FALSE(s->Preallocate(0));
    EXPECT_EQ(s->GetSize(), 100) << "a refused preallocation keeps the data";
    ASSERT_TRUE(s->Close());
    // The three bytes that were left survive, and the growth reads back as 97 zeros.
    EXPECT_EQ(Content("f"), std::string("012") + std::string(97, '\0'));
}

TEST_F(XStream, FormattedOutputIsBoundedAndUnterminated) {
    Stream s;
    ASSERT_TRUE(OpenOn(s, "f", plat::kCreateAlways));
    ASSERT_TRUE(s->PrintfA("%d-%s;", 42, "x"));
    // The wide form writes two bytes per unit, low byte first, so w=7; takes eight bytes in the
    // file.
    ASSERT_TRUE(s->PrintfW(u"%s=%d;", u"w", 7));
    std::string big(3000, 'b');
    // The text is longer than the limit. It is cut to kFormatMax characters and the call still
    // answers success.
    ASSERT_TRUE(s->PrintfA("%s", big.c_str()));
    std::u16string wide(2000, u'w');
    ASSERT_TRUE(s->PrintfW(u"%s", wide.c_str()));
    ASSERT_TRUE(s->Close());
    std::string content = Content("f");
    std::string w16;
    for (char c : std::string("w=7;")) w16 += std::string{c, '\0'};
    std::string expected = "42-x;" + w16 + std::string(IXStream::kFormatMax, 'b');
    // The limit counts units, not bytes, so the wide text fills twice as many bytes as the narrow
    // one. No terminator follows either text.
    for (uint32_t i = 0; i < IXStream::kFormatMax; ++i) expected += std::string{'w', '\0'};
    EXPECT_EQ(content, expected);
}

TEST_F(XStream, CopyToMovesTheRangeInChunks) {
    std::string data;
    // Multiplying by 7 runs through the 256 byte values in a mixed order, so a lost or doubled
    // byte spoils the comparison at the end.
    for (int i = 0; i < 150000; ++i) data.push_back(static_cast<char>(i * 7));
    MakeFile("src", data);
    Stream src, dst;
    ASSERT_TRUE(OpenOn(src, "src", plat::kOpenExisting, kGenericRead));
    ASSERT_TRUE(OpenOn(dst, "dst", plat::kCreateAlways));
    ASSERT_TRUE(dst->Write("head", 4, nullptr));
    ASSERT_TRUE(src->Seek(10, plat::kFileBegin));
    // The copy starts at the current position of both streams and moves both: 10 + 100000 and 4 +
    // 100000.
    ASSERT_TRUE(src->CopyTo(dst.s, 100000));
    EXPECT_EQ(src->GetPosition(), 100010);
    EXPECT_EQ(dst->GetPosition(), 100004);
    // n < 0 copies the rest; running into the end is a success.
    ASSERT_TRUE(src->CopyTo(dst.s, -1));
    // The source is at its end by now, so nothing is left to copy, and that still counts as
    // success.
    EXPECT_TRUE(src->CopyTo(dst.s, 10));
    EXPECT_TRUE(src->CopyTo(dst.s, 0));
    ASSERT_TRUE(dst->Close());
    EXPECT_EQ(Content("dst"), "head" + data.substr(10));
    // Without a target stream the copy fails.
    EXPECT_FALSE(src->CopyTo(nullptr, 5));
}

TEST_F(XStream, ExportAndImportRanges) {
    MakeFile("src", "0123456789");
    Stream s;
    ASSERT_TRUE(OpenOn(s, "src", plat::kOpenExisting));
    // The arguments are an offset and a length: five bytes from offset 2.
    ASSERT_TRUE(s->ExportRange(PathOf("part").c_str(), 2, 5));
    EXPECT_EQ(Content("part"), "23456");
    // Takes three bytes from offset 1 of the other file, 345, and places them behind the ten bytes
    // already there.
    ASSERT_TRUE(s->ImportRange(PathOf("part").c_str(), 1, 3));
    EXPECT_EQ(s->GetSize(), 13);
    ASSERT_TRUE(s->Close());
    EXPECT_EQ(Content("src"), "0123456789345");
    // A failure of the other file is this stream's error too.
    ASSERT_TRUE(OpenOn(s, "src", plat::kOpenExisting));
    // The failure happens on the other file, and its message and path are carried over, so the
    // caller only has to look at this stream.
    EXPECT_FALSE(s->ImportRange(PathOf("missing").c_str(), 0, 3));
    EXPECT_EQ(s->GetError()->GetMessageNumbers()[0], 28139);
    EXPECT_EQ(std::u16string(s->GetError()->GetInfoText(EIT_SRCFILE)), PathOf("missing"));
    EXPECT_FALSE(s->ExportRange(PathOf("no/such/dir").c_str(), 0, 3));
    EXPECT_EQ(s->GetError()->GetMessageNumbers()[0], 28140);
}

TEST_F(XStream, ExportThatFailsRemovesTheNewFile) {
    MakeFile("src", "0123456789");
    Stream s;
    // Opening for writing only makes the export fail at its first read, when the new file has
    // already been created.
    ASSERT_TRUE(OpenOn(s, "src", plat::kOpenExisting, kGenericWrite));  // reading is refused
    EXPECT_FALSE(s->ExportRange(PathOf("part").c_str(), 0, 5));
    EXPECT_EQ(s->GetError()->GetMessageNumbers()[0], 28003);
    EXPECT_FALSE(fs::exists(dir_ / "part"));
}

TEST_F(XStream, RangeLocksConflictBetweenTwoStreams) {
    MakeFile("f", "");
    Stream a, b;
    ASSERT_TRUE(OpenOn(a, "f", plat::kOpenExisting));
    ASSERT_TRUE(OpenOn(b, "f", plat::kOpenExisting));
    // The file is empty, so a range may lie past its end. This one covers 1000 to 1049 and
    // overlaps the next request, 1040 to 1059, in ten bytes.
    ASSERT_TRUE(a->Lock(1000, 50));
    EXPECT_FALSE(b->Lock(1040, 20));
    CXError* e = b->GetError();
    ASSERT_EQ(e->GetMessageNumbers().size(), 1u);
    EXPECT_EQ(e->GetMessageNumbers()[0], 28145);
    EXPECT_EQ(e->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorLockViolation));
    // The file comes first, then the range.
    std::u16string expected;
    // The inserts must have the types and the order the message expects, with offset and length as
    // 64-bit numbers.
    ASSERT_TRUE(bLoadModuleMessageFormatted(&gModuleErrorDesc, 28145, expected,
                                            {CInsertArg(PathOf("f").c_str()), CInsertArg(1040ull), CInsertArg(20ull)}));
    EXPECT_EQ(std::u16string(e->GetMessage()), expected);
    // The quiet forms record nothing and keep the last error.
    EXPECT_FALSE(b->LockNoError(1000, 1));
    EXPECT_EQ(e->GetMessageNumbers()[0], 28145);
    // The range starts right behind the last locked byte, so neighbouring ranges do not conflict.
    EXPECT_TRUE(b->Lock(1050, 10));
    // A stream cannot release a range that another one holds; only the owner's call below frees
    // it.
    EXPECT_FALSE(b->UnlockNoError(1000, 50));
    EXPECT_TRUE(a->UnlockNoError(1000, 50));
    EXPECT_TRUE(b->LockNoError(1000, 50));
}

TEST_F(XStream, StartLockSharedHoldersExcludeAnExclusiveOne) {
    MakeFile("f", "");
    Stream a, b, c;
    for (Stream* s : {&a, &b, &c}) ASSERT_TRUE(OpenOn(*s, "f", plat::kOpenExisting));
    // The first argument takes the lock with 1 and gives it back with 0. The second selects shared
    // with 0 or exclusive with 1, and the release passes the same kind as the lock.
    ASSERT_TRUE(a->LockFileStart(1, 0));
    ASSERT_TRUE(b->LockFileStart(1, 0));
    std::atomic<bool> granted{false};
    // The exclusive request waits instead of failing, so it runs on its own thread while this one
    // releases the shared locks.
    std::thread waiter([&] {
        EXPECT_TRUE(c->LockFileStart(1, 1));
        granted = true;
    });
    // The pause only gives the waiter time to reach the lock. A slow start makes the check weaker
    // but cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(granted.load());
    EXPECT_TRUE(a->LockFileStart(0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(granted.load()) << "b still holds its shared lock";
    EXPECT_TRUE(b->LockFileStart(0, 0));
    // Returns once the exclusive lock has been granted, so the flag is certain to be set when it
    // is read next.
    waiter.join();
    EXPECT_TRUE(granted.load());
    EXPECT_FALSE(a->LockNoError(1, 1)) << "the exclusive start lock covers two bytes";
    EXPECT_TRUE(c->LockFileStart(0, 1));
    // With the exclusive lock gone, the same one-byte request succeeds.
    EXPECT_TRUE(a->LockNoError(1, 1));
}

TEST_F(XStream, GetHandlePathNamesTheOpenFile) {
    Stream s;
    ASSERT_TRUE(OpenOn(s, "f", plat::kCreateAlways));
    char16_t out[plat::kMaxPath];
    ASSERT_TRUE(s->GetHandlePath(out));
    // Both sides are resolved paths, because the temporary directory may itself be reached through
    // a link.
    EXPECT_EQ(fs::path(std::u16string(out)), fs::canonical(dir_ / "f"));
}

// ---- Line readers -------------------------------------------------------------------------------

struct LineCase {
    // One row of the table: the file text, the reader flags, the buffer size in units with its
    // terminator, and the lines that repeated calls must give.
    std::string text;
    uint32_t flags;
    uint32_t size;
    std::vector<std::pair<std::string, int>> lines;  // each read's text and truncated flag
};

// By default CR, LF and CRLF each end a line, so b followed by two CRs gives b and an empty line.
// With kLineCrLfOnly a lone CR or LF stays in the text. A buffer of 4 holds three characters:
// abcdefgh comes as abc, def and gh, the first two marked as cut, while abc alone just fits.
std::vector<LineCase> LineCases() {
    // Dropping one character leaves 79, so a following CR is the 80th unit and its LF is the first
    // one of the next read.
    const std::string eighty(80, 'x');
    return {
        {"a\r\nb\r\rc\nd", 0, 10, {{"a", 0}, {"b", 0}, {"", 0}, {"c", 0}, {"d", 0}}},
        {"a\nb\r\nc", IXStream::kLineCrLfOnly, 10, {{"a\nb", 0}, {"c", 0}}},
        {"a\rb\r\n", IXStream::kLineCrLfOnly, 10, {{"a\rb", 0}}},
        // Mixed line ends: whichever comes first ends the line.
        {"a\nb\rc\n\rd", 0, 10, {{"a", 0}, {"b", 0}, {"c", 0}, {"", 0}, {"d", 0}}},
        {"abcdefgh\n", 0, 4, {{"abc", 1}, {"def", 1}, {"gh", 0}}},
        {"abc\n", 0, 4, {{"abc", 0}}},
        {"abc\nd", 0, 1, {{"", 1}}},
        // Line ends on the boundary of the 80-unit reads.
        {eighty.substr(1) + "\r\nz", 0, 200, {{eighty.substr(1), 0}, {"z", 0}}},
        {eighty.substr(1) + "\r\nz", IXStream::kLineCrLfOnly, 200, {{eighty.substr(1), 0}, {"z", 0}}},
        {eighty.substr(1) + "\rz", IXStream::kLineCrLfOnly, 200, {{eighty.substr(1) + "\rz", 0}}},
        {eighty + eighty + "\nq", 0, 200, {{eighty + eighty, 0}, {"q", 0}}},
        // A last line of exactly one read, without a line end.
        {eighty, 0, 200, {{eighty, 0}}},
        {"end\r", 0, 10, {{"end", 0}}},
    };
}

// Works for both unit types. The cast keeps the low byte, which is enough for the ASCII texts of
// the table.
template <typename C>
std::string Narrow(const C* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

TEST_F(XStream, ReadLineAAndWTables) {
    for (bool wide : {false, true}) {
        for (const LineCase& c : LineCases()) {
            std::string bytes;
            for (char ch : c.text) {
                bytes.push_back(ch);
                // A zero high byte turns each ASCII character into a UTF-16 unit, so one table
                // serves both readers.
                if (wide) bytes.push_back('\0');
            }
            MakeFile("lines", bytes);
            Stream s;
            ASSERT_TRUE(OpenOn(s, "lines", plat::kOpenExisting, kGenericRead));
            for (const auto& [expected, cut] : c.lines) {
                // One unit more than the size passed to the reader. If the marker in it changes,
                // the reader has written too far.
                std::vector<char> narrow(c.size + 1, '#');
                std::vector<char16_t> units(c.size + 1, u'#');
                // A value the reader does not give, so a flag that was never written shows up.
                int truncated = 9;
                int answer = wide ? s->ReadLineW(units.data(), c.size, &truncated, c.flags)
                                  : s->ReadLineA(narrow.data(), c.size, &truncated, c.flags);
                std::string got = wide ? Narrow(units.data()) : Narrow(narrow.data());
                EXPECT_EQ(answer, 1) << wide << " [" << c.text << "]";
                EXPECT_EQ(got, expected) << wide << " [" << c.text << "]";
                EXPECT_EQ(truncated, cut) << wide << " [" << c.text << "]";
                EXPECT_EQ(wide ? static_cast<char>(units[c.size]) : narrow[c.size], '#') << "written past the size";
            }
            // In the one-unit case the read is cut with text still pending, so the check for the
            // end of the file leaves it out.
            if (c.size > 1) {
                char rest[8];
                char16_t restW[8];
                // Also shows that the truncated flag may be left out.
                EXPECT_EQ(wide ? s->ReadLineW(restW, 8, nullptr, c.flags) : s->ReadLineA(rest, 8, nullptr, c.flags), 0)
                    << wide << " [" << c.text << "] has more lines";
            }
        }
    }
}

TEST_F(XStream, ReadLineRefusesABufferOfNoUnits) {
    MakeFile("lines", "abc\n");
    Stream s;
    ASSERT_TRUE(OpenOn(s, "lines", plat::kOpenExisting, kGenericRead));
    char16_t w[1] = {u'#'};
    char a[1] = {'#'};
    // Zero units leave no room even for a terminator. The call has to fail without writing to the
    // buffer or moving in the file.
    EXPECT_EQ(s->ReadLineW(w, 0, nullptr, 0), 0);
    EXPECT_EQ(s->ReadLineA(a, 0, nullptr, 0), 0);
    EXPECT_EQ(s->ReadLine(w, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(w[0], u'#');
    EXPECT_EQ(a[0], '#');
    EXPECT_EQ(s->GetError()->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorInvalidParameter));
    EXPECT_EQ(s->GetPosition(), 0);
}

// Gives the units in the byte order of the machine, the form in which the wide reader expects
// them.
std::string Utf16Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

TEST_F(XStream, BufferedReadLineAcrossReadsAndLongLines) {
    // 32768 units fill one read-ahead exactly: put a CR as its last unit and the LF after it, and a
    // long line that spans reads.
    std::u16string first(32767 - 2, u'a');
    // Two units for x and its line end plus 32765 letters make 32767, so the CR is the 32768th
    // unit. The 40000 letters after it cannot fit in one read-ahead.
    std::u16string text = u"x\n" + first + u"\r\n" + std::u16string(40000, u'b') + u"\r\nlast";
    MakeFile("lines", Utf16Bytes(text));
    Stream s;
    ASSERT_TRUE(OpenOn(s, "lines", plat::kOpenExisting, kGenericRead));
    char16_t buffer[64];
    CTString longLine;
    const char16_t* line = s->ReadLine(buffer, 64, &longLine, nullptr);
    // A line that fits comes back in the caller's buffer; a longer one comes back in the string
    // object. The caller must use the returned pointer and not assume which one it is.
    ASSERT_EQ(line, buffer);
    EXPECT_EQ(std::u16string(line), u"x");
    line = s->ReadLine(buffer, 64, &longLine, nullptr);
    ASSERT_EQ(line, longLine.GetString());
    EXPECT_EQ(std::u16string(line), first);
    // Reuses the string object, so the text of the previous long line has to be compared before
    // this call.
    line = s->ReadLine(buffer, 64, &longLine, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), std::u16string(40000, u'b'));
    line = s->ReadLine(buffer, 64, &longLine, nullptr);
    ASSERT_EQ(line, buffer);
    // The last line has no line end and is still delivered; only the next call reports the end.
    EXPECT_EQ(std::u16string(line), u"last");
    EXPECT_EQ(s->ReadLine(buffer, 64, &longLine, nullptr), nullptr);
    // A long line with nowhere to go is refused rather than cut.
    ASSERT_TRUE(OpenOn(s, "lines", plat::kOpenExisting, kGenericRead));
    EXPECT_NE(s->ReadLine(buffer, 64, nullptr, nullptr), nullptr);
    // The second line is far longer than 64 units and there is no string object to take it, so the
    // answer is null with a recorded error. A null answer alone therefore does not prove the end
    // of the file.
    EXPECT_EQ(s->ReadLine(buffer, 64, nullptr, nullptr), nullptr);
    EXPECT_EQ(s->GetError()->GetSystemErrorCode(), static_cast<int32_t>(plat::kErrorInsufficientBuffer));
}

TEST_F(XStream, BufferedReadLineWithSeparatorAndEnds) {
    // The separator straddles the end of the first read-ahead.
    std::u16string first(32767, u'p');
    // The 32767 letters put the first character of the separator in the last unit of the
    // read-ahead and the second one in the next.
    MakeFile("sep", Utf16Bytes(first + u"<>q<>" + u"r"));
    Stream s;
    ASSERT_TRUE(OpenOn(s, "sep", plat::kOpenExisting, kGenericRead));
    char16_t buffer[8];
    CTString longLine;
    std::vector<std::u16string> lines;
    while (const char16_t* line = s->ReadLine(buffer, 8, &longLine, u"<>")) lines.emplace_back(line);
    // Each line was copied in the loop because the next call reuses the buffer. The text between
    // separators comes without them, and the last piece needs no separator.
    EXPECT_EQ(lines, (std::vector<std::u16string>{first, u"q", u"r"}));

    // Text that ends with a line end gives one empty line before the end; an empty file gives none;
    // a half unit at the end is dropped.
    struct Case {
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    // This reader gives an empty line after a final line end, whereas ReadLineA and ReadLineW stop
    // there, as the end case of their table shows.
    for (const Case& c : {Case{Utf16Bytes(u"a\n"), {u"a", u""}}, Case{"", {}},
                          Case{Utf16Bytes(u"a\nb") + "Z", {u"a", u"b"}}}) {
        MakeFile("ends", c.bytes);
        Stream t;
        ASSERT_TRUE(OpenOn(t, "ends", plat::kOpenExisting, kGenericRead));
        std::vector<std::u16string> got;
        while (const char16_t* line = t->ReadLine(buffer, 8, &longLine, nullptr)) got.emplace_back(line);
        EXPECT_EQ(got, c.lines) << c.bytes.size();
    }
}

// ---- Holder -------------------------------------------------------------------------------------

TEST_F(XStream, HolderMakesItsStreamOnceAndForwards) {
    CXStreamHolder holder;
    // Before the first open the holder has no stream, so calls answer a plain failure value: 0, -1
    // or null. There is no error object to ask either.
    EXPECT_EQ(holder.Write("x", 1, nullptr), 0);
    EXPECT_EQ(holder.GetSize(), -1);
    EXPECT_EQ(holder.GetPath(), nullptr);
    EXPECT_EQ(holder.GetError(), nullptr);
    EXPECT_EQ(holder.PrintfA("%d", 1), 0);
    int created = 0;
    ASSERT_TRUE(holder.Open(PathOf("f").c_str(), kRW, 0, plat::kOpenAlways, 0, &created));
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(holder.MadeHere());
    IXStream* made = holder.GetStream();
    // The holder owns the only reference to the stream it made.
    EXPECT_EQ(made->refCount.load(), 1);
    ASSERT_TRUE(holder.PrintfA("%s\r\n", "one"));
    ASSERT_TRUE(holder.PrintfA("two"));
    ASSERT_TRUE(holder.Close());
    ASSERT_TRUE(holder.Open(PathOf("f").c_str(), kGenericRead, 0, plat::kOpenExisting, 0, nullptr));
    // Closing keeps the stream object, and a second open uses it again, so a pointer taken earlier
    // stays valid until the holder lets go.
    EXPECT_EQ(holder.GetStream(), made);
    char16_t line[8];
    int truncated = 0;
    // The two formatted writes left one, a CRLF and two: 3 + 2 + 3 = 8 bytes.
    EXPECT_EQ(holder.GetSize(), 8);
    // Opens the same path again without being given it. Reading starts over at the beginning, so
    // the first line returned is one.
    ASSERT_TRUE(holder.Reopen(kRW, 0, plat::kOpenExisting, 0));
    EXPECT_EQ(holder.GetAccess(), kRW);
    char a[8];
    ASSERT_TRUE(holder.ReadLineA(a, 8, &truncated, 0));
    EXPECT_EQ(std::string(a), "one");
    ASSERT_TRUE(holder.ReadLineA(a, 8, &truncated, 0));
    EXPECT_EQ(std::string(a), "two");
    EXPECT_EQ(holder.ReadLineWDefault(line, 8, &truncated), 0) << "at the end";
    // Lets go of the stream and forgets that it was made here, which puts the holder back in its
    // starting state.
    holder.Detach();
    EXPECT_EQ(holder.GetStream(), nullptr);
    EXPECT_FALSE(holder.MadeHere());
}

TEST_F(XStream, HolderAttachAndCopy) {
    MakeFile("src", "payload");
    Stream mine;
    ASSERT_TRUE(OpenOn(mine, "src", plat::kOpenExisting, kGenericRead));
    CXStreamHolder from, to;
    from.Attach(mine.s);
    // The holder takes its own reference beside the test's, and the stream does not count as made
    // by the holder.
    EXPECT_EQ(mine->refCount.load(), 2);
    EXPECT_FALSE(from.MadeHere());
    from.Attach(mine.s);  // attaching the same stream again keeps it alive
    EXPECT_EQ(mine->refCount.load(), 2);
    // The target holder has not been opened yet, so there is nothing to copy into.
    EXPECT_EQ(from.CopyTo(&to, -1), 0) << "no target stream";
    ASSERT_TRUE(to.Open(PathOf("dst").c_str(), kRW, 0, plat::kCreateAlways, 0, nullptr));
    ASSERT_TRUE(from.CopyTo(&to, -1));
    // The target was opened without sharing, so the holder gives up its only reference before the
    // file is read back.
    to.Detach();
    EXPECT_EQ(Content("dst"), "payload");
    from.Detach();
    // Detaching returns only the holder's reference; the stream still belongs to the test.
    EXPECT_EQ(mine->refCount.load(), 1);
}

}  // namespace
