// CParameter: the setters, from host values, 8-bit text in a code page, UTF-16 text and bytes.
#include <cstring>
#include <string>

#include "base/text_util.h"
#include "base/wtext.h"
#include "driver/parameter.h"
#include "driver/parameter_types.h"
#include "driver/sql_connection.h"
#include "host/date_time.h"
#include "host/host_services.h"
#include "host/host_string.h"
#include "host/text_convert.h"
#include "platform/platform.h"

using namespace param_types;

namespace {

// The host's 8-bit string, released when the holder goes.
struct HostStringHandle {
    // One holder stands for one host string; a copied holder would release the same handle again.
    // The handle stays null when an empty text is stored, and the destructor runs then too.
    void* handle = nullptr;
    ~HostStringHandle() { HostStringRelease(&handle); }
};

// The first character alone decides: "false" and "0" give false, while "no" gives true.
bool BooleanFromText(char16_t first) { return !(first == 0 || first == u'0' || first == u'F' || first == u'f'); }

uint64_t Clamp(uint64_t value, uint64_t limit) { return value < limit ? value : limit; }

// Stops at 0 instead of wrapping: RoomLess(1, 2) is 0, where plain unsigned subtraction would give
// a huge room.
uint64_t RoomLess(uint64_t size, uint64_t less) { return size > less ? size - less : 0; }

// Sizes a host value can take.
constexpr uint64_t kLargestValue = kHostStringLargest;

}  // namespace

// The type outlives the null. It is saved because the pass through type 0, which drops the
// content, overwrites it, and the null flag is set after both type changes.
int32_t CParameter::SetNull() {
    const int32_t type = value_.GetType();
    value_.SetType(0);
    value_.SetType(type);
    value_.SetFlag(kHostValueNull, true);
    if (state_ == kBuffer) ZeroBuffer();
    return 1;
}

// Takes bytes that are already in the parameter's own form, so no code page is applied. A null
// pointer counts as zero bytes and gives an empty value, not a null one, because the flag is
// cleared first. A parameter that is neither held nor in a buffer accepts the call and stores
// nothing.
int32_t CParameter::SetBytes(const void* bytes, uint64_t n) {
    value_.SetFlag(kHostValueNull, false);
    if (bytes == nullptr) n = 0;
    if (state_ == kHeld) {
        if (n > kLargestValue) return RaiseStoreError(value_.GetType(), nullptr, 5);
        if (n == 0) {
            // No bytes: the type's empty value (a fixed form would otherwise be read from nothing).
            const int32_t type = value_.GetType();
            value_.SetType(0);
            value_.SetType(type);
            return 1;
        }
        return value_.SetData(bytes, static_cast<uint32_t>(n)) == kValueOk ? 1 : RaiseStoreError(value_.GetType(), nullptr, 5);
    }
    if (state_ != kBuffer) return 1;
    const int32_t type = value_.GetType();
    if (type == kBinary) return WriteBinaryForm(bytes, n);
    // Single characters (17, 81) keep no terminator; texts keep room for theirs.
    uint64_t room = size_;
    if (type == kWideChar) {
        room = size_ & ~uint64_t{1};
    } else if (IsWideText(type)) {
        // Rounding down to an even count keeps half a UTF-16 unit out of the buffer: size_ 7
        // leaves 5 beside the terminator, then 4, which is two characters.
        room = RoomLess(size_, 2) & ~uint64_t{1};
    } else if (IsAnsiText(type) && type != kAnsiChar) {
        room = RoomLess(size_, 1);
    }
    length_ = WriteBuffer(bytes, n, room);
    return 1;
}

// For any other type the flag travels as a kBoolean host value through SetValue, which has it
// converted. For a boolean buffer SetValue calls back here with 0 or 1, and that call ends below
// without another round.
int32_t CParameter::SetBoolean(int32_t flag) {
    if (value_.GetType() != kBoolean) {
        CHostValue value;
        value.SetType(kBoolean);
        // Just the low byte counts, so 256 becomes 0 and 257 becomes 1.
        const int32_t number = flag & 0xFF;
        value.SetValue(&number);
        return SetValue(value);
    }
    value_.SetFlag(kHostValueNull, false);
    const unsigned char low = static_cast<unsigned char>(flag & 0xFF);
    if (state_ == kHeld) {
        // The host value is given a 32-bit number, the buffer below a single byte. A refusal here
        // answers 0 without raising a store error.
        const int32_t number = low;
        return value_.SetValue(&number) == kValueOk ? 1 : 0;
    }
    if (state_ == kBuffer) length_ = WriteBuffer(&low, 1, size_);
    return 1;
}

