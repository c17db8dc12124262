/*
 * Connects a host runtime to this component through C entry points. The two bind functions look up
 * host functions by name and leave them in shared globals. Lifecycle events pass through one
 * dispatcher to a single global hook object: the first successful attach creates it and fetches
 * the host services, further attaches only raise a count, and the detach that brings the count to
 * zero stops and deletes it. Message commands are answered without the hook.
 */
#include "host/vm_exports.h"

#include <cstring>
#include <new>

#include "base/host_locale.h"
#include "host/execution_hook.h"
#include "host/host_services.h"
#include "host/messages.h"

namespace {

// The version gate shared by both bind exports (signed comparisons).
bool IsSupportedVmVersion(int32_t a, int32_t b) { return a >= 2 && b <= 2; }

// The cast is unchecked, so the caller must name the signature the symbol really has, and must
// test for null before calling or storing the result.
template <typename Function>
Function FindFunction(void* module, const char* name) {
    return reinterpret_cast<Function>(plat::FindSymbol(module, name));
}

// Reads one field of a host record of `recordSize` bytes when the size covers it; the record may be
// misaligned, so the field is copied.
template <typename Field>
bool ReadRecordField(const void* record, uintptr_t recordSize, size_t offset, Field* out) {
    // The size is compared with the offset first because the unsigned subtraction would wrap
    // otherwise. An 8-byte field at offset 24 needs a size of 32: with 28, 28 - 24 = 4 is less
    // than 8 and the field is refused. On refusal `out` keeps the value it had.
    if (record == nullptr || recordSize < offset || recordSize - offset < sizeof(Field)) return false;
    std::memcpy(out, static_cast<const unsigned char*>(record) + offset, sizeof(Field));
    return true;
}

// The pointer is nulled because the event handlers use it as their test for a live hook. Calling
// this with no hook does nothing.
void DestroyHook() {
    delete gpExecutionHook;
    gpExecutionHook = nullptr;
}

// The services in the order the host expects to be asked for them.
constexpr int32_t kServiceOrder[] = {9, 10, 12, 13, 15, 7, 1, 5, 2, 3, 4, 8, 14};

// Services 9, 12 and 13 go to typed globals; the rest are indexed by number, so a number added to
// kServiceOrder must fit gHostStoredServices.
void StoreService(int32_t number, intptr_t service, const AttachRecord& record, bool hasService7) {
    switch (number) {
        case 9:
            gpHostService9 = reinterpret_cast<IHostService9*>(service);
            break;
        case 12:
            SetHostLocale(reinterpret_cast<IHostLocale*>(service));
            break;
        case 13:
            gpHostStringAllocator = reinterpret_cast<IHostStringAllocator*>(service);
            break;
        case 7:
            // A record long enough to carry service 7 wins over the host's answer, even when the
            // field is null.
            gHostStoredServices[7] = hasService7 ? reinterpret_cast<intptr_t>(record.service7) : service;
            break;
        case 8:
            // Keeps the greater value by signed comparison: with 5 stored, an answer of 3 changes
            // nothing and 7 replaces it.
            if (service > gHostStoredServices[8]) gHostStoredServices[8] = service;
            break;
        default:
            gHostStoredServices[number] = service;
            break;
    }
}

// Creates the hook and binds the host named by the record. Any failure leaves no hook behind, so the
// next attach binds again instead of counting a component that has no services.
bool CreateHookAndBindHost(const AttachRecord& record, bool hasService7) {
    // The nothrow form turns a failed allocation into an answer of 0 instead of an exception
    // crossing the C entry point.
    gpExecutionHook = new (std::nothrow) CExecutionHook();
    if (gpExecutionHook == nullptr) return false;
    gpExecutionHook->SetHostModule(record.hostModule);
    auto hostExecution = FindFunction<HostExecutionFunction>(record.hostModule, "Execution");
    if (hostExecution == nullptr) {
        DestroyHook();
        return false;
    }
    gpExecutionHook->SetHostExecution(hostExecution);
    for (int32_t number : kServiceOrder) {
        StoreService(number, hostExecution(kHostEventGetService, number, 0, 0), record, hasService7);
    }
    // Runs after the whole service loop, so the hook finds the globals filled. An answer of 0
    // refuses the attach and the hook is dropped.
    if (gpExecutionHook->OnAttach() == 0) {
        DestroyHook();
        return false;
    }
    return true;
}

// The count rises only after a hook exists, so a refused attach needs no matching detach. When the
// hook is already there, the record's module and service 7 are ignored and only the two words
// reach OnStart.
intptr_t OnAttachEvent(intptr_t argument) {
    const void* raw = reinterpret_cast<const void*>(argument);
    AttachRecord record{};
    bool hasService7 = false;
    if (raw != nullptr) {
        // The size is read before anything can be checked, so a non-null record must have at least
        // one pointer-sized word readable.
        std::memcpy(&record.size, raw, sizeof(record.size));
        ReadRecordField(raw, record.size, offsetof(AttachRecord, hostModule), &record.hostModule);
        // The two words go together: a record too short for both gives neither.
        if (ReadRecordField(raw, record.size, offsetof(AttachRecord, word2), &record.word2)) {
            // Testing word2 first works because it lies after word1: in the 64-bit layout a size
            // of 24 gives both, while 20 would cover word1 alone and gives neither.
            ReadRecordField(raw, record.size, offsetof(AttachRecord, word1), &record.word1);
        }
        hasService7 = ReadRecordField(raw, record.size, offsetof(AttachRecord, service7), &record.service7);
    }
    if (gpExecutionHook == nullptr && !CreateHookAndBindHost(record, hasService7)) return 0;
    gpExecutionHook->OnStart(record.word1, record.word2);
    // Stops at the maximum, since wrapping to 0 would make the next detach destroy a hook that is
    // still in use.
    if (gnAttachCount < UINT32_MAX) ++gnAttachCount;
    return 1;
}

// With a count of 2 the first detach only lowers it to 1. The second reaches 0 and tears down, as
// does a detach that arrives with the count already at 0.
intptr_t OnDetachEvent(intptr_t argument, intptr_t b, intptr_t c) {
    if (gnAttachCount > 0) {
        --gnAttachCount;
        if (gnAttachCount != 0) return 1;
    }
    if (gpExecutionHook != nullptr) {
        // Marked before OnStop so that code running inside it already sees the ending state, which
        // bTermComponent tests before it sends the host a stop event.
        gpExecutionHook->SetEnding();
        gpExecutionHook->OnStop(argument, b, c);
        DestroyHook();
    }
    return 1;
}

// Answers 2 only when service 9 reports a level of at least 2 and the hook is absent or returns 0;
// otherwise 1.
intptr_t OnAccept4963(intptr_t argument, intptr_t b, intptr_t c) {
    if (gpHostService9 != nullptr && gpHostService9->GetLevel(argument, b, c) >= 2) {
        if (gpExecutionHook == nullptr || gpExecutionHook->AcceptMessage4963(argument) == 0) return 2;
    }
    return 1;
}

// The record carries no size of its own, so a non-null argument must point to a whole
// MessageRequestRecord. Fields are copied bytewise, which allows any alignment.
intptr_t LoadMessageIntoRecord(intptr_t argument) {
    auto* raw = reinterpret_cast<unsigned char*>(argument);
    if (raw == nullptr) return 0;
    uint32_t number = 0;
    char16_t* buffer = nullptr;
    uint32_t size = 0;
    std::memcpy(&number, raw + offsetof(MessageRequestRecord, number), sizeof(number));
    std::memcpy(&buffer, raw + offsetof(MessageRequestRecord, buffer), sizeof(buffer));
    std::memcpy(&size, raw + offsetof(MessageRequestRecord, size), sizeof(size));
    // A null buffer is passed with size 0, whatever size the record states.
    const int32_t count = static_cast<int32_t>(nLoadMessageText(number, buffer, buffer == nullptr ? 0 : size));
    std::memcpy(raw + offsetof(MessageRequestRecord, result), &count, sizeof(count));
    return count;
}

}  // namespace

