// Loads a host runtime stand-in into a test and resolves its FakeHost* functions.
#pragma once

#include "platform/platform.h"
#include "tests/fakehost/fake_host.h"

// Keeps the module loaded for as long as the instance lives. The function pointers, and whatever
// objects they handed out, must not be used after it is destroyed.
class FakeHostApi {
public:
    explicit FakeHostApi(const char16_t* path) : module_(plat::LoadModule(path)) {
        Resolve(&reset, "FakeHostReset");
        Resolve(&readLog, "FakeHostReadLog");
        Resolve(&setService9Level, "FakeHostSetService9Level");
        Resolve(&service9Calls, "FakeHostService9Calls");
        Resolve(&setAllocatorVersion, "FakeHostSetAllocatorVersion");
        Resolve(&failNextAllocation, "FakeHostFailNextAllocation");
        Resolve(&blocksOutstanding, "FakeHostBlocksOutstanding");
        Resolve(&objectsOutstanding, "FakeHostObjectsOutstanding");
        Resolve(&messageProvider, "FakeHostMessageProvider");
        Resolve(&allocator, "FakeHostAllocator");
        // Gives each instance an empty log and default settings, even if the module was already in
        // use in this process.
        if (reset != nullptr) reset();
    }
    ~FakeHostApi() {
        if (module_ != nullptr) plat::FreeModule(module_);
    }
    // A copy would free the same module handle a second time.
    FakeHostApi(const FakeHostApi&) = delete;
    FakeHostApi& operator=(const FakeHostApi&) = delete;

    // The module handle as the driver's bind exports and the attach record take it.
    plat::ModuleHandle module() const { return module_; }
    // Only reset stands for the exports here; another pointer can still be null if its name was
    // not found.
    bool loaded() const { return module_ != nullptr && reset != nullptr; }
    void* symbol(const char* name) const { return plat::FindSymbol(module_, name); }

    FakeHostResetFn reset = nullptr;
    FakeHostReadLogFn readLog = nullptr;
    FakeHostSetService9LevelFn setService9Level = nullptr;
    FakeHostService9CallsFn service9Calls = nullptr;
    FakeHostSetAllocatorVersionFn setAllocatorVersion = nullptr;
    FakeHostFailNextAllocationFn failNextAllocation = nullptr;
    FakeHostBlocksOutstandingFn blocksOutstanding = nullptr;
    FakeHostObjectsOutstandingFn objectsOutstanding = nullptr;
    FakeHostMessageProviderFn messageProvider = nullptr;
    FakeHostAllocatorFn allocator = nullptr;

private:
    // The type comes from the field and nothing checks it against the export, so the Fn types in
    // fake_host.h must match the definitions.
    template <typename Function>
    void Resolve(Function* out, const char* name) {
        *out = module_ == nullptr ? nullptr : reinterpret_cast<Function>(plat::FindSymbol(module_, name));
    }

    plat::ModuleHandle module_;
};
