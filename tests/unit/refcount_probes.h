// Small reference-counted objects that record their destruction, shared by the tests of the counted
// bases and the containers that own them.
#pragma once

#include <vector>

#include "base/refcount.h"

// A CNativeObject that appends its id to a log when destroyed.
struct NativeProbe : CNativeObject {
    NativeProbe(int id, std::vector<int>* log) : id(id), log(log) {}
    ~NativeProbe() {
        if (log != nullptr) log->push_back(id);
    }
    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    int id;
    std::vector<int>* log;
};

// An IXRefCounted that appends its id to a log when destroyed.
struct SharedProbe : IXRefCounted {
    SharedProbe(int id, std::vector<int>* log) : id(id), log(log) {}
    ~SharedProbe() {
        if (log != nullptr) log->push_back(id);
    }
    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

    int id;
    std::vector<int>* log;
};

// A new NativeProbe holding `references` references.
inline NativeProbe* NewNativeProbe(int id, std::vector<int>* log, int references = 1) {
    auto* probe = new NativeProbe(id, log);
    probe->refCount = references;
    return probe;
}