// The gate passes when 2 lies between b and a: a = 5, b = 1 is accepted, a = 5, b = 3 is not. The
// module and versions are recorded before pQueryProxy is looked up, so they can be set although
// the answer is 0.
extern "C" NMDRV_EXPORT int32_t NMDRV_CDECL bInitQSConvFromVM(void* module, int32_t a, int32_t b) {
    if (!IsSupportedVmVersion(a, b)) return 0;
    auto conversion = FindFunction<HostConversionFunction>(module, "nConversionDepassementExt");
    if (conversion == nullptr) return 0;
    gpfnConversionDepassementExt = conversion;
    auto finish = FindFunction<HostFinishConversionFunction>(module, "FinConversion");
    if (finish == nullptr) return 0;
    gpfnFinConversion = finish;
    ghHostConvModule = module;
    gnHostConvVersionA = a;
    gnHostConvVersionB = b;
    auto queryProxy = FindFunction<HostQueryProxyFunction>(module, "pQueryProxy");
    if (queryProxy == nullptr) return 0;
    gpHostObjectManager = queryProxy(kQueryObjectManager);
    return 1;
}

extern "C" NMDRV_EXPORT int32_t NMDRV_CDECL bInitQSCalcFromVM(void* module, int32_t a, int32_t b) {
    if (!IsSupportedVmVersion(a, b)) return 0;
    for (size_t i = 0; i < kHostCalcCount; ++i) {
        auto function = FindFunction<HostCalcFunction>(module, kHostCalcNames[i]);
        if (function == nullptr) return 0;
        // Entries are replaced as they are found: if the name at index 3 is absent, entries 0 to 2
        // are new, the others keep their earlier values, and the module and versions are not
        // updated.
        gHostCalcTable[i] = function;
        // These two are also kept under their comparison signature, the type through which callers
        // of the separate pointers invoke them.
        if (i == kHostCalcComparaison) gpfnComparaisonEx = reinterpret_cast<HostComparisonFunction>(function);
        if (i == kHostCalcEgalite) gpfnEgaliteEx = reinterpret_cast<HostComparisonFunction>(function);
    }
    ghHostCalcModule = module;
    gnHostCalcVersionA = a;
    gnHostCalcVersionB = b;
    return 1;
}