int32_t CParameter::StoreBooleanText(bool value) { return SetBoolean(value ? 1 : 0); }

// The order of the tests matters. Equal types are stored without conversion, text for a text
// parameter goes to the setters that know the code page, and what remains is converted by the host
// and passed in once more.
int32_t CParameter::SetValue(const CHostValue& v) {
    if (v.IsNull() || v.GetType() == 0) return SetNull();
    // An untyped held parameter takes the type of its first value, which leads straight into the
    // equal-type branch below.
    if (value_.GetType() == 0 && state_ == kHeld) {
        value_.SetType(v.GetType());
    }
    const int32_t type = value_.GetType();
    const int32_t incoming = v.GetType();
    if (type == incoming) {
        if (state_ == kHeld) {
            value_.Assign(v);
            return 1;
        }
        if (state_ != kBuffer) return 1;
        value_.SetFlag(kHostValueNull, false);
        if (type == kBoolean) {
            int32_t flag = 0;
            std::memcpy(&flag, v.Area(), sizeof flag);
            // The whole 32-bit value is reduced to 0 or 1 before SetBoolean masks the low byte; a
            // 256 passed on as it is would be stored as false.
            return SetBoolean(flag != 0 ? 1 : 0);
        }
        // The numeric object writes its own buffer form through an operation the host object table
        // offers the driver only by position; it is not bound here.
        if (type == kObject) return RaiseStoreError(incoming, &v, 3);
        // A date-time can't go through SetBytes, because its buffer form depends on the item type:
        // digits for time and date items, the pair for date-time items.
        if (type == kDateTime) return WriteDateTimeValue(v);
        const void* data = nullptr;
        uint32_t size = 0;
        if (nGetValueBytes(v, &data, &size) != kValueOk) return RaiseStoreError(incoming, &v, 3);
        return SetBytes(data, size);
    }
    if (IsAnsiText(incoming) && IsText(type)) {
        const void* data = nullptr;
        uint32_t size = 0;
        if (nGetValueBytes(v, &data, &size) != kValueOk) return RaiseStoreError(incoming, &v, 3);
        return SetAnsiText(static_cast<const char*>(data), size);
    }
    if (IsWideText(incoming) && IsText(type)) {
        const void* data = nullptr;
        uint32_t size = 0;
        if (nGetValueBytes(v, &data, &size) != kValueOk) return RaiseStoreError(incoming, &v, 3);
        // The size is in bytes, while SetWideChars counts characters.
        return SetWideChars(static_cast<const char16_t*>(data), size / 2);
    }
    if (type == kDateTime && (incoming == kAnsiTime || incoming == kWideTime)) {
        // A copy, since v is const and a wide time has to change its type before it can be parsed.
        CHostValue digits(v);
        if (incoming == kWideTime && digits.ConvertTo(kAnsiTime) >= kHostResultFailure) {
            // The host may lack the conversion: the digits are ASCII, so they narrow one by one.
            const char16_t* wide = nullptr;
            v.GetWideText(&wide);
            std::string narrow;
            for (const char16_t* c = wide; c != nullptr && *c != 0; ++c) narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
            digits.SetType(0);
            digits.SetType(kAnsiTime);
            digits.SetFromAnsi(narrow.c_str(), static_cast<uint32_t>(narrow.size()));
        }
        const char* text = nullptr;
        digits.GetAnsiText(&text);
        CPackedDateTime pair{};
        pair.ParseTimeTextA(text != nullptr ? text : "");
        // A time text names no day, so the date is set to 0 whatever the parser left there. The
        // finished pair then passes through SetValue again as a kDateTime, where the types are
        // equal.
        pair.date = 0;
        CHostValue value;
        value.SetType(kDateTime);
        value.SetValue(&pair);
        return SetValue(value);
    }
    CHostValue converted(v);
    int32_t target = type;
    // Texts, decimals and objects reach a pointer in two steps, first as kInt64 and then bit for
    // bit: the text 4096 becomes the integer 4096 and then the pointer 0x1000.
    if (type == kPointer && ((incoming >= 16 && incoming <= 23) || incoming == kWideChar || incoming == kWideZ ||
                             incoming == 134 || incoming == kDecimal || incoming == kObject)) {
        target = kInt64;
    }
    const int32_t result = converted.ConvertTo(target);
    if (result >= kHostResultFailure) return RaiseStoreError(incoming, &v, 3);
    if (target != type) {
        // The pointer takes the integer's bits.
        int64_t number = 0;
        std::memcpy(&number, converted.Area(), sizeof number);
        const void* pointer = reinterpret_cast<const void*>(static_cast<intptr_t>(number));
        // The integer was copied out beforehand, because the area is about to be given to another
        // type.
        converted.SetType(0);
        converted.SetType(kPointer);
        converted.SetValue(&pointer);
    }
    // The value now has the parameter's own type, so this second call ends in the equal-type
    // branch.
    return SetValue(converted);
}

