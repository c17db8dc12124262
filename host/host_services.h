// What the driver holds of the host runtime's virtual machine: the functions it exports and that the
// driver binds by name, and the service objects its "Execution" hands out.
//
// Everything here is process-wide, set by the exports that the machine calls at its start (host/
// vm_exports.h) and read by the rest of the driver. Every pointer may be null (the machine is absent, a
// bind failed, or a service was not supplied): a caller checks before calling through it and answers
// "not supported" or falls back. The driver owns none of the host's objects; it only keeps pointers.
//
// The host's objects are called by the position of an operation in their table of virtual operations,
// so the abstract classes below declare their operations exactly in slot order, with placeholders for
// slots the driver never calls, no virtual destructor and no overloaded names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

class IHostLocale;
class CExecutionHook;

// ---- Functions the machine exports (C calling convention) ------------------------------------------

// Result codes of the machine's functions: below 100 success, 100 or more failure.
constexpr int32_t kHostResultFailure = 100;

// "nConversionDepassementExt" (source value area, source type code, destination, destination type code,
// 1, 0): writes the destination type's value form into the destination, which the caller then hands
// to "FinConversion" (destination, destination type code) so the machine can release what it made.
using HostConversionFunction = int32_t (*)(const void* source, int32_t sourceType, void* destination,
                                           int32_t destinationType, int32_t mode, int32_t reserved);
using HostFinishConversionFunction = int32_t (*)(void* destination, int32_t type);

// "nComparaisonEx" and "nEgaliteEx" (value area, type word, other value area, other type word, result,
// 0, 0): write the comparison result (<0, 0, >0) or the equality flag (1 equal) into *result.
using HostComparisonFunction = int32_t (*)(const void* value, int32_t typeWord, const void* other,
                                           int32_t otherTypeWord, int32_t* result, int32_t reserved1,
                                           int32_t reserved2);

class IHostObjectManager;
// "pQueryProxy" (102) answers the object manager.
constexpr int32_t kQueryObjectManager = 102;
using HostQueryProxyFunction = IHostObjectManager* (*)(int32_t what);

// The machine's own "Execution" (event, argument, b, c); the same shape as the driver's export.
using HostExecutionFunction = intptr_t (*)(int32_t event, intptr_t argument, intptr_t b, intptr_t c);

// The runtime's message provider (message number, UTF-16 buffer, size in characters): answers the
// text's length in characters, 0 when it has no such message.
using HostMessageProvider = int32_t (*)(uint32_t number, char16_t* buffer, uint32_t size);

// The calculation functions are kept only as addresses; the two that are called have typed pointers.
using HostCalcFunction = void (*)();
constexpr size_t kHostCalcCount = 30;
constexpr size_t kHostCalcComparaison = 6;  // "nComparaisonEx" in the table's order
constexpr size_t kHostCalcEgalite = 7;      // "nEgaliteEx"
// The names in binding order; bInitQSCalcFromVM binds them in this order and stops at the first missing.
extern const char* const kHostCalcNames[kHostCalcCount];

// ---- Host objects -------------------------------------------------------------------------------

// A host object (value type 13) and, made with a size, a key object. Slots the driver does not call
// are placeholders. Sizes and digit counts are int32 as the host passes them.
class IHostObject {
public:
    virtual const void* GetData() = 0;                                              // 0
    virtual int32_t GetDataSize() = 0;                                              // 1
    virtual int32_t SetKeySource(int32_t digits, int32_t scale, const void* data) = 0;  // 2 (key object)
    virtual void Unused3() = 0;                                                     // 3
    virtual void Unused4() = 0;                                                     // 4
    virtual int32_t CopyData(void* buffer) = 0;                                     // 5
    virtual int32_t SetData(const void* data, int32_t size) = 0;                    // 6
    virtual int32_t WriteKey(void* buffer32) = 0;                                   // 7 (key object)
    virtual void Unused8() = 0;                                                     // 8
    virtual int32_t SetValue(const void* value) = 0;                                // 9
    virtual void Unused10() = 0;                                                    // 10
    virtual void Unused11() = 0;                                                    // 11
    virtual void Unused12() = 0;                                                    // 12
    virtual void Unused13() = 0;                                                    // 13
    virtual void Unused14() = 0;                                                    // 14
    virtual void Unused15() = 0;                                                    // 15
    virtual void Unused16() = 0;                                                    // 16
    virtual void Unused17() = 0;                                                    // 17
    virtual void Unused18() = 0;                                                    // 18
    virtual void Unused19() = 0;                                                    // 19
    virtual void Unused20() = 0;                                                    // 20
    virtual int32_t GetPrecision() = 0;                                             // 21
    virtual int32_t GetScale() = 0;                                                 // 22
    virtual int32_t IsNegative() = 0;                                               // 23
    virtual int32_t PrepareKey(int32_t digits, int32_t scale) = 0;                  // 24

protected:
    ~IHostObject() = default;
};