// Forwarded messages answer 1 even without a hook, whereas acceptance 5238 answers 0 then.
extern "C" NMDRV_EXPORT intptr_t NMDRV_CDECL Execution(int32_t event, intptr_t argument, intptr_t b, intptr_t c) {
    switch (event) {
        case kEventAttach:
            return OnAttachEvent(argument);
        case kEventDetach:
            return OnDetachEvent(argument, b, c);
        case kEventLocale:
            // Replaces the locale that attach took from service 12, and needs no hook.
            SetHostLocale(reinterpret_cast<IHostLocale*>(argument));
            return 1;
        case kEventMessage4879:
            if (gpExecutionHook != nullptr) gpExecutionHook->OnMessage4879(argument, b, c);
            return 1;
        case kEventMessage5684:
            if (gpExecutionHook != nullptr) gpExecutionHook->OnMessage5684(argument, b, c);
            return 1;
        case kEventMessage5864:
            if (gpExecutionHook != nullptr) gpExecutionHook->OnMessage5864(argument, b, c);
            return 1;
        case kEventAccept4963:
            return OnAccept4963(argument, b, c);
        case kEventAccept5238:
            return gpExecutionHook != nullptr && gpExecutionHook->AcceptMessage5238(argument, b, c) != 0 ? 1 : 0;
        default:
            return 0;
    }
}

extern "C" NMDRV_EXPORT intptr_t NMDRV_CDECL CommandeComposante(intptr_t command, intptr_t argument) {
    switch (command) {
        case kCommandSetMessageProvider:
            gpfnMessageProvider = reinterpret_cast<HostMessageProvider>(argument);
            return 1;
        case kCommandLoadMessage:
            return LoadMessageIntoRecord(argument);
        case kCommandMessageKind:
            // Only the low 32 bits of the argument are used as the message number.
            return nGetMessageKind(static_cast<uint32_t>(argument));
        default:
            return 0;
    }
}

int32_t bInitComponent(void* instance) {
    // A repeated start keeps the module handle of the first one until bTermComponent resets the
    // flag.
    if (gbComponentStarted != 0) return 1;
    ghComponentModule = instance;
    gbComponentStarted = 1;
    return 1;
}

int32_t bTermComponent() {
    gbComponentStarted = 0;
    if (gpExecutionHook != nullptr) {
        HostExecutionFunction hostExecution = gpExecutionHook->GetHostExecution();
        // The host is told while the hook still exists. If it responds with a detach event that
        // deletes the hook, the DestroyHook below finds null and does nothing.
        if (!gpExecutionHook->IsEnding() && hostExecution != nullptr) hostExecution(kHostEventStop, 0, 0, 0);
        DestroyHook();
    }
    // A later start counts its attach events afresh: the hook they were paired with is gone.
    gnAttachCount = 0;
    return 1;
}
