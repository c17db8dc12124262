// The host runtime stand-in as the tests see it.
//
// The stand-in (libfakehost*.so) exports the virtual machine's functions under their real names, so the
// driver binds it exactly as it binds the runtime, plus the FakeHost* functions below, which only tests
// call: they read what the driver asked of the host and what it still holds. Tests load it with
// plat::LoadModule and look the FakeHost* functions up by name (FakeHostApi does that).
//
// What the stand-in answers:
// - "Execution"(3053, n): service 9 (level settable, default 0), 12 (a locale: code page 1252, ASCII and
//   Latin-1 upper-casing), 13 (the string allocator, version settable, default 2; every block it hands
//   out is counted until freed) and, for every other n, a distinct non-null dummy address. Every
//   (3053, n) and (3052, 0) call is logged in order.
// - "pQueryProxy"(102): the object manager (other arguments: null). Its objects are counted until handed
//   back. CreateObject(0, 0, 0) makes an empty object; with digits > 0, a key object.
// - The message provider FakeHostMessageProvider knows the texts of kFakeHostMessages and nothing else.
// - Value conversions and comparisons: README.md in this folder holds the rules.
//
// Variants built from the same source lack one export each: fakehost_no_terminepar ("nTermineParEx"),
// fakehost_no_finconversion ("FinConversion"), fakehost_no_queryproxy ("pQueryProxy") and
// fakehost_no_execution ("Execution").
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_services.h"

// One logged call of the stand-in's "Execution".
struct FakeHostCall {
    int32_t event;
    intptr_t argument;
};

struct FakeHostMessage {
    uint32_t number;
    const char16_t* text;
};

// The texts the stand-in's message provider knows.
inline constexpr FakeHostMessage kFakeHostMessages[] = {
    {25016, u"Host text of message 25016"},
    {28546, u"Host text of message 28546 with an insert: %1"},
};

// Result codes of the stand-in's conversions (below 100 success).
inline constexpr int32_t kFakeHostOutOfMemory = 100;
inline constexpr int32_t kFakeHostOverflow = 104;
inline constexpr int32_t kFakeHostNotSupported = 105;
inline constexpr int32_t kFakeHostInvalidText = 107;

extern "C" {
// Forgets the log and the service 9 arguments; sets the service 9 level to 0 and the allocator version
// to 2. Counters of outstanding blocks and objects are not reset: they track real memory.
using FakeHostResetFn = void (*)();
// Copies up to `capacity` logged calls into `out` and answers how many were logged in all.
using FakeHostReadLogFn = size_t (*)(FakeHostCall* out, size_t capacity);
using FakeHostSetService9LevelFn = void (*)(int32_t level);
// How often service 9 was asked, and the arguments of the last request.
using FakeHostService9CallsFn = int32_t (*)(intptr_t* lastArgument, intptr_t* lastB, intptr_t* lastC);
using FakeHostSetAllocatorVersionFn = void (*)(int32_t version);
// The next allocation or growth (any operation) answers `code` instead of succeeding (0: none).
using FakeHostFailNextAllocationFn = void (*)(int32_t code);
// Blocks of the string allocator and of conversion results not yet freed.
using FakeHostBlocksOutstandingFn = int64_t (*)();
// Objects of the object manager not yet handed back.
using FakeHostObjectsOutstandingFn = int64_t (*)();
using FakeHostMessageProviderFn = int32_t (*)(uint32_t number, char16_t* buffer, uint32_t size);
// Service 13 itself, for tests that build host strings without the driver.
using FakeHostAllocatorFn = IHostStringAllocator* (*)();
}
