// Value holders: typed tests, hash, equality, and value files (load and save round trips, errors);
// positioned values and the uses they hold on their item.
#include "host/value_holder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "driver/host_item_desc.h"
#include "host/error_context.h"
#include "host/host_string.h"
#include "tests/unit/counted_item.h"
#include "tests/unit/host_value_fixture.h"

namespace fs = std::filesystem;

namespace {

// A holder is destroyed through its own DeletingDestructor, with the flag that also frees the
// memory, instead of a plain delete. It must therefore own an object made with new, as MakeHolder
// does.
struct HolderDeleter {
    void operator()(CValueHolder* holder) const { holder->DeletingDestructor(CNativeObject::kDeleteMemory); }
};
using Holder = std::unique_ptr<CValueHolder, HolderDeleter>;
Holder MakeHolder() { return Holder(new CValueHolder); }

// The type goes in first because SetValue gets only a pointer: nothing but the type tells it how
// many bytes to read.
void SetInt32(CHostValue& value, int32_t number) {
    value.SetType(8);
    value.SetValue(&number);
}

// The length leaves out the terminating zero, so an empty string is stored with length 0.
void SetAnsi(CHostValue& value, const char* text, int32_t type = 19) {
    value.SetType(type);
    value.SetFromAnsi(text, static_cast<uint32_t>(std::strlen(text)));
}

// The context is counted, so the pointer gives back its hold instead of deleting the object.
struct ContextDeleter {
    void operator()(CErrorContext* context) const { context->RemoveHolder(); }
};
// The hold is taken before the pointer is wrapped, which is what balances the RemoveHolder of
// ContextDeleter.
std::unique_ptr<CErrorContext, ContextDeleter> MakeContext() {
    CErrorContext* context = CErrorContext::Create();
    context->AddHolder();
    return std::unique_ptr<CErrorContext, ContextDeleter>(context);
}

class ValueHolderTest : public HostValueTest {};

// Assigning a null source succeeds and clears the content, but type 8 stays. The second holder
// shows that the null state travels with a copy, and that the driver type (5 for host type 8) is
// still known for a null value.
TEST_F(ValueHolderTest, AssignFromNothingLeavesANullValueOfTheSameType) {
    Holder holder = MakeHolder();
    CHostValue five;
    SetInt32(five, 5);
    holder->SetValue(five);
    EXPECT_EQ(holder->AssignFrom(nullptr), 1);
    EXPECT_EQ(holder->HeldValue().GetType(), 8);
    EXPECT_TRUE(holder->HeldValue().IsNull());

    Holder other = MakeHolder();
    other->AssignFrom(holder.get());
    EXPECT_TRUE(other->HeldValue().IsNull());
    EXPECT_EQ(other->GetDriverType(), 5);
}

TEST_F(ValueHolderTest, EqualityTreatsNullAndEmptyAlikeButNotNullAndZero) {
    Holder nullInt = MakeHolder(), empty = MakeHolder(), zero = MakeHolder(), zeroToo = MakeHolder();
    CHostValue value;
    SetInt32(value, 0);
    zero->SetValue(value);
    zeroToo->SetValue(value);
    // Set to 0 first and nulled afterwards, so this holder is a null of type 8 while the empty one
    // has type 0. They must compare equal in spite of the different types.
    nullInt->SetValue(value);
    nullInt->AssignFrom(nullptr);
    EXPECT_EQ(nullInt->IsEqual(empty.get()), 1);
    EXPECT_EQ(nullInt->IsEqual(zero.get()), 0);
    EXPECT_EQ(zero->IsEqual(nullInt.get()), 0);
    EXPECT_EQ(zero->IsEqual(zeroToo.get()), 1);
    EXPECT_EQ(zero->IsEqual(zero.get()), 1);
}

TEST_F(ValueHolderTest, EmptyTextAndZeroNumberTests) {
    struct Case {
        const char* name;
        void (*fill)(CHostValue&);
        int32_t emptyText;
        int32_t zeroNumber;
    };
    // The two tests are independent. The text "0" passes neither, since the zero test does not
    // parse text, while a null text passes both even though "abc" was stored before the flag was
    // set.
    const Case cases[] = {
        {"type 0", [](CHostValue&) {}, 1, 1},
        {"int 0", [](CHostValue& v) { SetInt32(v, 0); }, 0, 1},
        {"int 7", [](CHostValue& v) { SetInt32(v, 7); }, 0, 0},
        {"double 0", [](CHostValue& v) { double d = 0.0; v.SetType(12); v.SetValue(&d); }, 0, 1},
        {"text 0", [](CHostValue& v) { SetAnsi(v, "0"); }, 0, 0},
        {"empty 8-bit text", [](CHostValue& v) { SetAnsi(v, ""); }, 1, 0},
        {"empty UTF-16 text", [](CHostValue& v) { v.SetType(110); v.SetFromWideZ(u""); }, 1, 0},
        {"UTF-16 text", [](CHostValue& v) { v.SetType(16); v.SetFromWideZ(u"x"); }, 0, 0},
        {"NULL text", [](CHostValue& v) { SetAnsi(v, "abc"); v.SetFlag(kHostValueNull, true); }, 1, 1},
    };
    for (const Case& c : cases) {
        Holder holder = MakeHolder();
        CHostValue value;
        c.fill(value);
        holder->SetValue(value);
        EXPECT_EQ(holder->IsNullOrEmptyText(), c.emptyText) << c.name;
        EXPECT_EQ(holder->IsZeroNumber(), c.zeroNumber) << c.name;
        // The combined test must be the OR of the other two: int 0 gives 0 | 1 = 1, and the text
        // "0" gives 0 | 0 = 0.
        EXPECT_EQ(holder->IsNullEmptyOrZero(), c.emptyText | c.zeroNumber) << c.name;
    }
}

// The 14 bytes split into three 32-bit words, 1, 256 and 0xFFFFFFFF, and two single bytes, 7 and
// 9. The sum is 4294967568, which does not fit in 32 bits, so the hash must add unsigned words
// into a wider total.
TEST_F(ValueHolderTest, HashSumsLittleEndianWordsThenTheRemainingBytes) {
    Holder holder = MakeHolder();
    CHostValue value;
    value.SetType(28);
    const unsigned char bytes[] = {1, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 9};
    ASSERT_EQ(value.SetData(bytes, sizeof bytes), kValueOk);
    holder->SetValue(value);
    EXPECT_EQ(holder->ValueBytesHash(), 1 + 256 + 0xFFFFFFFFLL + 7 + 9);
    EXPECT_EQ(MakeHolder()->ValueBytesHash(), 0);
}

TEST_F(ValueHolderTest, PrecisionAndScaleOnlyForNumericObjects) {
    Holder holder = MakeHolder();
    CHostValue value;
    SetInt32(value, 3);
    holder->SetValue(value);
    // Both start at -1 to prove that they are set to 0 even when the call returns 0 for a value
    // that has no precision.
    int32_t precision = -1, scale = -1;
    EXPECT_EQ(holder->GetPrecisionScale(&precision, &scale), 0);
    EXPECT_EQ(precision, 0);
    EXPECT_EQ(scale, 0);

    CHostValue object;
    object.SetType(13);
    holder->SetValue(object);
    EXPECT_EQ(holder->GetPrecisionScale(&precision, &scale), 1);
    EXPECT_GE(precision, 0);
}

// Gives each test a folder of its own, named after the random seed and the test, so tests of this
// fixture do not share files.
class ValueFileTest : public ValueHolderTest {
protected:
    void SetUp() override {
        ValueHolderTest::SetUp();
        dir_ = fs::temp_directory_path() /
               ("nmdrv_vh_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same name may have left, so that "absent" and
        // "out" really do not exist at the start.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        ValueHolderTest::TearDown();
    }
    std::u16string PathOf(const char* name) const { return (dir_ / name).u16string(); }
    // Binary mode keeps line ends from being translated, and the temporary stream is closed at the
    // end of the statement, so the file is complete before a test loads it.
    void MakeFile(const char* name, const std::string& content) const {
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    std::string Content(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

// Because 7 is odd, 256 successive positions give 256 different bytes (3, 10, 17 and so on).
// Bytes(256) thus contains zero bytes and line-end characters, which a text-mode read or write
// could damage.
std::string Bytes(size_t n) {
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return text;
}

TEST_F(ValueFileTest, LoadThenSaveLeavesTheFileUnchanged) {
    struct Case {
        const char* name;
        std::string content;
        int32_t binary;
    };
    // The lengths cover an empty file, a file of several pieces and one that ends exactly on a
    // piece boundary. The text with a zero byte is built with an explicit length, since the plain
    // constructor would stop at the zero.
    const Case cases[] = {
        {"empty text", "", 0},
        {"empty binary", "", 1},
        {"text", "abc", 0},
        {"text with a zero byte", std::string("a\0b", 3), 0},
        {"binary of every byte", Bytes(256), 1},
        {"three pieces", Bytes(40000), 1},
        {"exactly one piece", Bytes(kValueFileChunk), 0},
    };
    for (const Case& c : cases) {
        MakeFile("in", c.content);
        Holder holder = MakeHolder();
        auto context = MakeContext();
        ASSERT_EQ(holder->LoadFromFile(PathOf("in").c_str(), context.get(), c.binary), 1) << c.name;
        EXPECT_EQ(holder->HeldValue().GetType(), c.binary != 0 ? 28 : 19) << c.name;
        // An empty file loads as a value of size 0, which is distinct from a null value.
        EXPECT_FALSE(holder->HeldValue().IsNull()) << c.name;
        const void* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(nGetValueBytes(holder->HeldValue(), &data, &size), kValueOk);
        EXPECT_EQ(size, c.content.size()) << c.name;
        // For an empty value nothing is assumed about the data pointer, so it is not handed to
        // memcmp.
        if (!c.content.empty()) {
            EXPECT_EQ(std::memcmp(data, c.content.data(), c.content.size()), 0) << c.name;
        }
        // The same output file is used for each case, so a save that did not truncate would leave
        // the tail of a longer earlier content behind.
        ASSERT_EQ(holder->SaveToFile(PathOf("out").c_str(), context.get()), 1) << c.name;
        EXPECT_TRUE(Content("out") == c.content) << c.name;
        EXPECT_EQ(context->GetErrorCode(), 0) << c.name;
    }
}

// A failed open must leave the holder as it was: the number of type 8 is still there, and the
// message names the path that could not be opened.
TEST_F(ValueFileTest, AMissingFileRecordsError15AndKeepsTheValue) {
    Holder holder = MakeHolder();
    CHostValue value;
    SetInt32(value, 4);
    holder->SetValue(value);
    auto context = MakeContext();
    EXPECT_EQ(holder->LoadFromFile(PathOf("absent").c_str(), context.get(), 1), 0);
    EXPECT_EQ(context->GetErrorCode(), 15);
    EXPECT_NE(std::u16string(context->GetMessageText()).find(PathOf("absent")), std::u16string::npos);
    EXPECT_EQ(holder->HeldValue().GetType(), 8);
}

TEST_F(ValueFileTest, SavingIntoAMissingFolderOrAnEmptyValueFails) {
    Holder holder = MakeHolder();
    CHostValue value;
    SetAnsi(value, "abc");
    holder->SetValue(value);
    auto context = MakeContext();
    EXPECT_EQ(holder->SaveToFile(PathOf("no/such/file").c_str(), context.get()), 0);
    EXPECT_EQ(context->GetErrorCode(), 15);

    // A fresh context is needed because the first one already carries error 15, which would
    // satisfy the check below by itself.
    auto second = MakeContext();
    EXPECT_EQ(MakeHolder()->SaveToFile(PathOf("out").c_str(), second.get()), 0);
    EXPECT_NE(second->GetErrorCode(), 0);
}

// After the failed allocation the holder must still have type 0: a load that set the text type
// before it had the memory would be caught here.
TEST_F(ValueFileTest, AFailedAllocationRecordsOutOfMemory) {
    MakeFile("in", "abcdef");
    Holder holder = MakeHolder();
    auto context = MakeContext();
    host_.failNextAllocation(100);
    EXPECT_EQ(holder->LoadFromFile(PathOf("in").c_str(), context.get(), 0), 0);
    EXPECT_NE(context->GetErrorCode(), 0);
    EXPECT_EQ(holder->HeldValue().GetType(), 0);
}

TEST_F(ValueHolderTest, PositionedValuesHoldOneUseOfTheirItem) {
    // Each item starts with one use of its own, and both are declared outside the block below so
    // that they outlive the positioned values.
    CountedItem item(5, 4), other(5, 4);
    CHostValue value;
    SetInt32(value, 9);
    {
        CPositionedValue positioned;
        positioned.Set(&item, value, CPositionedValue::kPrefix);
        EXPECT_EQ(item.uses, 2);
        positioned.Set(&item, value, 0);  // the same item again: still one use
        EXPECT_EQ(item.uses, 2);

        CPositionedValue copy;
        // A copy takes its own use of the item instead of sharing the one of its source, hence 3.
        copy.CopyFrom(positioned);
        EXPECT_EQ(item.uses, 3);
        EXPECT_EQ(copy.Value().GetType(), 8);
        // Moving to another item releases the old one and takes the new one: item goes from 3 to 2
        // and other from 1 to 2.
        copy.Set(&other, value, 0);
        EXPECT_EQ(item.uses, 2);
        EXPECT_EQ(other.uses, 2);
        copy.CopyFrom(CPositionedValue());  // no item: cleared
        EXPECT_EQ(other.uses, 1);
        EXPECT_EQ(copy.Value().GetType(), 0);
        EXPECT_EQ(copy.Flags(), 0);
    }
    // The copy had already let go of both items, so leaving the block releases only the use held
    // by positioned.
    EXPECT_EQ(item.uses, 1);
}

}  // namespace
