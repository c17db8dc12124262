/*
 * Translates between item type numbers and SQL type names in both directions. For writing,
 * CTypeNameMap holds one text pattern per item type, and FormatTypeName fills its places from the
 * item's sizes; the map starts empty, so names must be registered, for instance by
 * FillDefaultTypeNames, before a lookup can succeed. For reading, ParseSQLTypeName upper-cases the
 * text, strips a leading UNSIGNED, tries prefix rules in a fixed order and finally widens text
 * types by character set. In both directions the precision of a numeric item counts only the
 * digits before the decimal point.
 */
#include "driver/type_names.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/wtext.h"

namespace {

// The table stores void pointers made from CNativeObject pointers, so the way back must pass
// through the same base class. Code that stores a record must cast it to CNativeObject first.
CTypeNameRecord* RecordOf(void* value) { return static_cast<CTypeNameRecord*>(static_cast<CNativeObject*>(value)); }

// Replaces each "%d" of the text, in order, by the next number; "%%" stands for one "%"; any other "%"
// is copied as it stands. The text is never given to a formatter.
bool FillSizePlaces(const CTString& text, const int32_t* numbers, int count, CTString& out) {
    std::u16string result;
    const char16_t* s = text.GetString();
    int used = 0;
    try {
        for (size_t i = 0; s[i] != 0; ++i) {
            // Once the numbers are used up, a further "%d" falls to the last branch and is copied
            // unchanged. Reading s[i + 1] stays in bounds because s[i] is not the closing zero.
            if (s[i] == u'%' && s[i + 1] == u'd' && used < count) {
                std::string digits = std::to_string(numbers[used++]);
                result.append(digits.begin(), digits.end());
                ++i;
            } else if (s[i] == u'%' && s[i + 1] == u'%') {
                result.push_back(u'%');
                ++i;
            } else {
                result.push_back(s[i]);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The text is built aside and moved in last, so a failure leaves out as it was.
    CTString made;
    if (!made.SetN(result.c_str(), static_cast<int>(result.size()))) return false;
    out = static_cast<CTString&&>(made);
    return true;
}

// Takes 64 bits so that callers can add or subtract 32-bit fields without overflow before the
// result is limited.
int32_t Clamp(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, low), high));
}

// Changes characters one for one, so an offset in the result is also valid in the source text;
// ParseSQLTypeName relies on this. Null gives an empty string, and letters outside a to z stay as
// they are.
std::u16string UpperAscii(const char16_t* text) {
    std::u16string result(text != nullptr ? text : u"");
    for (char16_t& c : result) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return result;
}

// Needs at <= text.size(), since the unsigned subtraction would otherwise wrap around.
bool StartsWith(const std::u16string& text, size_t at, const char16_t* prefix) {
    size_t n = WLen(prefix);
    return text.size() - at >= n && text.compare(at, n, prefix) == 0;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Reads decimal digits at i, saturating at the cap; false when there are none.
bool ReadNumber(const char16_t* s, size_t& i, int32_t cap, int32_t& value) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    int64_t n = 0;
    // The cap is applied after every digit, so a long run of digits cannot overflow, yet i still
    // moves past the whole run. With a cap of 100, "1234" gives 100.
    for (; s[i] >= u'0' && s[i] <= u'9'; ++i) n = std::min<int64_t>(n * 10 + (s[i] - u'0'), cap);
    value = static_cast<int32_t>(n);
    return true;
}

void SkipBlanks(const char16_t* s, size_t& i) {
    while (IsBlank(s[i])) ++i;
}

// The one or two numbers of "( a [, b] )" at i (blanks allowed); 0 for what is missing.
void ReadParenthesisedPair(const char16_t* s, size_t i, int32_t& first, int32_t& second) {
    first = 0;
    second = 0;
    SkipBlanks(s, i);
    if (s[i] != u'(') return;
    ++i;
    SkipBlanks(s, i);
    // The closing parenthesis is not checked, so "(10,2" reads the same as "(10,2)". A missing
    // second number leaves second at 0.
    if (!ReadNumber(s, i, kMaxTypeLength, first)) return;
    SkipBlanks(s, i);
    if (s[i] != u',') return;
    ++i;
    SkipBlanks(s, i);
    ReadNumber(s, i, kMaxTypeLength, second);
}

// Bytes of the smallest two's-complement integer holding every decimal number of n digits.
int32_t BytesForDigits(int32_t n) {
    // 10^n - 1 < 2^(8b - 1); the table is the first digit count that needs b + 1 bytes.
    static const int32_t kDigitsOfBytes[] = {2, 4, 6, 9, 11, 14, 16, 18, 21, 23, 26, 28, 31, 33, 35, 38};
    // Each table entry is the largest digit count that its number of bytes can hold: 9 digits give
    // 4 bytes, 10 digits go on to 5. More than 38 digits would give 17.
    int32_t bytes = 1;
    for (int32_t limit : kDigitsOfBytes) {
        if (n <= limit) return bytes;
        ++bytes;
    }
    return bytes;
}

// A size of 0 or more is taken as it stands. The negative ones are codes that the apply step in
// ParseSQLTypeName works out, so a new code needs a branch there.
struct SPrefixRule {
    const char16_t* prefix;
    int32_t itemType;
    int32_t unsignedItemType;  // 0: the same as itemType
    int32_t size;              // -1: length + 1, -2: 2 * length + 2, -3: by the NUMERIC rule
};

// Tried in this order: the first prefix the text begins with decides ("INT8" is an INT).
const SPrefixRule kPrefixRules[] = {
    {u"YEAR", 14, 0, 9},
    {u"VARCHAR", 2, 0, -1},
    {u"VARYING CHARACTER", 2, 0, -1},
    {u"CHARACTER", 2, 0, -1},
    {u"NCHAR", 29, 0, -2},
    {u"NATIVE CHARACTER", 29, 0, -2},
    {u"NVARCHAR", 29, 0, -2},
    {u"TINYTEXT", 15, 0, 8},
    {u"TINYINT", 4, 12, 1},
    {u"TINYBLOB", 18, 0, 8},
    {u"TIMESTAMP", 24, 0, 8},
    {u"TIME", 11, 0, 6},
    {u"TEXT", 15, 0, 8},
    {u"NTEXT", 30, 0, 8},
    {u"CLOB", 15, 0, 8},
    {u"SMALLINT", 3, 9, 2},
    {u"INT2", 3, 9, 2},
    {u"SET", 15, 0, 8},
    {u"REAL", 6, 0, 4},
    {u"MEDIUMTEXT", 15, 0, 8},
    {u"MEDIUMINT", 5, 22, 4},
    {u"INT", 5, 22, 4},
    {u"MEDIUMBLOB", 18, 0, 8},
    {u"LONGTEXT", 15, 0, 8},
    {u"LONGBLOB", 18, 0, 8},
    {u"FLOAT", 6, 0, 4},
    {u"ENUM", 15, 0, 8},
    {u"DOUBLE", 7, 0, 8},
    {u"DEC", 0, 0, -3},
    {u"NUMERIC", 0, 0, -3},
    {u"DATETIME", 24, 0, 8},
    {u"DATE", 14, 0, 9},
};

// Names that are tried only when none of the above matched and the text is no CHAR type.
const SPrefixRule kLaterRules[] = {
    {u"BOOL", 4, 0, 1},
    {u"BLOB", 18, 0, 8},
    {u"BIGINT", 19, 20, 8},
    {u"BIG INT", 19, 20, 8},
    {u"BIT", 4, 0, 1},
};

// Finds UNSIGNED as a whole word, either leading or later in the text. Only the leading form moves
// start: "UNSIGNED BIG INT" gives 9, so the rules see "BIG INT", while "INT(10) UNSIGNED" leaves
// start alone because its type name already comes first.
bool IsUnsigned(const std::u16string& upper, size_t& start) {
    if (StartsWith(upper, 0, u"UNSIGNED") && upper.size() > 8 && IsBlank(upper[8])) {
        start = 8;
        while (start < upper.size() && IsBlank(upper[start])) ++start;
        return true;
    }
    // Searching from position 1 keeps upper[at - 1] valid.
    for (size_t at = upper.find(u"UNSIGNED", 1); at != std::u16string::npos; at = upper.find(u"UNSIGNED", at + 1)) {
        size_t end = at + 8;
        if (IsBlank(upper[at - 1]) && (end == upper.size() || IsBlank(upper[end]))) return true;
    }
    return false;
}

}  // namespace

