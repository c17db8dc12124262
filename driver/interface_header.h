// The seven operations that open every host-facing interface of the driver.
//
// The host calls these objects by the position of an operation in their table of virtual operations,
// so the order below is a binary contract: kind, version, two reserved slots answering -1, a no-op,
// then AddRef and Release of the host's references. No virtual destructor appears here (it would take
// slots of its own); an interface that needs a deleting destructor declares it as an ordinary slot.
//
// The error context is the one host-facing object that does not derive from this header: its slots 5
// and 6 give its message text and error code instead.
#pragma once

#include <cstdint>

class IInterfaceHeader {
public:
    virtual int32_t GetInterfaceId() = 0;  // 0: the interface's kind
    virtual int32_t GetVersion() = 0;      // 1: the interface's version
    virtual int32_t Reserved2() { return -1; }  // 2
    virtual int32_t Reserved3() { return -1; }  // 3
    virtual void NoOp() {}                      // 4
    // 5: one more reference held by the host.
    virtual void AddRef() = 0;
    // 6: one host reference less; answers the remaining host count. At 0 the object goes, unless
    // the driver still uses it internally.
    virtual int32_t Release() = 0;

protected:
    IInterfaceHeader() = default;
    ~IInterfaceHeader() = default;
    IInterfaceHeader(const IInterfaceHeader&) = default;
    IInterfaceHeader& operator=(const IInterfaceHeader&) = default;
};

// Interface kinds and versions the host checks.
constexpr int32_t kRootInterfaceId = 18;
constexpr int32_t kRootInterfaceVersion = 17;
constexpr int32_t kSQLInterfaceId = 4;
constexpr int32_t kSQLInterfaceVersion = 2;
constexpr int32_t kTableDescInterfaceId = 6;
constexpr int32_t kTableDescInterfaceVersion = 1;
constexpr int32_t kItemDescInterfaceId = 9;
constexpr int32_t kItemDescInterfaceVersion = 1;
constexpr int32_t kTableInterfaceId = 11;
constexpr int32_t kTableInterfaceVersion = 8;
