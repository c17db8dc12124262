/*
 * Implements a value kept as raw bytes in a layout shared with the host: a converter table
 * pointer, a type word and a data area. Work on the content goes through Converter(), which finds
 * the CTypedValue object from the first two, so these must describe what the area holds. A type
 * change destroys the old content before placing the new converter, while assignment completes a
 * copy first and then moves it in. Conversion and comparison call host functions through pointers
 * that are tested for null before use.
 */
#include "host/host_value.h"

#include <cstddef>
#include <cstring>

#include "host/host_services.h"
#include "host/typed_value.h"

// Stops the build when a field moves away from the offset its constant gives.
struct CHostValueLayout {
    static_assert(offsetof(CHostValue, leading_) == 0);
    static_assert(offsetof(CHostValue, converter_) == kHostValueConverterOffset);
    static_assert(offsetof(CHostValue, type_) == kHostValueTypeOffset);
    static_assert(offsetof(CHostValue, area_) == kHostValueAreaOffset);
};

namespace {

// Room for every value form the host's conversion may write (the largest is the 22-byte area), aligned
// for any of them.
struct alignas(alignof(std::max_align_t)) ConversionScratch {
    unsigned char bytes[32] = {};
};
static_assert(sizeof(ConversionScratch) >= kHostValueAreaSize);

void WriteTablePointer(unsigned char* field, const CTypedValue& converter) {
    // The singleton's own first word is its table pointer; the record shows the host that word.
    std::memcpy(field, &converter, sizeof(void*));
}

}  // namespace

// Neither PlaceConverter nor TakeFrom touches leading_, so assignment does not carry it from one
// value to another.
CHostValue::CHostValue() {
    std::memset(leading_, 0, sizeof leading_);
    PlaceConverter(CTypedValue::Instance(), 0);
}

CHostValue::~CHostValue() { Converter().Destroy(*this); }

// The default constructor runs first because Assign destroys the current content, which needs a
// valid converter and type word.
CHostValue::CHostValue(const CHostValue& other) : CHostValue() { Assign(other); }

CHostValue& CHostValue::operator=(const CHostValue& other) {
    Assign(other);
    return *this;
}

uint16_t CHostValue::GetTypeWord() const {
    uint16_t word;
    std::memcpy(&word, type_, sizeof word);
    return word;
}

void CHostValue::SetTypeWord(uint16_t word) { std::memcpy(type_, &word, sizeof word); }

void CHostValue::SetFlag(uint16_t flag, bool on) {
    const uint16_t word = GetTypeWord();
    SetTypeWord(on ? static_cast<uint16_t>(word | flag) : static_cast<uint16_t>(word & ~flag));
}

// The stored pointer is only compared and looked up, not followed. The class for the type code is
// tried first; a different pointer is searched among the known tables, and one that is not found
// falls back to the type code.
const CTypedValue& CHostValue::Converter() const {
    const void* table;
    std::memcpy(&table, converter_, sizeof table);
    const CTypedValue& byCode = CTypedValue::ForCode(GetType());
    const void* expected;
    std::memcpy(&expected, &byCode, sizeof expected);
    if (table == expected) return byCode;
    if (const CTypedValue* found = CTypedValue::FromTablePointer(table)) return *found;
    return byCode;
}

// Overwrites the area without releasing what it held, so the content must already be destroyed or
// moved out.
void CHostValue::PlaceConverter(const CTypedValue& converter, uint16_t typeWord) {
    WriteTablePointer(converter_, converter);
    SetTypeWord(typeWord);
    std::memset(area_, 0, sizeof area_);
}

// Moves the content by copying its bytes, so ownership passes without a second copy. This value
// must hold nothing that still needs destroying, and the other is reset so that its destructor
// does not release the same content again.
void CHostValue::TakeFrom(CHostValue& other) {
    std::memcpy(converter_, other.converter_, sizeof converter_);
    std::memcpy(type_, other.type_, sizeof type_);
    std::memcpy(area_, other.area_, sizeof area_);
    other.PlaceConverter(CTypedValue::Instance(), 0);
}

