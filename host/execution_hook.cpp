/*
 * Answers the host's lifecycle events with constants: 1 for attach and 4963, 0 for 5238. The other
 * handlers do nothing, and the object's fields stay untouched.
 */
#include "host/execution_hook.h"

int32_t CExecutionHook::OnAttach() { return 1; }

void CExecutionHook::OnStart(uint32_t, uint32_t) {}

void CExecutionHook::OnStop(intptr_t, intptr_t, intptr_t) {}

void CExecutionHook::OnMessage4879(intptr_t, intptr_t, intptr_t) {}

void CExecutionHook::OnMessage5684(intptr_t, intptr_t, intptr_t) {}

void CExecutionHook::OnMessage5864(intptr_t, intptr_t, intptr_t) {}

int32_t CExecutionHook::AcceptMessage4963(intptr_t) { return 1; }

int32_t CExecutionHook::AcceptMessage5238(intptr_t, intptr_t, intptr_t) { return 0; }