// ---- CTypeNameMap -----------------------------------------------------------------------------------

CTypeNameMap::CTypeNameMap() {
    // Keys are integers carried in pointers, so both functions must be in place before the first
    // entry is added.
    table_.SetCompareFunction(KeysDiffer);
    table_.SetHashFunction(HashInteger);
}

CTypeNameMap::~CTypeNameMap() {
    int32_t cursor = 0;
    void* value = nullptr;
    while (table_.Iterate(&cursor, 1, &value, nullptr) != 0) ReleaseElement(this, RecordOf(value));
}

// The new record is complete and holds the map's reference before the table is touched. If memory
// runs out, the earlier name for the type therefore stays in force.
bool CTypeNameMap::RegisterTypeName(int32_t itemType, const char16_t* text, int32_t hasSize) {
    CTString copy;
    if (!copy.Set(text)) return false;
    auto* record = new (std::nothrow) CTypeNameRecord(static_cast<CTString&&>(copy), hasSize);
    if (record == nullptr) return false;
    AddRefElement(this, record);
    const void* key = IntegerKey(static_cast<uint32_t>(itemType));
    void* old = nullptr;
    if (table_.Lookup(key, &old, nullptr) != 0) {
        // Replacing in place keeps the map whole when memory is short.
        int32_t cursor = 0;
        void* value = nullptr;
        const void* entryKey = nullptr;
        // The walk finds the cursor of the entry to replace, which the lookup does not give.
        while (table_.Iterate(&cursor, 0, &value, &entryKey) != 0) {
            if (value == old && KeysDiffer(entryKey, key) == 0) break;
        }
        table_.EndIterate();
        table_.SetValueAt(cursor, static_cast<CNativeObject*>(record), nullptr);
        // The old record is released only after its slot holds the new one, so the table does not
        // point at a released record.
        ReleaseElement(this, RecordOf(old));
        return true;
    }
    if (table_.Add(key, static_cast<CNativeObject*>(record)) == 0) {
        ReleaseElement(this, record);
        return false;
    }
    return true;
}