// A negative n means a zero-terminated text. For a parameter that is no text, the bytes become a
// kAnsiString value that SetValue has converted. That can't loop, since SetValue calls this method
// just for text types.
int32_t CParameter::SetAnsiText(const char* bytes, int64_t n) {
    if (n < 0) n = bytes != nullptr ? static_cast<int64_t>(std::strlen(bytes)) : 0;
    if (!IsText(value_.GetType())) {
        if (static_cast<uint64_t>(n) > kLargestValue) return RaiseStoreError(kAnsiString, nullptr, 5);
        CHostValue value;
        value.SetType(kAnsiString);
        if (n > 0 && value.SetFromAnsi(bytes, static_cast<uint32_t>(n)) != kValueOk) return RaiseStoreError(kAnsiString, nullptr, 5);
        return SetValue(value);
    }
    return SetTextInCodePage(bytes, n, ConnectionCodePage());
}

// codePage describes the incoming bytes. An 8-bit target has them converted when they are UTF-8
// and the connection uses another code page; otherwise it takes them unchanged. A wide target is
// converted from codePage in either case.
int32_t CParameter::SetTextInCodePage(const char* bytes, int64_t n, uint32_t codePage) {
    if (state_ == kEmpty) return 1;
    if (n < 0) n = bytes != nullptr ? static_cast<int64_t>(std::strlen(bytes)) : 0;
    if (bytes == nullptr) n = 0;
    if (static_cast<uint64_t>(n) > kLargestValue) return RaiseStoreError(kAnsiString, nullptr, 5);
    const int32_t count = static_cast<int32_t>(n);
    const int32_t type = value_.GetType();
    const uint32_t hostCodePage = ConnectionCodePage();
    const bool fromUtf8 = codePage == plat::kCodePageUtf8 && hostCodePage != plat::kCodePageUtf8;
    value_.SetFlag(kHostValueNull, false);
    value_.SetFlag(kHostValueMark, false);
    if (state_ == kHeld) {
        int32_t result = kValueOk;
        if (IsAnsiText(type)) {
            HostStringHandle text;
            if (fromUtf8 && count > 0) {
                result = nHostStringUtf8ToAnsi(&text.handle, bytes, count, static_cast<int32_t>(hostCodePage));
            } else if (count > 0) {
                result = HostStringFromBytes(&text.handle, bytes, count);
            }
            if (result != kValueOk) return RaiseStoreError(kAnsiString, nullptr, 5);
            if (type == kAnsiString) {
                // The old value is dropped once the new string is complete, so a failed conversion
                // above leaves the previous content in place.
                value_.SetType(0);
                value_.SetType(kAnsiString);
                result = value_.SetValue(&text.handle);
            } else {
                // A host string keeps zero bytes after its text, so the record never reads past it.
                value_.SetType(0);
                value_.SetType(type);
                result = value_.SetFromAnsi(HostStringAnsiText(text.handle), HostStringByteLength(text.handle));
            }
        } else {
            HostStringHandle text;
            if (count > 0) result = nHostStringToWide(&text.handle, bytes, count, static_cast<int32_t>(codePage));
            if (result != kValueOk) return RaiseStoreError(kAnsiString, nullptr, 5);
            value_.SetType(0);
            value_.SetType(type);
            if (type == kWideString) {
                result = value_.SetValue(&text.handle);
            } else {
                result = value_.SetFromWide(HostStringWideText(text.handle), HostStringByteLength(text.handle));
            }
        }
        return result == kValueOk ? 1 : RaiseStoreError(kAnsiString, nullptr, 5);
    }
    if (count == 0) {
        ZeroBuffer();
        return 1;
    }
    auto* target = static_cast<char*>(buffer_);
    if (IsAnsiText(type)) {
        // A single character takes the first byte and needs no room for a terminator.
        if (type == kAnsiChar) {
            length_ = WriteBuffer(bytes, 1, size_);
            return 1;
        }
        const uint64_t room = RoomLess(size_, 1);
        if (fromUtf8) {
            ZeroBuffer();
            if (room == 0) return 1;
            // Converts straight into the buffer. The room is capped because the converter takes it
            // as an int, while size_ has 64 bits.
            const int written = nUtf8ToCodePage(static_cast<int32_t>(hostCodePage), bytes, count, target,
                                                static_cast<int>(Clamp(room, 0x7FFFFFFF)));
            // A failed conversion may have left part of the text behind, so the buffer is cleared
            // a second time.
            if (written <= 0) {
                ZeroBuffer();
                return RaiseStoreError(kAnsiString, nullptr, 5);
            }
            // The room was one byte less than size_, so at least one zero follows the text, and
            // nothing of the buffer's earlier content remains behind it.
            std::memset(target + written, 0, size_ - static_cast<uint64_t>(written));
            length_ = static_cast<uint64_t>(written);
            return 1;
        }
        length_ = WriteBuffer(bytes, static_cast<uint64_t>(count), room);
        return 1;
    }
    char16_t* wide = pWideFromAnsi(bytes, count, static_cast<int32_t>(codePage));
    if (wide == nullptr) return RaiseStoreError(kAnsiString, nullptr, 5);
    // Wide targets share the room rules of SetWideChars. WLen measures the converted text, so a
    // zero character inside it ends what is stored. The temporary text is freed after the call,
    // whatever its result.
    const int32_t result = SetWideChars(wide, static_cast<int64_t>(WLen(wide)));
    FreeIfSet(wide);
    return result;
}

