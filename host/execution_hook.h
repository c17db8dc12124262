// The component object that the host's attach event creates and its detach event destroys.
//
// It keeps what the driver learnt of the host at the first attach (the host module and its own
// "Execution" function) and receives the lifecycle events that the driver forwards. The driver has no
// work to do on those events, so the answers below are fixed: attach succeeds, 4963 is accepted, 5238
// is declined. Owned by gpExecutionHook (host/host_services.h); created and destroyed only by the
// exports in host/vm_exports.cpp.
#pragma once

#include <cstdint>

#include "host/host_services.h"

class CExecutionHook {
public:
    CExecutionHook() = default;
    CExecutionHook(const CExecutionHook&) = delete;
    CExecutionHook& operator=(const CExecutionHook&) = delete;

    virtual int32_t OnAttach();
    virtual void OnStart(uint32_t word1, uint32_t word2);
    virtual void OnStop(intptr_t argument, intptr_t b, intptr_t c);
    virtual void OnMessage4879(intptr_t argument, intptr_t b, intptr_t c);
    virtual void OnMessage5684(intptr_t argument, intptr_t b, intptr_t c);
    virtual void OnMessage5864(intptr_t argument, intptr_t b, intptr_t c);
    virtual int32_t AcceptMessage4963(intptr_t argument);
    virtual int32_t AcceptMessage5238(intptr_t argument, intptr_t b, intptr_t c);
    virtual ~CExecutionHook() = default;

    plat::ModuleHandle GetHostModule() const { return hHostModule_; }
    void SetHostModule(plat::ModuleHandle module) { hHostModule_ = module; }
    HostExecutionFunction GetHostExecution() const { return pfnHostExecution_; }
    void SetHostExecution(HostExecutionFunction function) { pfnHostExecution_ = function; }
    // Set once the host asked the component to stop, so that nothing asks the host again.
    bool IsEnding() const { return bEnding_ != 0; }
    void SetEnding() { bEnding_ = 1; }

private:
    plat::ModuleHandle hHostModule_ = nullptr;
    HostExecutionFunction pfnHostExecution_ = nullptr;
    int32_t bEnding_ = 0;
};
