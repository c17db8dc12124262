// Stand-ins for the host SQL layer's objects that the driver is handed: a connection description, a
// file handle, a host context and a host query object.
//
// Each answers what the test set in its public fields, slot by slot; a text field that holds no value
// answers null. Every call is counted per slot (`calls`), so a test can tell which answers the driver
// read. A slot the driver must never call (the header slots and the placeholders, and the cache size
// of a description whose level does not offer it) counts in `strayCalls` as well.
//
// References: each object starts with the one reference of its owner, the test, and counts AddRef and
// Release in `refs`; a Release below that owner's reference counts in `overReleases` instead of
// going further, so a double release shows as a number rather than a crash. The objects never free
// themselves: the test owns them (usually on the stack) and can check the count at the end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "driver/host_objects.h"

namespace fakehost {

// The owner's reference and what the driver did with further ones.
struct FakeRefs {
    int32_t refs = 1;
    int32_t overReleases = 0;

    int32_t Add() { return ++refs; }
    int32_t Drop() {
        if (refs <= 1) {
            ++overReleases;
            return refs;
        }
        return --refs;
    }
    // References the driver still holds.
    int32_t Held() const { return refs - 1; }
};

// Call counts by slot.
template <size_t N>
struct FakeCalls {
    std::array<int32_t, N> calls{};
    int32_t strayCalls = 0;

    void Count(size_t slot) { ++calls[slot]; }
    void Stray(size_t slot) {
        ++calls[slot];
        ++strayCalls;
    }
};

inline const char16_t* FakeText(const std::optional<std::u16string>& text) {
    return text.has_value() ? text->c_str() : nullptr;
}

// A connection description. The defaults describe a current host (level 4) with no texts at all.
class FakeConnectionDesc final : public IHostConnectionDesc, public FakeRefs, public FakeCalls<26> {
public:
    int32_t level = 4;
    std::optional<std::u16string> user;
    std::optional<std::u16string> password;
    std::optional<std::u16string> dataSource;
    int32_t access = 0;
    std::optional<std::u16string> provider;
    int32_t connectionTimeout = -1;
    int32_t commandTimeout = -1;
    std::optional<std::u16string> extendedInfo;
    // The connection's name goes into the slot 18 record; with no record the slot answers null.
    bool hasRecord = true;
    std::optional<std::u16string> connectionName;
    uint32_t cursorFlags = 0;
    std::optional<std::u16string> database;
    int64_t cacheSize = 0;
    std::optional<std::u16string> hostConnectionText;

    int32_t GetLevel() override { return Count(0), level; }
    int32_t Header1() override { return Stray(1), 0; }
    int32_t Header2() override { return Stray(2), -1; }
    int32_t Header3() override { return Stray(3), -1; }
    void Header4() override { Stray(4); }
    int32_t AddRef() override { return Count(5), Add(); }
    int32_t Release() override { return Count(6), Drop(); }
    const char16_t* GetUser() override { return Count(7), FakeText(user); }
    const char16_t* GetPassword() override { return Count(8), FakeText(password); }
    const char16_t* GetDataSource() override { return Count(9), FakeText(dataSource); }
    void Unused10() override { Stray(10); }
    int32_t GetAccess() override { return Count(11), access; }
    void Unused12() override { Stray(12); }
    void Unused13() override { Stray(13); }
    const char16_t* GetProvider() override { return Count(14), FakeText(provider); }
    int32_t GetConnectionTimeout() override { return Count(15), connectionTimeout; }
    int32_t GetCommandTimeout() override { return Count(16), commandTimeout; }
    const char16_t* GetExtendedInfo() override { return Count(17), FakeText(extendedInfo); }
    const HostConnectionRecord* GetConnectionRecord() override {
        Count(18);
        if (!hasRecord) return nullptr;
        record_.name = FakeText(connectionName);
        return &record_;
    }
    uint32_t GetCursorFlags() override { return Count(19), cursorFlags; }
    void Unused20() override { Stray(20); }
    const char16_t* GetDatabase() override { return Count(21), FakeText(database); }
    // An older host's table ends before this slot: reading it there is a fault of the caller.
    int64_t GetCacheSize() override {
        if (level > kHostLevelWithCacheSize)
            Count(22);
        else
            Stray(22);
        return cacheSize;
    }
    void Unused23() override { Stray(23); }
    void Unused24() override { Stray(24); }
    const char16_t* GetHostConnectionText() override { return Count(25), FakeText(hostConnectionText); }

private:
    HostConnectionRecord record_{0x5a5a, nullptr};
};

// A file handle: file `fileNumber` of host context `hostContextNumber`.
class FakeFileHandle final : public IHostFileHandle, public FakeRefs, public FakeCalls<9> {
public:
    int32_t fileNumber = 1;
    intptr_t hostContextNumber = 1;

    int32_t Header0() override { return Stray(0), 0; }
    int32_t Header1() override { return Stray(1), 0; }
    int32_t Header2() override { return Stray(2), -1; }
    int32_t Header3() override { return Stray(3), -1; }
    void Header4() override { Stray(4); }
    int32_t AddRef() override { return Count(5), Add(); }
    int32_t Release() override { return Count(6), Drop(); }
    int32_t GetFileNumber() override { return Count(7), fileNumber; }
    intptr_t GetHostContextNumber() override { return Count(8), hostContextNumber; }
};

// A host context numbered `number`.
class FakeHostContext final : public IHostContext, public FakeRefs, public FakeCalls<9> {
public:
    intptr_t number = 1;

    int32_t Header0() override { return Stray(0), 0; }
    int32_t Header1() override { return Stray(1), 0; }
    int32_t Header2() override { return Stray(2), -1; }
    int32_t Header3() override { return Stray(3), -1; }
    void Header4() override { Stray(4); }
    int32_t AddRef() override { return Count(5), Add(); }
    int32_t Release() override { return Count(6), Drop(); }
    void Unused7() override { Stray(7); }
    intptr_t GetNumber() override { return Count(8), number; }
};

// A host query object whose SQL text is `sqlText`. It has no reference count the driver may use.
class FakeHostQuery final : public IHostQueryObject, public FakeCalls<7> {
public:
    std::optional<std::u16string> sqlText;

    int32_t Header0() override { return Stray(0), 0; }
    int32_t Header1() override { return Stray(1), 0; }
    int32_t Header2() override { return Stray(2), -1; }
    int32_t Header3() override { return Stray(3), -1; }
    void Header4() override { Stray(4); }
    void Unused5() override { Stray(5); }
    const char16_t* GetSQLText() override { return Count(6), FakeText(sqlText); }
};

}  // namespace fakehost
