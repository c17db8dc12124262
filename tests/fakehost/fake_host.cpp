// The stand-in's "Execution", its services, its object manager, its message provider and the
// FakeHost* functions that tests read it through.
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/host_locale.h"
#include "tests/fakehost/fake_export.h"
#include "tests/fakehost/fake_host.h"
#include "tests/fakehost/fake_memory.h"

namespace {

// Guards gLog and gService9Last, which are not atomic and may be written from several threads. The
// service 9 level is atomic and can be set without it.
std::mutex gLogLock;
std::vector<FakeHostCall> gLog;

[[maybe_unused]] void LogCall(int32_t event, intptr_t argument) {
    std::lock_guard<std::mutex> guard(gLogLock);
    gLog.push_back({event, argument});
}

// A locale that behaves like the driver's built-in one: code page 1252, ASCII and Latin-1 letters
// upper-cased, comparison and folding by that mapping.
char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // The lower-case Latin-1 letters sit 32 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is
    // the division sign and stays as it is, as does 0xFF, whose capital lies outside Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

// A negative length means the text ends at its first zero. A length of 0 or more is taken as
// given, so embedded zeros count, and a null text measures 0 whatever the length says.
size_t Measure(const char16_t* text, int32_t length) {
    if (text == nullptr) return 0;
    if (length >= 0) return static_cast<size_t>(length);
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

class FakeLocale final : public IHostLocale {
public:
    void Unused0() override {}
    void Unused1() override {}
    int32_t GetCodePage() override { return 1252; }
    int32_t GetAnsiCodePage() override { return 1252; }
    void Unused4() override {}
    void Unused5() override {}
    void Unused6() override {}
    // Compares upper-cased characters one by one and ignores the first two arguments. The first
    // difference decides, so "abc" against "ABD" gives -1; when one text is a prefix of the other,
    // the shorter sorts first, so "ab" against "ABC" also gives -1.
    int32_t CompareText(int32_t, int32_t, const char16_t* first, int32_t firstLength, const char16_t* second,
                        int32_t secondLength) override {
        const size_t a = Measure(first, firstLength), b = Measure(second, secondLength);
        for (size_t i = 0; i < a && i < b; ++i) {
            const char16_t x = Upper(first[i]), y = Upper(second[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return a == b ? 0 : a < b ? -1 : 1;
    }
    void Unused8() override {}
    void Unused9() override {}
    void Unused10() override {}
    int32_t MapChars(int32_t, char16_t* output, int32_t outputSize, const char16_t* input,
                     int32_t inputLength) override {
        // The length must be explicit here: a negative one answers 0 instead of being measured as
        // in MapText. No terminator is added.
        if (output == nullptr || input == nullptr || inputLength <= 0 || outputSize < inputLength) return 0;
        for (int32_t i = 0; i < inputLength; ++i) output[i] = Upper(input[i]);
        return inputLength;
    }
    void Unused12() override {}
    int32_t MapText(int32_t, int32_t, const char16_t* input, int32_t inputLength, char16_t* output,
                    int32_t outputSize) override {
        if (input == nullptr || output == nullptr || outputSize <= 0) return 0;
        // With a negative length the terminator is counted and copied too: u"ab" needs room for 3
        // characters and answers 3. Given the length 2, it answers 2 and writes no terminator.
        // Text that does not fit answers 0 and leaves the output untouched.
        const size_t count = Measure(input, inputLength) + (inputLength < 0 ? 1 : 0);
        if (count > static_cast<size_t>(outputSize)) return 0;
        for (size_t i = 0; i < count; ++i) output[i] = Upper(input[i]);
        return static_cast<int32_t>(count);
    }
};

std::atomic<int32_t> gService9Level{0};
std::atomic<int32_t> gService9Calls{0};
// Arguments of the latest GetLevel call, read and written under gLogLock.
intptr_t gService9Last[3] = {};

class FakeService9 final : public IHostService9 {
public:
    int32_t GetLevel(intptr_t argument, intptr_t b, intptr_t c) override {
        // Holding the lock over the count and all three arguments keeps them from one and the same
        // call when FakeHostService9Calls reads them.
        std::lock_guard<std::mutex> guard(gLogLock);
        ++gService9Calls;
        gService9Last[0] = argument;
        gService9Last[1] = b;
        gService9Last[2] = c;
        return gService9Level.load();
    }
};

// Raised by CreateObject and lowered by ReleaseObject. FakeHostReset leaves it alone, because
// objects may still be held then.
std::atomic<int64_t> gObjects{0};

// A host object holds an 18-byte data block, a precision and a scale. A key object's key is its
// digits and scale (one byte each) followed by the first 30 bytes of the data it was given.
class FakeObject final : public IHostObject {
public:
    FakeObject(int32_t digits, int32_t scale) : digits_(digits), scale_(scale) {}

    const void* GetData() override { return data_; }
    int32_t GetDataSize() override { return sizeof data_; }
    // A null data pointer changes digits and scale but keeps the earlier bytes. Otherwise 18 bytes
    // are read, so the source must be at least that long.
    int32_t SetKeySource(int32_t digits, int32_t scale, const void* data) override {
        digits_ = digits;
        scale_ = scale;
        if (data != nullptr) std::memcpy(data_, data, sizeof data_);
        return 0;
    }
    void Unused3() override {}
    void Unused4() override {}
    int32_t CopyData(void* buffer) override {
        if (buffer == nullptr) return kFakeHostNotSupported;
        std::memcpy(buffer, data_, sizeof data_);
        return 0;
    }
    int32_t SetData(const void* data, int32_t size) override {
        if (data == nullptr || size < 0) return kFakeHostNotSupported;
        // Clearing first keeps old bytes from surviving behind shorter data: 5 bytes leave 13
        // zeros after them. Longer data is cut at 18 bytes.
        std::memset(data_, 0, sizeof data_);
        std::memcpy(data_, data, static_cast<size_t>(size) < sizeof data_ ? static_cast<size_t>(size) : sizeof data_);
        return 0;
    }
    int32_t WriteKey(void* buffer32) override {
        if (buffer32 == nullptr) return kFakeHostNotSupported;
        // The caller's buffer must hold 32 bytes, as all of them are written: digits in byte 0,
        // scale in byte 1, the data in bytes 2 to 19 and zeros in 20 to 31. The zeros make keys of
        // equal content equal byte for byte.
        unsigned char key[32] = {};
        key[0] = static_cast<unsigned char>(digits_);
        key[1] = static_cast<unsigned char>(scale_);
        std::memcpy(key + 2, data_, sizeof data_);
        std::memcpy(buffer32, key, sizeof key);
        return 0;
    }
    void Unused8() override {}
    // No size comes with the value, so it must point to 18 readable bytes. Null is refused by
    // SetData.
    int32_t SetValue(const void* value) override { return SetData(value, sizeof data_); }
    void Unused10() override {}
    void Unused11() override {}
    void Unused12() override {}
    void Unused13() override {}
    void Unused14() override {}
    void Unused15() override {}
    void Unused16() override {}
    void Unused17() override {}
    void Unused18() override {}
    void Unused19() override {}
    void Unused20() override {}
    int32_t GetPrecision() override { return digits_; }
    int32_t GetScale() override { return scale_; }
    // The data's first byte is the sign: non-zero means negative.
    int32_t IsNegative() override { return data_[0] != 0 ? 1 : 0; }
    // Sets only what WriteKey puts in the first two bytes; data stored earlier stays and becomes
    // part of the key.
    int32_t PrepareKey(int32_t digits, int32_t scale) override {
        digits_ = digits;
        scale_ = scale;
        return 0;
    }

private:
    int32_t digits_;
    int32_t scale_;
    unsigned char data_[18] = {};
};

class FakeObjectManager final : public IHostObjectManager {
public:
    // The first argument has no effect. The caller holds the object until it passes it to
    // ReleaseObject, which is what lowers the count again.
    IHostObject* CreateObject(int32_t, int32_t digits, int32_t scale) override {
        ++gObjects;
        return new FakeObject(digits, scale);
    }
    void ReleaseObject(IHostObject* object) override {
        if (object == nullptr) return;
        --gObjects;
        // The cast is valid only for objects made by CreateObject, and it lets delete work on the
        // type that was created.
        delete static_cast<FakeObject*>(object);
    }
};

FakeLocale gLocale;
FakeService9 gService9;
FakeObjectManager gObjectManager;
// Services the driver only stores: each gets an address of its own so tests can tell them apart.
[[maybe_unused]] unsigned char gDummyServices[16];

}  // namespace

#ifndef FAKEHOST_WITHOUT_EXECUTION
// Only the service and stop events are logged and answered; any other event returns 0 and leaves
// no trace in the log.
FAKEHOST_EXPORT intptr_t Execution(int32_t event, intptr_t argument, intptr_t, intptr_t) {
    if (event == kHostEventGetService) {
        LogCall(event, argument);
        switch (argument) {
            // The cast to the interface comes before the one to an integer, so the number is the
            // address of the interface itself and can be turned straight back into that pointer.
            case 9: return reinterpret_cast<intptr_t>(static_cast<IHostService9*>(&gService9));
            case 12: return reinterpret_cast<intptr_t>(static_cast<IHostLocale*>(&gLocale));
            case 13: return reinterpret_cast<intptr_t>(fakehost::Allocator());
            default:
                // The index doubles as the service number: 5 answers the address of element 5.
                // Zero, negative numbers and numbers from 16 up lie outside this range and answer
                // 0.
                if (argument > 0 && argument < 16) return reinterpret_cast<intptr_t>(&gDummyServices[argument]);
                return 0;
        }
    }
    if (event == kHostEventStop) {
        LogCall(event, argument);
        return 1;
    }
    return 0;
}
#endif

#ifndef FAKEHOST_WITHOUT_QUERYPROXY
FAKEHOST_EXPORT IHostObjectManager* pQueryProxy(int32_t what) {
    return what == kQueryObjectManager ? &gObjectManager : nullptr;
}
#endif

// Writes at most size - 1 characters and a terminator, and answers the whole text's length, as a
// provider that leaves the clamping to its caller.
FAKEHOST_EXPORT int32_t FakeHostMessageProvider(uint32_t number, char16_t* buffer, uint32_t size) {
    // An unknown number falls through to 0 with the buffer untouched. A null buffer or a size of 0
    // still answers the length.
    for (const FakeHostMessage& message : kFakeHostMessages) {
        if (message.number != number) continue;
        const size_t length = Measure(message.text, -1);
        if (buffer != nullptr && size > 0) {
            // The check for size > 0 above keeps size - 1 from wrapping. For message 25016, 26
            // characters long, a size of 5 gives "Host", a terminator and the answer 26.
            const size_t count = length < size - 1 ? length : size - 1;
            std::memcpy(buffer, message.text, count * sizeof(char16_t));
            buffer[count] = 0;
        }
        return static_cast<int32_t>(length);
    }
    return 0;
}

FAKEHOST_EXPORT void FakeHostReset() {
    std::lock_guard<std::mutex> guard(gLogLock);
    gLog.clear();
    gService9Level = 0;
    gService9Calls = 0;
    gService9Last[0] = gService9Last[1] = gService9Last[2] = 0;
    fakehost::SetAllocatorVersion(2);
    // Disarms a failure that was requested but not yet used, so it cannot hit an allocation of the
    // next test.
    fakehost::FailNextAllocation(0);
}

FAKEHOST_EXPORT size_t FakeHostReadLog(FakeHostCall* out, size_t capacity) {
    std::lock_guard<std::mutex> guard(gLogLock);
    // Entries are copied oldest first. An answer above the capacity tells the caller that the copy
    // is incomplete; a null out or a capacity of 0 just asks for the number.
    for (size_t i = 0; i < capacity && i < gLog.size() && out != nullptr; ++i) out[i] = gLog[i];
    return gLog.size();
}

FAKEHOST_EXPORT void FakeHostSetService9Level(int32_t level) { gService9Level = level; }

// Each pointer may be null when that argument is of no interest. After a reset all three read 0
// until the next GetLevel call.
FAKEHOST_EXPORT int32_t FakeHostService9Calls(intptr_t* lastArgument, intptr_t* lastB, intptr_t* lastC) {
    std::lock_guard<std::mutex> guard(gLogLock);
    if (lastArgument != nullptr) *lastArgument = gService9Last[0];
    if (lastB != nullptr) *lastB = gService9Last[1];
    if (lastC != nullptr) *lastC = gService9Last[2];
    return gService9Calls.load();
}

FAKEHOST_EXPORT void FakeHostSetAllocatorVersion(int32_t version) { fakehost::SetAllocatorVersion(version); }
FAKEHOST_EXPORT void FakeHostFailNextAllocation(int32_t code) { fakehost::FailNextAllocation(code); }
FAKEHOST_EXPORT int64_t FakeHostBlocksOutstanding() { return fakehost::BlocksOutstanding(); }
FAKEHOST_EXPORT int64_t FakeHostObjectsOutstanding() { return gObjects.load(); }
// The same object that Execution answers for service 13, but fetched without adding an entry to
// the log.
FAKEHOST_EXPORT IHostStringAllocator* FakeHostAllocator() { return fakehost::Allocator(); }