// n counts characters, hence the limit of half the largest byte size. A negative n has the text
// measured, and a null pointer counts as empty. Text types are handled here by storage and width;
// other types get the text as a kWideString value through SetValue.
int32_t CParameter::SetWideChars(const char16_t* text, int64_t n) {
    if (state_ == kEmpty) return 1;
    if (text == nullptr) n = 0;
    if (n < 0) n = static_cast<int64_t>(WLen(text));
    if (static_cast<uint64_t>(n) > kLargestValue / 2) return RaiseStoreError(kWideString, nullptr, 5);
    const int32_t type = value_.GetType();
    value_.SetFlag(kHostValueNull, false);
    if (state_ == kHeld && IsWideText(type)) {
        value_.SetType(0);
        value_.SetType(type);
        // The pass through type 0 has already left the type's empty value, so there is nothing
        // more to store.
        if (n == 0) return 1;
        return value_.SetFromWide(text, static_cast<uint32_t>(n * 2)) == kValueOk ? 1 : RaiseStoreError(kWideString, nullptr, 5);
    }
    if (state_ == kHeld && IsAnsiText(type)) {
        HostStringHandle converted;
        // Converted before the old value is dropped, so a failure keeps the previous content.
        if (n > 0 &&
            nHostStringFromWide(&converted.handle, text, static_cast<int32_t>(n), static_cast<int32_t>(ConnectionCodePage())) != kValueOk)
            return RaiseStoreError(kWideString, nullptr, 5);
        value_.SetType(0);
        value_.SetType(type);
        int32_t result = kValueOk;
        if (type == kAnsiString) {
            // For an empty text the handle is still null here. The other 8-bit types skip the
            // store in that case and keep the empty value made above.
            result = value_.SetValue(&converted.handle);
        } else if (converted.handle != nullptr) {
            result = value_.SetFromAnsi(HostStringAnsiText(converted.handle), HostStringByteLength(converted.handle));
        }
        return result == kValueOk ? 1 : RaiseStoreError(kWideString, nullptr, 5);
    }
    if (state_ == kBuffer && IsText(type)) {
        if (n == 0) {
            ZeroBuffer();
            return 1;
        }
        const uint64_t bytes = static_cast<uint64_t>(n) * 2;
        if (type == kWideChar) {
            // One character is two bytes, however long the text is. With size_ 1 the even room is
            // 0.
            length_ = WriteBuffer(text, 2, size_ & ~uint64_t{1});
            return 1;
        }
        if (IsWideText(type)) {
            length_ = WriteBuffer(text, bytes, RoomLess(size_, 2) & ~uint64_t{1});
            return 1;
        }
        // A single character gets at most one byte and no terminator; the other 8-bit texts give
        // up one byte for theirs.
        return WriteWideAsAnsi(text, static_cast<uint64_t>(n), type == kAnsiChar ? Clamp(size_, 1) : RoomLess(size_, 1));
    }
    CHostValue value;
    value.SetType(kWideString);
    if (n > 0 && value.SetFromWide(text, static_cast<uint32_t>(n * 2)) != kValueOk) return RaiseStoreError(kWideString, nullptr, 5);
    return SetValue(value);
}