// The pointer is borrowed: registering the same type again or destroying the map releases the
// record behind it.
const CTypeNameRecord* CTypeNameMap::Find(int32_t itemType) {
    void* value = table_.Find(IntegerKey(static_cast<uint32_t>(itemType)));
    return value != nullptr ? RecordOf(value) : nullptr;
}

// Replaces names already registered for these types, so a caller's own names must be registered
// afterwards. A failure stops the loop and leaves the earlier entries in the map.
bool FillDefaultTypeNames(CTypeNameMap& map) {
    struct SDefault {
        int32_t itemType;
        const char16_t* text;
        int32_t hasSize;
    };
    static const SDefault kDefaults[] = {
        {1, u"NUMERIC(19,0)", 0},  {28, u"INTEGER", 0},       {4, u"SMALLINT", 0},       {3, u"SMALLINT", 0},
        {5, u"INTEGER", 0},        {19, u"NUMERIC(19,0)", 0}, {12, u"SMALLINT", 0},      {9, u"SMALLINT", 0},
        {22, u"INTEGER", 0},       {20, u"NUMERIC(20,0)", 0}, {27, u"SMALLINT", 0},      {17, u"NUMERIC(24,6)", 0},
        {31, u"NUMERIC(%d,%d)", 1}, {6, u"REAL", 0},          {7, u"FLOAT", 0},          {13, u"FLOAT", 0},
        {26, u"CHARACTER", 0},     {21, u"CHARACTER(%d)", 1}, {2, u"VARCHAR(%d)", 1},    {15, u"TEXT", 0},
        {29, u"NVARCHAR(%d)", 1},  {30, u"NTEXT", 0},         {23, u"VARBINARY(%d)", 1}, {10, u"DATE", 0},
        {14, u"DATE", 0},          {11, u"TIME", 0},          {24, u"TIMESTAMP", 0},     {25, u"NUMERIC(19,0)", 0},
    };
    for (const SDefault& entry : kDefaults) {
        if (!map.RegisterTypeName(entry.itemType, entry.text, entry.hasSize)) return false;
    }
    return true;
}

