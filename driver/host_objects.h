// The host SQL layer's own objects, as the driver sees them.
//
// The host passes these objects into the driver's operations; they belong to the host, and the driver
// calls them by the position of an operation in the object's table, so each class below declares its
// virtual operations exactly in slot order, with placeholders for the slots the driver never calls.
// The driver relies on nothing beyond what each slot's comment says. Texts are UTF-16 and may be null
// or empty when the host has none; they stay valid while the object lives and is not changed.
//
// References: an object whose slots 5 and 6 are AddRef/Release is kept by the driver only with a
// reference of its own (a connection holds one on its description); otherwise the driver borrows it for
// the duration of the call that received it. No destructor is part of these tables: the host owns the
// objects and frees them itself, so the destructors are protected and not virtual.
#pragma once

#include <cstddef>
#include <cstdint>

// The record of connection description slot 18: the host keeps more in it, but the driver reads only
// the second machine word, the connection's name.
struct HostConnectionRecord {
    uintptr_t hostWord;     // the host's own; never read
    const char16_t* name;   // the connection's name, null when the host gave none
};
static_assert(offsetof(HostConnectionRecord, name) == sizeof(void*), "the name is the record's second machine word");

// What the host's connection description answers in its access slot for a read-only connection.
constexpr int32_t kHostAccessReadOnly = 1;
// Bits of the connection description's cursor flags.
constexpr uint32_t kHostCursorServerSide = 0x1;
constexpr uint32_t kHostCursorClientSide = 0x2;
// A description whose level is above this offers its cache size (slot 22).
constexpr int32_t kHostLevelWithCacheSize = 3;

// The host's description of a connection: who connects to which server, how and with which options.
class IHostConnectionDesc {
public:
    virtual int32_t GetLevel() = 0;                          // 0: interface level of the description
    virtual int32_t Header1() = 0;                           // 1
    virtual int32_t Header2() = 0;                           // 2
    virtual int32_t Header3() = 0;                           // 3
    virtual void Header4() = 0;                              // 4
    virtual int32_t AddRef() = 0;                            // 5: answers the new count
    virtual int32_t Release() = 0;                           // 6: answers the count left
    virtual const char16_t* GetUser() = 0;                   // 7
    virtual const char16_t* GetPassword() = 0;               // 8
    virtual const char16_t* GetDataSource() = 0;             // 9: the server
    virtual void Unused10() = 0;                             // 10
    virtual int32_t GetAccess() = 0;                         // 11: kHostAccessReadOnly for read-only
    virtual void Unused12() = 0;                             // 12
    virtual void Unused13() = 0;                             // 13
    virtual const char16_t* GetProvider() = 0;               // 14: may hold an "Initial Catalog" pair
    virtual int32_t GetConnectionTimeout() = 0;              // 15
    virtual int32_t GetCommandTimeout() = 0;                 // 16
    virtual const char16_t* GetExtendedInfo() = 0;           // 17: key=value pairs separated by ";"
    virtual const HostConnectionRecord* GetConnectionRecord() = 0;  // 18: may be null
    virtual uint32_t GetCursorFlags() = 0;                   // 19: kHostCursor* bits
    virtual void Unused20() = 0;                             // 20
    virtual const char16_t* GetDatabase() = 0;               // 21
    virtual int64_t GetCacheSize() = 0;                      // 22: only when OffersCacheSize()
    virtual void Unused23() = 0;                             // 23
    virtual void Unused24() = 0;                             // 24
    virtual const char16_t* GetHostConnectionText() = 0;     // 25: the text that names the connection in errors

    // Slot 22 exists only in descriptions above kHostLevelWithCacheSize; older hosts have a shorter table.
    bool OffersCacheSize() { return GetLevel() > kHostLevelWithCacheSize; }
    // The connection's name from the slot 18 record; null when there is no record or no name.
    const char16_t* ConnectionName() {
        const HostConnectionRecord* record = GetConnectionRecord();
        return record != nullptr ? record->name : nullptr;
    }

protected:
    ~IHostConnectionDesc() = default;
};

// The host's handle of one open file (table): which file of which host context it is.
class IHostFileHandle {
public:
    virtual int32_t Header0() = 0;                           // 0
    virtual int32_t Header1() = 0;                           // 1
    virtual int32_t Header2() = 0;                           // 2
    virtual int32_t Header3() = 0;                           // 3
    virtual void Header4() = 0;                              // 4
    virtual int32_t AddRef() = 0;                            // 5
    virtual int32_t Release() = 0;                           // 6
    virtual int32_t GetFileNumber() = 0;                     // 7: the file's number within its host context
    virtual intptr_t GetHostContextNumber() = 0;             // 8: full machine width

protected:
    ~IHostFileHandle() = default;
};

// One context of the host (for example one task of the application); files and data sources are kept
// apart per context.
class IHostContext {
public:
    virtual int32_t Header0() = 0;                           // 0
    virtual int32_t Header1() = 0;                           // 1
    virtual int32_t Header2() = 0;                           // 2
    virtual int32_t Header3() = 0;                           // 3
    virtual void Header4() = 0;                              // 4
    virtual int32_t AddRef() = 0;                            // 5
    virtual int32_t Release() = 0;                           // 6
    virtual void Unused7() = 0;                              // 7
    virtual intptr_t GetNumber() = 0;                        // 8: the same number file handles give (slot 8)

protected:
    ~IHostContext() = default;
};

// The host's query object handed to row locking: the driver only reads its SQL text. Its slot 6 is
// that text, not a Release, so the driver never takes a reference to it and uses it only during the
// call that received it.
class IHostQueryObject {
public:
    virtual int32_t Header0() = 0;                           // 0
    virtual int32_t Header1() = 0;                           // 1
    virtual int32_t Header2() = 0;                           // 2
    virtual int32_t Header3() = 0;                           // 3
    virtual void Header4() = 0;                              // 4
    virtual void Unused5() = 0;                              // 5
    virtual const char16_t* GetSQLText() = 0;                // 6

protected:
    ~IHostQueryObject() = default;
};