// The whole text is converted into a host string first, because its length in bytes can differ
// from n. The cut to the room is then made on the converted bytes.
int32_t CParameter::WriteWideAsAnsi(const char16_t* text, uint64_t n, uint64_t room) {
    HostStringHandle converted;
    if (nHostStringFromWide(&converted.handle, text, static_cast<int32_t>(n), static_cast<int32_t>(ConnectionCodePage())) !=
        kValueOk) {
        ZeroBuffer();
        return RaiseStoreError(kWideString, nullptr, 5);
    }
    length_ = WriteBuffer(HostStringAnsiText(converted.handle), HostStringByteLength(converted.handle), room);
    return 1;
}

// The text has to end in a zero character, since no length is passed on. The number is built in a
// local value, so a text that the host refuses leaves the stored number as it was. The second host
// value serves just the error report.
int32_t CParameter::StoreNumberFromWide(const char16_t* text) {
    const int32_t type = value_.GetType();
    CHostValue number;
    number.SetType(type);
    if (nConvertWideTextTo(number.Area(), text, type) >= kHostResultFailure) {
        CHostValue incoming;
        incoming.SetType(kWideZ);
        incoming.SetFromWideZ(text);
        return RaiseStoreError(kWideZ, &incoming, 3);
    }
    if (state_ == kHeld) {
        value_.Assign(number);
        return 1;
    }
    if (state_ != kBuffer) return 1;
    uint32_t formSize = 0;
    // The buffer receives the number's binary form, with the size the host gives for it, not its
    // digits as text.
    number.GetValueSize(&formSize);
    length_ = WriteBuffer(number.Area(), formSize, size_);
    return 1;
}

