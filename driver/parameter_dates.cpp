// CParameter: dates and times in buffers, as 8-bit digits (time and date items) or as the packed pair
// (date-time items), read from the text forms the server and the host use.
#include <cstring>

#include "driver/parameter.h"
#include "driver/parameter_types.h"
#include "driver/type_names.h"
#include "host/date_time.h"

using namespace param_types;

namespace {

constexpr size_t kTimeDigits = 9;  // HHMMSSmmm
constexpr size_t kDateDigits = 8;  // YYYYMMDD

// What a date or time text gives: its digits, each part present or not.
struct DateTimeDigits {
    // One byte more than the digits and zero-filled, so both arrays always end in a zero.
    char date[kDateDigits + 1] = {};
    char time[kTimeDigits + 1] = {};
    bool hasDate = false;
    bool hasTime = false;

    void Date(const char* text, const int (&positions)[8]) {
        for (size_t i = 0; i < kDateDigits; ++i) date[i] = text[positions[i]];
        hasDate = true;
    }
    // The characters at the positions, then "0" up to the ninth digit.
    void Time(const char* text, const int* positions, size_t count) {
        for (size_t i = 0; i < kTimeDigits; ++i) time[i] = i < count ? text[positions[i]] : '0';
        hasTime = true;
    }
    // The count of 0 keeps Time from touching either null pointer, and all nine digits become "0".
    // A date-only text thereby yields a time too: a time item given such a text stores 000000000.
    void MidnightIfTimeless() {
        if (!hasTime) Time(nullptr, nullptr, 0);
    }
};

// The length picks the layout. Separators are tested at lengths 5, 8 and 10, and the fraction's
// point from 21 up; elsewhere they are stepped over unread. False means that d was left untouched,
// since the tests come before the first write.
bool ReadDigits(const char* t, size_t n, DateTimeDigits& d) {
    static constexpr int kCompactDate[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    static constexpr int kIsoDate[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    switch (n) {
    case 4: {
        static constexpr int p[] = {0, 1, 2, 3};
        d.Time(t, p, 4);
        return true;
    }
    case 5: {
        if (t[2] != ':') return false;
        static constexpr int p[] = {0, 1, 3, 4};
        d.Time(t, p, 4);
        return true;
    }
    case 6: {
        static constexpr int p[] = {0, 1, 2, 3, 4, 5};
        d.Time(t, p, 6);
        return true;
    }
    case 8:
        // Eight characters are either HH:MM:SS or YYYYMMDD, and the colon at index 2 tells them
        // apart.
        if (t[2] == ':') {
            static constexpr int p[] = {0, 1, 3, 4, 6, 7};
            d.Time(t, p, 6);
        } else {
            d.Date(t, kCompactDate);
            d.MidnightIfTimeless();
        }
        return true;
    case 10:
        if (t[4] != '-' || t[7] != '-') return false;
        d.Date(t, kIsoDate);
        d.MidnightIfTimeless();
        return true;
    case 11:
    case 12: {
        // 12:34:56.78 has 11 characters, so eight digits are taken and Time adds the ninth:
        // 123456780, that is 780 milliseconds.
        static constexpr int p[] = {0, 1, 3, 4, 6, 7, 9, 10, 11};
        d.Time(t, p, n == 12 ? 9 : 8);
        return true;
    }
    case 14: {
        static constexpr int p[] = {8, 9, 10, 11, 12, 13};
        d.Date(t, kCompactDate);
        d.Time(t, p, 6);
        return true;
    }
    case 17: {
        static constexpr int p[] = {9, 10, 12, 13, 15, 16};
        d.Date(t, kCompactDate);
        d.Time(t, p, 6);
        return true;
    }
    case 19:
    case 21:
    case 22:
    case 23:
    case 26: {
        static constexpr int p[] = {11, 12, 14, 15, 17, 18, 20, 21, 22};
        d.Date(t, kIsoDate);
        // The fraction counts only after a point at 19; the digits the text lacks are "0".
        const size_t fraction = n > 20 && t[19] == '.' ? (n - 20 < 3 ? n - 20 : 3) : 0;
        // A 21-character text ending in ".5" has a fraction of 1, so seven digits are read and the
        // time ends in 500. At 26 characters the digits after the third are dropped.
        d.Time(t, p, 6 + fraction);
        return true;
    }
    default:
        return false;
    }
}

// The year sits from bit 16 up, the month in bits 8 to 15 and the day in the low eight: 20240315
// becomes 0x07E8030F.
int32_t PackDate(const char* digits) {
    return nParseDigitsA(digits, 0, 4, false) << 16 | nParseDigitsA(digits, 4, 2, false) << 8 |
           nParseDigitsA(digits, 6, 2, false);
}

// Milliseconds since midnight: 010203045 is 3723 seconds and 45 milliseconds, hence 3723045. All
// nine digits are read, so a short time has to be padded first, as Time and ReadDateTimeBuffer do.
int32_t PackTime(const char* digits) {
    const int hours = nParseDigitsA(digits, 0, 2, true);
    const int minutes = nParseDigitsA(digits, 2, 2, true);
    const int seconds = nParseDigitsA(digits, 4, 2, true);
    const int fraction = nParseDigitsA(digits, 6, 3, true);
    return ((hours * 3600 + minutes * 60 + seconds) * 1000) + fraction;
}

}  // namespace

// A text that can't be read, or that lacks the part the item needs, raises no error: the buffer
// stays cleared and the answer is still 1. A buffer too small for a date or a pair is an error,
// while a time is cut to the room.
int32_t CParameter::DateTimeFromText(const char* text, uint64_t n) {
    ZeroBuffer();
    DateTimeDigits digits;
    if (text == nullptr || !ReadDigits(text, n, digits)) return 1;
    auto* target = static_cast<char*>(buffer_);
    switch (GetItemType()) {
    case kItemTypeTime:
        if (!digits.hasTime) return 1;
        // Position p is written only with room for it and the terminator.
        for (size_t p = 0; p < kTimeDigits && size_ > p + 1; ++p) target[p] = digits.time[p];
        // With size_ 5 the loop above stores positions 0 to 3, and RoomDigits answers the same 4.
        length_ = RoomDigits(kTimeDigits);
        return 1;
    case kItemTypeDate:
        if (!digits.hasDate) return 1;
        // Nine bytes are demanded although eight are copied: the ninth holds the terminator.
        if (size_ <= kDateDigits) return RaiseStoreError(value_.GetType(), nullptr, 6);
        std::memcpy(target, digits.date, kDateDigits);
        length_ = kDateDigits;
        return 1;
    case kItemTypeDateTime: {
        CPackedDateTime pair{};
        // A part that the text lacks goes in as 0, so 12:30 alone is stored as date 0 and time
        // 45000000.
        pair.date = digits.hasDate ? PackDate(digits.date) : 0;
        pair.time = digits.hasTime ? PackTime(digits.time) : 0;
        if (size_ < sizeof pair) return RaiseStoreError(value_.GetType(), nullptr, 6);
        length_ = WriteBuffer(&pair, sizeof pair, size_);
        return 1;
    }
    default:
        return 1;
    }
}

uint64_t CParameter::RoomDigits(uint64_t digits) const {
    const uint64_t room = size_ > 0 ? size_ - 1 : 0;
    return room < digits ? room : digits;
}

int32_t CParameter::WriteDateTimeValue(const CHostValue& value) {
    CPackedDateTime pair{};
    std::memcpy(&pair, value.Area(), sizeof pair);
    const int32_t itemType = GetItemType();
    // The room is checked before anything is written, so a refused value leaves the buffer as it was.
    if ((itemType == kItemTypeDate && size_ <= kDateDigits) || (itemType == kItemTypeDateTime && size_ < sizeof pair))
        return RaiseStoreError(kDateTime, &value, 6);
    ZeroBuffer();
    auto* target = static_cast<char*>(buffer_);
    switch (itemType) {
    case kItemTypeTime: {
        // Formatted into a local array first, because the target may have less room than nine
        // digits and a terminator.
        char digits[kTimeDigits + 1];
        pair.FormatTimeTextA(digits);
        length_ = RoomDigits(kTimeDigits);
        if (length_ > 0) std::memcpy(target, digits, length_);
        return 1;
    }
    case kItemTypeDate: {
        char16_t wide[kDateDigits + 1];
        pair.FormatDateDigitsW(wide, kDateDigits);
        for (size_t i = 0; i < kDateDigits; ++i) target[i] = static_cast<char>(wide[i]);
        length_ = kDateDigits;
        return 1;
    }
    case kItemTypeDateTime:
        length_ = WriteBuffer(&pair, sizeof pair, size_);
        return 1;
    default:
        return 1;
    }
}

// Reverses the two writers above. Both parts stay 0 for a missing buffer and for item types not
// listed here.
void CParameter::ReadDateTimeBuffer(CPackedDateTime* pair) const {
    pair->date = pair->time = 0;
    const auto* source = static_cast<const char*>(buffer_);
    if (source == nullptr) return;
    char digits[kTimeDigits + 1] = {};
    const uint64_t available = size_ < kTimeDigits ? size_ : kTimeDigits;
    // Stops at the first zero byte or at size_, so a buffer filled to its end needs no terminator.
    for (uint64_t i = 0; i < available && source[i] != 0; ++i) digits[i] = source[i];
    switch (GetItemType()) {
    case kItemTypeTime:
        // Fills up short times: 1230 becomes 123000000, that is 45000000 milliseconds. The loop
        // also turns the terminator into "0", so the next statement has to put the zero back.
        for (char& c : digits)
            if (c == 0) c = '0';
        digits[kTimeDigits] = 0;
        pair->time = PackTime(digits);
        break;
    case kItemTypeDate:
        pair->date = PackDate(digits);
        break;
    case kItemTypeDateTime:
        if (size_ >= sizeof *pair) std::memcpy(pair, source, sizeof *pair);
        break;
    default:
        break;
    }
}