int32_t FormatTypeName(CTypeNameMap& map, const SItemTypeInfo& item, CTString& out) {
    const CTypeNameRecord* record = map.Find(item.itemType);
    if (record == nullptr) return 0;
    // An empty registered name counts as success, whatever the copy answers.
    if (!record->HasSize()) return out.SetFrom(record->Text()) || record->Text().IsEmpty() ? 1 : 0;
    int32_t numbers[2] = {item.valueLength, 0};
    if (item.itemType == kItemTypeTime) {
        // A time's number is its stored size less 7, and at least 0: a stored size of 10 gives 3.
        numbers[0] = std::max(0, Clamp(static_cast<int64_t>(item.storedSize) - 7, INT32_MIN, INT32_MAX));
    } else if (item.itemType == kItemTypeNumeric) {
        // SQL wants the total digit count, so the scale is added to the integer digits: precision
        // 8 and scale 2 give the numbers 10 and 2.
        numbers[0] = Clamp(static_cast<int64_t>(item.precision) + item.scale, INT32_MIN, INT32_MAX);
        numbers[1] = item.scale;
    }
    return FillSizePlaces(record->Text(), numbers, 2, out) ? 1 : 0;
}

int32_t ColumnTypeSQL(const SItemTypeInfo& item, CTypeNameMap* map, CTString& out) {
    if (item.itemType == kItemTypeNumeric) {
        // Numeric columns bypass the map, so this works with a null map and ignores a registered
        // numeric name. The scale is limited before it is added: precision 70 and scale 40 become
        // NUMERIC(64,30).
        int32_t scale = Clamp(item.scale, 0, 30);
        int32_t digits = Clamp(static_cast<int64_t>(item.precision) + scale, 0, 64);
        std::string text = "NUMERIC(" + std::to_string(digits) + "," + std::to_string(scale) + ")";
        std::u16string wide(text.begin(), text.end());
        return out.Set(wide.c_str()) ? 1 : 0;
    }
    if (map == nullptr) return 0;
    return FormatTypeName(*map, item, out);
}

// ---- Reading type names -------------------------------------------------------------------------------

int32_t ParseTypeLength(const char16_t* text, const char16_t* prefix) {
    size_t length = WLen(text);
    size_t i = WLen(prefix);
    // The shortest length that can follow is three characters, as in "(5)".
    if (length < i + 3) return 1;
    SkipBlanks(text, i);
    if (text[i] != u'(') return 1;
    ++i;
    SkipBlanks(text, i);
    int32_t value = 0;
    if (!ReadNumber(text, i, kMaxTypeLength, value)) return 1;
    SkipBlanks(text, i);
    return text[i] == u')' ? value : 1;
}

void NumericToItemType(int32_t precision, int32_t scale, int32_t* itemType, int32_t* storedSize) {
    // Type 7 with 8 bytes is the answer for whatever no branch below takes: negative counts, no
    // digits at all, or more than 38 digits together.
    int32_t type = 7;
    int32_t size = 8;
    if (precision < 0 || scale < 0 || (precision == 0 && scale == 0)) {
        // a real
    } else if (scale == 0 && precision <= 19) {
        type = precision <= 2 ? 4 : precision <= 4 ? 3 : precision <= 9 ? 5 : 19;
        size = precision <= 2 ? 1 : precision <= 4 ? 2 : precision <= 9 ? 4 : 8;
    } else if (scale <= 6 && precision <= 10) {
        type = 17;
        size = 10;
    } else if (scale <= 38 && precision <= 38 && precision + scale <= 38) {
        type = kItemTypeNumeric;
        size = BytesForDigits(precision + scale);
    }
    *itemType = type;
    *storedSize = size;
}

