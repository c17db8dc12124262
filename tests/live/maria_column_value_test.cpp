// The current row's columns read into parameters: each column family into the item it is bound to,
// large objects by the parameter's items, and the reads that must fail rather than hand on a
// different value.
#include "tests/live/maria_statement_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "driver/parameter.h"
#include "host/value_holder.h"
#include "tests/unit/counted_item.h"

namespace {

using livestatement::MariaStatementLive;
using livestatement::Narrow;

// Reads columns of a live result row into parameters and checks what each parameter then holds. A
// test fills a table through Run, gets a statement standing on its row from OnRow, and for each
// table entry makes a parameter with Bound, calls GetColumnValue and reads the parameter back with
// Bytes or TextOf. The constants are host types for SetType; the item types beside them in the
// tables decide the form in which a value is held. The fixture keeps the parameters and their
// items until the test ends.
constexpr int32_t kText = 110;
constexpr int32_t kInt32 = 8;
constexpr int32_t kInt64 = 9;
constexpr int32_t kBinary = 28;

class MariaColumnValueLive : public MariaStatementLive {
protected:
    // The parameters were created on the base fixture's context and connection, so they are
    // released before its TearDown. Their items live in items_, which is destroyed only with the
    // fixture object, and so outlast them.
    void TearDown() override {
        for (CParameter* p : parameters_) ReleaseElement(nullptr, p);
        MariaStatementLive::TearDown();
    }
    // A held parameter of the host type bound to items of the given types (0: no item).
    CParameter* Bound(int32_t hostType, int32_t itemType, int32_t physicalType) {
        // The count taken here is the one that TearDown gives back, so a test must not release the
        // parameter itself.
        CParameter* p = CParameter::Create(context, connection);
        IncrementRefCount(p);
        parameters_.push_back(p);
        p->SetType(hostType, 0);
        p->SetItems(Item(itemType), Item(physicalType));
        return p;
    }
    // Type 0 gives a null pointer, which is how a case leaves out an item. The items are held by
    // unique_ptr, so the raw pointers given to a parameter stay valid when the vector grows.
    CountedItem* Item(int32_t type) {
        if (type == 0) return nullptr;
        items_.push_back(std::make_unique<CountedItem>(type, 64));
        return items_.back().get();
    }
    // The statement on the single row of the query.
    CMariaStatement* OnRow(const std::u16string& sql) {
        // EXPECT is used because the ASSERT macros work only in functions that return void. After
        // a failure the statement is still returned and the test goes on.
        CMariaStatement* s = NewStatement();
        EXPECT_EQ(s->Execute(sql.c_str(), nullptr, 0), 1) << Error();
        EXPECT_EQ(s->FetchNext(), 1) << Error();
        EXPECT_FALSE(s->HasNoResult());
        return s;
    }
    // Every failure gives an empty vector, so a case that expects at least one byte cannot pass by
    // accident. The bytes are copied out while `back` is still alive.
    static std::vector<unsigned char> Bytes(CParameter* p) {
        CHostValue back;
        if (p->GetValue(back) != 1) return {};
        const void* data = nullptr;
        uint32_t size = 0;
        if (nGetValueBytes(back, &data, &size) != kValueOk || data == nullptr) return {};
        const auto* bytes = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(bytes, bytes + size);
    }
    // The two marker texts keep a failed read and a NULL apart from each other and from real
    // column text.
    static std::u16string TextOf(CParameter* p) {
        CHostValue back;
        if (p->GetValue(back) != 1) return u"<no value>";
        return Text(back).value_or(u"<null>");
    }
    // Gives 0 when the context holds no error, so a case that expects a number also proves that an
    // error was reported.
    int32_t ErrorIdentifier() {
        CXError* error = context->GetError();
        return error != nullptr ? static_cast<int32_t>(error->GetIdentifier()) : 0;
    }

private:
    std::vector<CParameter*> parameters_;
    std::vector<std::unique_ptr<CountedItem>> items_;
};

// The value's bytes in the machine's own order, for comparison with what the item stores. int32_t
// -128 on a little-endian machine gives 80 ff ff ff. T must be trivially copyable.
template <typename T>
std::vector<unsigned char> BytesOf(T value) {
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST_F(MariaColumnValueLive, EachColumnFamilyReachesTheParameterAsItsItemHoldsIt) {
    Run(u"drop table if exists h23_values");
    Run(u"create table h23_values (c_latin varchar(8) character set latin1, c_utf text character set utf8mb4,"
        u" c_tiny tinyint, c_int int, c_big bigint, c_ubig bigint unsigned, c_dec decimal(20,4), c_date date,"
        u" c_datetime datetime, c_time time, c_null int, c_bin varbinary(8))");
    Run(u"insert into h23_values values ('caf\u00e9', '\u20ac\u00fc\u4e2d', -128, 2147483647,"
        u" -9223372036854775808, 18446744073709551615, -1234567890123456.7891, '2024-01-02',"
        u" '2024-01-02 03:04:05', '10:11:12', NULL, x'0001ff')");
    CMariaStatement* s = OnRow(u"select * from h23_values");
    // Columns count from 0 in the order of the create statement. The unsigned BIGINT is above the
    // int64_t maximum and the DECIMAL has 20 digits, more than a double can hold, so reading them
    // as text shows a detour through either type.
    const struct {
        int32_t column;
        int32_t hostType;
        int32_t itemType;
        std::u16string text;
    } texts[] = {
        {0, kText, 29, u"caf\u00e9"},
        {1, kText, 29, u"\u20ac\u00fc\u4e2d"},
        {5, kText, 29, u"18446744073709551615"},
        {6, kText, 29, u"-1234567890123456.7891"},
        {7, kText, 29, u"20240102"},
        {8, kText, 29, u"20240102 03:04:05"},
        {9, kText, 29, u"10:11:12"},
    };
    for (const auto& c : texts) {
        CParameter* p = Bound(c.hostType, c.itemType, 0);
        ASSERT_EQ(s->GetColumnValue(p, c.column, 0), 1) << "column " << c.column << ": " << Error();
        EXPECT_EQ(TextOf(p), c.text) << "column " << c.column;
    }
    // TINYINT -128 must be widened with its sign; without it the item would hold 128. The binary
    // value begins with a zero byte, so its length cannot come from a terminator.
    const struct {
        int32_t column;
        int32_t hostType;
        int32_t itemType;
        std::vector<unsigned char> bytes;
    } values[] = {
        {2, kInt32, 5, BytesOf<int32_t>(-128)},
        {3, kInt32, 5, BytesOf<int32_t>(2147483647)},
        {4, kInt64, 19, BytesOf<int64_t>(INT64_MIN)},
        {11, kBinary, 18, {0x00, 0x01, 0xff}},
    };
    for (const auto& c : values) {
        CParameter* p = Bound(c.hostType, c.itemType, 0);
        ASSERT_EQ(s->GetColumnValue(p, c.column, 0), 1) << "column " << c.column << ": " << Error();
        EXPECT_EQ(Bytes(p), c.bytes) << "column " << c.column;
    }
    CParameter* null = Bound(kInt32, 5, 0);
    // The parameter first gets the value 7, so IsNull can be true afterwards only if the read of
    // the NULL column cleared it.
    ASSERT_EQ(null->SetFromAnsiText("7", 1, 1252), 1);
    ASSERT_EQ(s->GetColumnValue(null, 10, 0), 1) << Error();
    EXPECT_TRUE(null->IsNull());
    Run(u"drop table h23_values");
}

TEST_F(MariaColumnValueLive, LargeObjectsAreReadByTheParametersItems) {
    Run(u"drop table if exists h23_blobs");
    Run(u"create table h23_blobs (c_bytes blob, c_wide blob, c_host blob, c_latin text character set latin1)");
    // c_wide holds "AB\u20ac" as UTF-16 little-endian; c_host the host's 8-bit "caf\u00e9".
    Run(u"insert into h23_blobs values (x'0001ff', x'41004200ac20', x'636166e9', 'caf\u00e9')");
    CMariaStatement* s = OnRow(u"select * from h23_blobs");
    // A blob has no character set, so the parameter's items decide how its bytes are read: as they
    // are, as UTF-16 or as 8-bit host text. The text column has one, and its text must arrive
    // right whatever the storage item. In a UTF-8 session its last letter comes as c3 a9, which
    // read as 8-bit host text would become two characters.
    const struct {
        const char* what;
        int32_t column;
        int32_t hostType;
        int32_t itemType;
        int32_t physicalType;
        std::vector<unsigned char> bytes;  // when empty: `text`
        std::u16string text;
    } cases[] = {
        {"binary item", 0, kBinary, 18, 0, {0x00, 0x01, 0xff}, u""},
        {"bit item", 0, kBinary, 23, 15, {0x00, 0x01, 0xff}, u""},
        {"UTF-16 memo over binary storage", 1, kText, 30, 18, {}, u"AB\u20ac"},
        {"UTF-16 text without a physical item", 1, kText, 29, 0, {}, u"AB\u20ac"},
        {"8-bit text over binary storage: host text", 2, kText, 0, 18, {}, u"caf\u00e9"},
        {"8-bit text, binary column: host text", 2, kText, 0, 0, {}, u"caf\u00e9"},
        {"text column: server text", 3, kText, 0, 0, {}, u"caf\u00e9"},
        {"text column, text storage: server text", 3, kText, 30, 15, {}, u"caf\u00e9"},
    };
    for (const auto& c : cases) {
        CParameter* p = Bound(c.hostType, c.itemType, c.physicalType);
        ASSERT_EQ(s->GetColumnValue(p, c.column, 0), 1) << c.what << ": " << Error();
        // An empty `bytes` selects the text comparison, so a case expecting zero bytes cannot be
        // written in this table.
        if (c.bytes.empty())
            EXPECT_EQ(TextOf(p), c.text) << c.what;
        else
            EXPECT_EQ(Bytes(p), c.bytes) << c.what;
    }
    Run(u"drop table h23_blobs");
}

TEST_F(MariaColumnValueLive, ReadsThatCannotBeHeldFail) {
    // Without a row, for a column out of range, for UTF-16 bytes that are not whole characters, and for
    // a number beyond the parameter's integer: an error, never a value.
    Run(u"drop table if exists h23_unfit");
    Run(u"create table h23_unfit (c_odd blob, c_big bigint)");
    // The blob has three bytes: 41 00 is a whole UTF-16 unit and 42 is left over. The number is
    // the int64_t maximum, far beyond int32_t.
    Run(u"insert into h23_unfit values (x'410042', 9223372036854775807)");
    CMariaStatement* s = NewStatement();
    // OnRow is not used here, because it would fetch the row and the first read must come before
    // any fetch.
    ASSERT_EQ(s->Execute(u"select * from h23_unfit", nullptr, 0), 1) << Error();
    CParameter* text = Bound(kText, 30, 18);
    EXPECT_EQ(s->GetColumnValue(text, 0, 0), 0);
    EXPECT_EQ(ErrorIdentifier(), 7) << Error();
    ASSERT_EQ(s->FetchNext(), 1) << Error();

    // The table has columns 0 and 1, so -1 and 2 lie just outside on either side and give 50. The
    // other two cases name real columns whose values do not fit, and give 53.
    const struct {
        int32_t column;
        int32_t hostType;
        int32_t itemType;
        int32_t physicalType;
        int32_t error;
    } cases[] = {
        {-1, kText, 2, 0, 50},
        {2, kText, 2, 0, 50},
        {0, kText, 30, 18, 53},
        {1, kInt32, 5, 0, 53},
    };
    for (const auto& c : cases) {
        // Clears the error of the case before, so that the number checked below belongs to this
        // read.
        s->ResetError();
        CParameter* p = Bound(c.hostType, c.itemType, c.physicalType);
        EXPECT_EQ(s->GetColumnValue(p, c.column, 0), 0) << "column " << c.column;
        EXPECT_EQ(ErrorIdentifier(), c.error) << "column " << c.column << ": " << Error();
        // A null parameter must fail as well. It is tried after the error check so that it cannot
        // change the number just compared.
        EXPECT_EQ(s->GetColumnValue(nullptr, 0, 0), 0);
    }
    Run(u"drop table h23_unfit");
}

}  // namespace
