// The stand-in's exported names: C linkage at the definition, visible, undecorated.
#pragma once

#define FAKEHOST_EXPORT extern "C" __attribute__((visibility("default")))