int32_t ParseSQLTypeName(const char16_t* typeText, const char16_t* charsetText, SParsedTypeName& out) {
    const char16_t* original = typeText != nullptr ? typeText : u"";
    std::u16string upper = UpperAscii(original);
    size_t start = 0;
    bool isUnsigned = IsUnsigned(upper, start);
    std::u16string text = upper.substr(start);
    // Points into the caller's text at the same offset as the upper-cased copy. The two must stay
    // aligned, because prefixes are matched in one and lengths are read from the other.
    const char16_t* rest = original + start;
    out = SParsedTypeName();

    auto apply = [&](const SPrefixRule& rule) {
        // A rule without an unsigned type keeps its ordinary one: "INT UNSIGNED" gives 22 instead
        // of 5, but "FLOAT UNSIGNED" stays 6.
        out.itemType = isUnsigned && rule.unsignedItemType != 0 ? rule.unsignedItemType : rule.itemType;
        int32_t n = rule.size < 0 ? ParseTypeLength(rest, rule.prefix) : 0;
        if (rule.size == -1) {
            // "VARCHAR(20)" gives 21 and "NVARCHAR(20)" gives 42.
            out.size = n + 1;
        } else if (rule.size == -2) {
            out.size = 2 * n + 2;
        } else if (rule.size == -3) {
            int32_t precision = 0;
            int32_t scale = 0;
            // "DEC" also starts "DECIMAL": the numbers follow the whole word.
            size_t skip = StartsWith(text, 0, u"DECIMAL") ? 7 : WLen(rule.prefix);
            ReadParenthesisedPair(rest, skip, precision, scale);
            // A scale larger than the precision leaves no integer digits: "DEC(2,5)" gives 0 and
            // 5.
            out.integerDigits = std::max(0, precision - scale);
            out.scale = scale;
            NumericToItemType(out.integerDigits, scale, &out.itemType, &out.size);
        } else {
            out.size = rule.size;
        }
    };

    bool matched = false;
    // Order matters where one name begins another: TIMESTAMP must come before TIME, DATETIME
    // before DATE and INT2 before INT, or the shorter rule would win.
    for (const SPrefixRule& rule : kPrefixRules) {
        if (StartsWith(text, 0, rule.prefix)) {
            apply(rule);
            matched = true;
            break;
        }
    }
    // CHARACTER also begins with CHAR, but its own rule has already taken it. A bare "CHAR" is a
    // single character, while "CHAR(10)" becomes text of size 11.
    if (!matched && StartsWith(text, 0, u"CHAR")) {
        if (text == u"CHAR") {
            out.itemType = 26;
            out.size = 1;
        } else {
            int32_t n = 0;
            int32_t unused = 0;
            ReadParenthesisedPair(rest, 4, n, unused);
            out.itemType = kItemTypeText;
            out.size = n + 1;
        }
        matched = true;
    }
    if (!matched) {
        for (const SPrefixRule& rule : kLaterRules) {
            if (StartsWith(text, 0, rule.prefix)) {
                apply(rule);
                matched = true;
                break;
            }
        }
    }
    if (!matched && StartsWith(text, 0, u"VARBINARY")) {
        int32_t n = 0;
        int32_t unused = 0;
        ReadParenthesisedPair(rest, 9, n, unused);
        out.itemType = 23;
        // "VARBINARY(16)" gives 18; without a length the size is 2.
        out.size = n + 2;
        matched = true;
    }
    if (!matched) {
        // Unknown names, such as "JSON", and a null or empty text end up here as long text.
        out.itemType = kItemTypeTextMemo;
        out.size = 8;
    }

    std::u16string charset = UpperAscii(charsetText);
    // Matching by prefix also takes in names such as "utf8mb4". "CHAR(20)" goes from size 21 to
    // 42, the same as "NVARCHAR(20)", while long text changes its type but keeps its size. A null
    // character set matches nothing.
    if (StartsWith(charset, 0, u"UCS2") || StartsWith(charset, 0, u"UTF8")) {
        if (out.itemType == kItemTypeText) {
            out.itemType = kItemTypeWideText;
            out.size *= 2;
        } else if (out.itemType == kItemTypeTextMemo) {
            out.itemType = kItemTypeWideTextMemo;
        }
    }
    return 1;
}