// The object manager that "pQueryProxy" answers for 102. CreateObject(0, 0, 0) makes an empty host
// object, CreateObject(0, digits, scale) a key object; every object made is handed back through
// ReleaseObject.
class IHostObjectManager {
public:
    virtual IHostObject* CreateObject(int32_t kind, int32_t digits, int32_t scale) = 0;  // 0
    virtual void ReleaseObject(IHostObject* object) = 0;                                // 1

protected:
    ~IHostObjectManager() = default;
};

// ---- Host services ("Execution" (3053, n)) -------------------------------------------------------

constexpr int32_t kHostEventGetService = 3053;
constexpr int32_t kHostEventStop = 3052;

// Service 13: the allocator of host reference-counted strings. A handle points at the first byte of a
// block's text, behind its header; a new block has a reference count of 1 and two bytes of room after
// its capacity. Allocate/Grow answer 0 or an error code; from version 2 on AllocateEx/GrowEx (third
// argument 0) take their place.
class IHostStringAllocator {
public:
    virtual int32_t GetVersion() = 0;                                                 // 0
    virtual int32_t Allocate(void** handle, uint32_t capacity) = 0;                   // 1
    virtual int32_t Grow(void** handle, uint32_t capacity) = 0;                       // 2
    virtual void Free(void* handle) = 0;                                              // 3
    virtual int32_t AllocateEx(void** handle, uint32_t capacity, int32_t reserved) = 0;  // 4
    virtual int32_t GrowEx(void** handle, uint32_t capacity, int32_t reserved) = 0;      // 5

protected:
    ~IHostStringAllocator() = default;
};

// Service 9: asked with an event's arguments, answers a level; 2 or more means the host wants the
// driver's acceptance of event 4963.
class IHostService9 {
public:
    virtual int32_t GetLevel(intptr_t argument, intptr_t b, intptr_t c) = 0;  // 0

protected:
    ~IHostService9() = default;
};

// ---- Process-wide state -------------------------------------------------------------------------

extern HostConversionFunction gpfnConversionDepassementExt;
extern HostFinishConversionFunction gpfnFinConversion;
extern IHostObjectManager* gpHostObjectManager;

// The calculation table in binding order; gpfnComparaisonEx and gpfnEgaliteEx are its entries 6 and 7.
extern HostCalcFunction gHostCalcTable[kHostCalcCount];
extern HostComparisonFunction gpfnComparaisonEx;
extern HostComparisonFunction gpfnEgaliteEx;

// Module handles and versions given to the bind exports: stored, not read again.
extern plat::ModuleHandle ghHostConvModule;
extern int32_t gnHostConvVersionA;
extern int32_t gnHostConvVersionB;
extern plat::ModuleHandle ghHostCalcModule;
extern int32_t gnHostCalcVersionA;
extern int32_t gnHostCalcVersionB;

// Services 13 and 9. The locale service (12) is installed with SetHostLocale (base/host_locale.h).
extern IHostStringAllocator* gpHostStringAllocator;
extern IHostService9* gpHostService9;
// Services the driver stores and never uses (1-5, 7, 8, 10, 14, 15), as the host answered them, by
// service number; entries 0, 9, 12 and 13 stay 0.
constexpr size_t kHostServiceSlots = 16;
extern intptr_t gHostStoredServices[kHostServiceSlots];

// The component object of the first attach event; owned, null when none.
extern CExecutionHook* gpExecutionHook;
// Attach events not yet matched by a detach event.
extern uint32_t gnAttachCount;
// Installed by CommandeComposante command 2; null until then.
extern HostMessageProvider gpfnMessageProvider;
// Set by bInitComponent, cleared by bTermComponent; the driver's own module, stored, not read.
extern int32_t gbComponentStarted;
extern plat::ModuleHandle ghComponentModule;
