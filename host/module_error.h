// This driver's module descriptor, its table of error definitions, CModuleError and the one raising
// procedure that every error site outside the file stream uses.
#pragma once

#include <cstdint>

#include "base/insert_format.h"
#include "host/messages.h"
#include "host/source_files.h"
#include "host/xerror.h"

class CErrorContext;
class IConnectionErrorSink;

// One row of the error-definition table: the driver's identifier, its message, help id and severity.
struct CErrorDef {
    uint32_t identifier;
    uint32_t messageNumber;
    uint32_t helpId;
    uint32_t severity;
};

// Read-only description of a module whose errors the driver makes.
struct CModuleDescriptor {
    const CErrorDef* errorDefs;
    uint32_t errorDefCount;
    uint32_t moduleId;
    const char16_t* moduleFileName;
    const char16_t* versionText;
    const CMessageRecord* (*pfnLookup)(uint32_t number);
};

constexpr uint32_t kDriverModuleId = 76;
constexpr uint32_t kErrorDefCount = 84;
inline constexpr char16_t kModuleTag[] = u"RIRIDED";
inline constexpr char16_t kModuleVersion[] = u"20.0.10.0";

extern const CErrorDef gstErrorDef[kErrorDefCount];
extern const CModuleDescriptor gModuleErrorDesc;

// An error of this driver's module.
class CModuleError : public CXError {
public:
    CModuleError() : CXError(&gModuleErrorDesc) {}
};

// Finishes an error that the site has set (SetError) and completed: file and item names, the
// identifier as EIT_NATIVECODE, the origin stamp; then records it in `context` with the state code.
// A null context drops the error.
void RaiseModuleError(CErrorContext* context, int32_t stateCode, IConnectionErrorSink* connection,
                      CModuleError& error, uint32_t sourceFile, uint32_t site,
                      const char16_t* fileName = nullptr, const char16_t* itemName = nullptr);
// The same for a site that adds nothing beyond the identifier's message and its arguments.
void RaiseModuleError(CErrorContext* context, int32_t stateCode, IConnectionErrorSink* connection,
                      uint32_t identifier, const InsertArgs& args, uint32_t sourceFile, uint32_t site,
                      const char16_t* fileName = nullptr, const char16_t* itemName = nullptr);