void CHostValue::SetType(int32_t code) {
    // Compares the whole word, flags included: a value of type 13 marked null does not match a
    // bare 13, so it is destroyed and starts again empty and without the flag.
    if (static_cast<int32_t>(GetTypeWord()) == code) return;
    // Must come before PlaceConverter, which replaces the fields that tell how to destroy the old
    // content.
    Converter().Destroy(*this);
    const CTypedValue& converter = CTypedValue::ForCode(code);
    // The bare code stays (141 keeps its number under the class of 108), except where the class
    // stands for another code: 15 is stored as 9, an unknown code as 0.
    const bool ownCode = code == converter.Code() || (code >= 141 && code <= 143);
    PlaceConverter(converter, static_cast<uint16_t>(ownCode ? code : converter.Code()));
    converter.InitEmpty(*this);
}

void CHostValue::Assign(const CHostValue& other) {
    if (&other == this) return;
    // The other may live inside what this value owns (an element of its array): copy it out first.
    CHostValue copy;
    other.Converter().CopyTo(other, copy);
    Converter().Destroy(*this);
    TakeFrom(copy);
}

// Converts through a scratch area, so the old content is still there as the source while the host
// writes the result, and it is destroyed only once the conversion has succeeded.
int32_t CHostValue::ConvertTo(int32_t code) {
    if (GetType() == code) return kValueOk;
    if (gpfnConversionDepassementExt == nullptr || gpfnFinConversion == nullptr) return kValueNotSupported;
    ConversionScratch scratch;
    const int32_t result = gpfnConversionDepassementExt(area_, GetType(), scratch.bytes, code, 1, 0);
    // Codes below kHostResultFailure do not stop the conversion; they are kept and answered at the
    // end.
    if (result >= kHostResultFailure) return result;
    // Saved now because SetType rewrites the whole type word.
    const uint16_t flags = GetTypeWord() & (kHostValueNull | kHostValueMark);
    SetType(code);
    int32_t stored;
    // For these three codes the scratch holds a pointer, and SetValue is given that pointer; for
    // the others it is given the address of the scratch itself.
    if (code == 13 || code == 18 || code == 110) {
        const void* held;
        std::memcpy(&held, scratch.bytes, sizeof held);
        stored = Converter().SetValue(*this, held);
    } else {
        stored = Converter().SetValue(*this, scratch.bytes);
    }
    // Clears both flags before merging, so the result has exactly those the value had before,
    // whatever SetValue did to them.
    SetTypeWord(static_cast<uint16_t>((GetTypeWord() & ~(kHostValueNull | kHostValueMark)) | flags));
    // Runs after SetValue has read the scratch, and also when storing failed.
    gpfnFinConversion(scratch.bytes, code);
    return stored != kValueOk ? stored : result;
}

int32_t nConvertWideTextTo(void* destination, const char16_t* text, int32_t code) {
    if (gpfnConversionDepassementExt == nullptr || destination == nullptr) return kValueNotSupported;
    // The source is the address of the text pointer, not the text itself. The destination needs
    // room for the form that code produces.
    return gpfnConversionDepassementExt(&text, 110, destination, code, 1, 0);
}

int32_t CHostValue::Compare(const CHostValue& other, int32_t* result) const {
    // Tested before the host function, so a null operand gets the same answer with or without the
    // host, and result is left unwritten.
    if (IsNull() || other.IsNull()) return kValueNullOperand;
    if (gpfnComparaisonEx == nullptr) return kValueNotSupported;
    // Passes the full type words with their flags, whereas ConvertTo passes GetType().
    return gpfnComparaisonEx(area_, GetTypeWord(), other.area_, other.GetTypeWord(), result, 0, 0);
}

