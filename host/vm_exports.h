// The entry points that the host runtime's virtual machine and its component handling call, and the
// start and stop of this glue.
//
// bInitQSConvFromVM / bInitQSCalcFromVM bind the machine's conversion and calculation functions by
// name (version gate: a >= 2 and b <= 2); they may run in any order and again, each call rebinding what
// it binds, and a name that is missing stops the bind with 0 while what was bound before stays bound.
// Execution takes the lifecycle events (attach 3985 binds the host's services, detach 4875, locale
// 4878, forwarded 4879/5684/5864, acceptance 4963/5238; any other event answers 0). CommandeComposante
// installs the message provider (2) and answers message texts (3) and kinds (4); any other command
// answers 0. None of these takes a lock: the runtime calls them during its own start and stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/export.h"

// Event numbers of Execution.
constexpr int32_t kEventAttach = 3985;
constexpr int32_t kEventDetach = 4875;
constexpr int32_t kEventLocale = 4878;
constexpr int32_t kEventMessage4879 = 4879;
constexpr int32_t kEventMessage5684 = 5684;
constexpr int32_t kEventMessage5864 = 5864;
constexpr int32_t kEventAccept4963 = 4963;
constexpr int32_t kEventAccept5238 = 5238;

// Commands of CommandeComposante.
constexpr intptr_t kCommandSetMessageProvider = 2;
constexpr intptr_t kCommandLoadMessage = 3;
constexpr intptr_t kCommandMessageKind = 4;

// The attach event's record as the host lays it out (natural alignment). A field is read only when
// the record's size covers it.
struct AttachRecord {
    uintptr_t size;
    void* hostModule;
    uint32_t word1;
    uint32_t word2;
    void* service7;
};

// The record of command 3 (natural alignment); the driver writes `result`.
struct MessageRequestRecord {
    uint32_t leading;
    uint32_t number;
    char16_t* buffer;
    uint32_t size;
    int32_t result;
};

static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "64-bit and 32-bit layouts only");
static_assert(offsetof(AttachRecord, hostModule) == sizeof(void*));
static_assert(offsetof(AttachRecord, word1) == 2 * sizeof(void*));
static_assert(offsetof(AttachRecord, word2) == 2 * sizeof(void*) + 4);
static_assert(offsetof(AttachRecord, service7) == (sizeof(void*) == 8 ? 24 : 16));
static_assert(sizeof(AttachRecord) == (sizeof(void*) == 8 ? 32 : 20));
static_assert(offsetof(MessageRequestRecord, number) == 4);
static_assert(offsetof(MessageRequestRecord, buffer) == 8);
static_assert(offsetof(MessageRequestRecord, size) == (sizeof(void*) == 8 ? 16 : 12));
static_assert(offsetof(MessageRequestRecord, result) == (sizeof(void*) == 8 ? 20 : 16));
static_assert(sizeof(MessageRequestRecord) == (sizeof(void*) == 8 ? 24 : 20));

extern "C" {
NMDRV_EXPORT int32_t NMDRV_CDECL bInitQSConvFromVM(void* module, int32_t a, int32_t b);
NMDRV_EXPORT int32_t NMDRV_CDECL bInitQSCalcFromVM(void* module, int32_t a, int32_t b);
NMDRV_EXPORT intptr_t NMDRV_CDECL Execution(int32_t event, intptr_t argument, intptr_t b, intptr_t c);
NMDRV_EXPORT intptr_t NMDRV_CDECL CommandeComposante(intptr_t command, intptr_t argument);
}

// Started by bInitLibrary and stopped by TermLibrary. bInitComponent acts once (it stores the
// driver's own module); bTermComponent destroys the component object, telling the host (3052, 0) when
// it can, and forgets the attach events. Both answer 1.
int32_t bInitComponent(void* instance);
int32_t bTermComponent();