// Entry for 8-bit text whatever the parameter's type. Storage is prepared if it isn't bound yet,
// and a failure there answers 0. A null or empty text becomes the empty value through SetBytes, so
// the branches below can count on at least one byte.
int32_t CParameter::SetFromAnsiText(const char* bytes, int64_t n, uint32_t codePage) {
    if (storageBound_ == 0 && PrepareStorage() == 0) return 0;
    if (n < 0) n = bytes != nullptr ? static_cast<int64_t>(std::strlen(bytes)) : 0;
    if (bytes == nullptr || n == 0) return SetBytes(nullptr, 0);
    if (static_cast<uint64_t>(n) > kLargestValue) return RaiseStoreError(kAnsiZ, nullptr, 5);
    value_.SetFlag(kHostValueNull, false);
    const int32_t type = value_.GetType();
    if (type == kBoolean) return StoreBooleanText(BooleanFromText(static_cast<unsigned char>(bytes[0])));
    if (IsNumber(type)) {
        // The number conversion takes wide text, so the bytes are widened by their code page
        // first. The copy is freed whether or not the number is accepted.
        char16_t* wide = pWideFromAnsi(bytes, static_cast<int32_t>(n), static_cast<int32_t>(codePage));
        if (wide == nullptr) return RaiseStoreError(kAnsiZ, nullptr, 5);
        const int32_t result = StoreNumberFromWide(wide);
        FreeIfSet(wide);
        return result;
    }
    // The text types 24, 25, 128 and 129 are left out on purpose: they hold dates or times and
    // belong to the next branch.
    if ((type >= 16 && type <= 23) || type == kWideChar || type == kWideZ || type == 134)
        return SetTextInCodePage(bytes, n, codePage);
    if (IsDateTimeText(type)) return DateTimeFromText(bytes, static_cast<uint64_t>(n));
    if (type == kBinary) {
        if (state_ == kHeld) {
            value_.SetType(0);
            value_.SetType(kBinary);
            return value_.SetData(bytes, static_cast<uint32_t>(n)) == kValueOk ? 1 : RaiseStoreError(kBinary, nullptr, 5);
        }
        return state_ == kBuffer ? WriteBinaryForm(bytes, static_cast<uint64_t>(n)) : 1;
    }
    // What is left, such as a pointer or an object, is handed over as kAnsiZ for SetValue to
    // convert or refuse.
    CHostValue value;
    value.SetType(kAnsiZ);
    if (value.SetFromAnsi(bytes, static_cast<uint32_t>(n)) != kValueOk) return RaiseStoreError(kAnsiZ, nullptr, 5);
    return SetValue(value);
}

// Differs from the 8-bit entry for missing text: a null pointer stores null, and an empty text for
// a number still goes to the number conversion instead of SetBytes.
int32_t CParameter::SetWideText(const char16_t* text, int64_t n) {
    if (storageBound_ == 0 && PrepareStorage() == 0) return 0;
    if (text == nullptr) return SetNull();
    if (n < 0) n = static_cast<int64_t>(WLen(text));
    if (static_cast<uint64_t>(n) > kLargestValue / 2) return RaiseStoreError(kWideZ, nullptr, 5);
    value_.SetFlag(kHostValueNull, false);
    const int32_t type = value_.GetType();
    if (type == kBoolean) return StoreBooleanText(BooleanFromText(n > 0 ? text[0] : 0));
    if (IsNumber(type)) {
        // The caller's text is measured by n and may lack a terminator, which StoreNumberFromWide
        // needs, so a terminated copy is made.
        const std::u16string terminated(text, static_cast<size_t>(n));
        return StoreNumberFromWide(terminated.c_str());
    }
    // Types 20 and 134 are not listed, yet they arrive at SetWideChars too: the kWideZ value at
    // the end goes through SetValue, which sends wide text for a text parameter there.
    if ((type >= 16 && type <= 19) || (type >= 21 && type <= 23) || type == kWideChar || type == kWideZ)
        return SetWideChars(text, n);
    // The UTF-16 bytes are stored as they are, two for each character. The code page has no
    // effect, because the binary branch of SetFromAnsiText doesn't use it.
    if (type == kBinary) return SetFromAnsiText(reinterpret_cast<const char*>(text), n * 2, plat::kCodePage1252);
    if (IsDateTimeText(type)) {
        if (n == 0) {
            ZeroBuffer();
            return 1;
        }
        // Only digits and separators are read, so the narrowing keeps what matters and marks the rest.
        std::string narrow(static_cast<size_t>(n), '?');
        // Characters from 0x80 up stay "?", so each position keeps its place and the length, by
        // which ReadDigits picks the layout, is unchanged.
        for (int64_t i = 0; i < n; ++i)
            if (text[i] < 0x80) narrow[static_cast<size_t>(i)] = static_cast<char>(text[i]);
        return DateTimeFromText(narrow.data(), narrow.size());
    }
    CHostValue value;
    value.SetType(kWideZ);
    if (n > 0 && value.SetFromWide(text, static_cast<uint32_t>(n * 2)) != kValueOk) return RaiseStoreError(kWideZ, nullptr, 5);
    return SetValue(value);
}