int32_t CHostValue::Equals(const CHostValue& other, int32_t* flag) const {
    if (IsNull() || other.IsNull()) return kValueNullOperand;
    if (gpfnEgaliteEx == nullptr) return kValueNotSupported;
    return gpfnEgaliteEx(area_, GetTypeWord(), other.area_, other.GetTypeWord(), flag, 0, 0);
}

int32_t CHostValue::Differs(const CHostValue& other, int32_t* flag) const {
    int32_t equal = 0;
    const int32_t result = Equals(other, &equal);
    // Inverts the answer of Equals, so any nonzero equal gives 0 and 0 gives 1; on a failure code
    // the caller's flag stays as it was.
    if (result < kHostResultFailure && flag != nullptr) *flag = equal != 0 ? 0 : 1;
    return result;
}

// This and the following forwarders look the converter up on each call, so a type change takes
// effect from the next call on.
int32_t CHostValue::GetValueSize(uint32_t* size) const { return Converter().GetValueSize(*this, size); }
int32_t CHostValue::GetValueAddress(void** address) { return Converter().GetValueAddress(*this, address); }
int32_t CHostValue::GetValue(void* out) const { return Converter().GetValue(*this, out); }
int32_t CHostValue::GetDataSize(uint32_t* size) const { return Converter().GetDataSize(*this, size); }
int32_t CHostValue::GetData(const void** data) const { return Converter().GetData(*this, data); }
int32_t CHostValue::CopyData(void* buffer) const { return Converter().CopyData(*this, buffer); }
int32_t CHostValue::SetData(const void* data, uint32_t size) { return Converter().SetData(*this, data, size); }
int32_t CHostValue::SetValue(const void* source) { return Converter().SetValue(*this, source); }
int32_t CHostValue::GetAnsiText(const char** text) const { return Converter().GetAnsiText(*this, text); }
int32_t CHostValue::GetWideText(const char16_t** text) const { return Converter().GetWideText(*this, text); }
int32_t CHostValue::GetLength(uint32_t* count) const { return Converter().GetLength(*this, count); }
int32_t CHostValue::IsNonNegative() const { return Converter().IsNonNegative(*this); }
int32_t CHostValue::GetDataSizeNoTerm(uint32_t* size) const { return Converter().GetDataSizeNoTerm(*this, size); }
int32_t CHostValue::CopyDataNoTerm(void* buffer) const { return Converter().CopyDataNoTerm(*this, buffer); }
int32_t CHostValue::Increment() { return Converter().Increment(*this); }
int32_t CHostValue::Decrement() { return Converter().Decrement(*this); }
int32_t CHostValue::SetFromAnsi(const char* text, uint32_t bytes) {
    return Converter().SetFromAnsi(*this, text, bytes);
}
int32_t CHostValue::SetFromAnsiZ(const char* text) { return Converter().SetFromAnsiZ(*this, text); }
int32_t CHostValue::SetFromWide(const char16_t* text, uint32_t bytes) {
    return Converter().SetFromWide(*this, text, bytes);
}
int32_t CHostValue::SetFromWideZ(const char16_t* text) { return Converter().SetFromWideZ(*this, text); }
int32_t CHostValue::SetFromAnsiCP(uint32_t codePage, const char* text, uint32_t bytes) {
    return Converter().SetFromAnsiCP(*this, codePage, text, bytes);
}
int32_t CHostValue::SetFromAnsiZCP(uint32_t codePage, const char* text) {
    return Converter().SetFromAnsiZCP(*this, codePage, text);
}
int32_t CHostValue::SetFromWideCP(uint32_t codePage, const char16_t* text, uint32_t bytes) {
    return Converter().SetFromWideCP(*this, codePage, text, bytes);
}
int32_t CHostValue::SetFromWideZCP(uint32_t codePage, const char16_t* text) {
    return Converter().SetFromWideZCP(*this, codePage, text);
}
int32_t CHostValue::SetBuffer(const void* data, uint32_t size, uint32_t flags) {
    return Converter().SetBuffer(*this, data, size, flags);
}
