/*
 * Gives storage to the state shared between the exports that fill it and the driver code that
 * reads it. Pointers start null and numbers 0, so a reader that runs before binding finds a
 * service absent rather than an undefined value.
 */
#include "host/host_services.h"

// Order matters: kHostCalcComparaison (6) and kHostCalcEgalite (7) index this list from 0, so a
// name inserted before "nComparaisonEx" would shift both.
const char* const kHostCalcNames[kHostCalcCount] = {
    "bCanCompareEx",        "wAjouteEx",           "wSoustraitEx",
    "wMultiplieEx",         "wDiviseEx",           "wModuloEx",
    "nComparaisonEx",       "nEgaliteEx",          "nSuperieurEx",
    "nInferieurEx",         "nPresqueEgalEx",      "nSoupleEgalEx",
    "nCommenceParEx",       "nCommenceParSoupleEx", "nCommenceParTresSoupleEx",
    "nContientEx",          "nContientSoupleEx",   "nContientTresSoupleEx",
    "nTermineParEx",        "nTermineParSoupleEx", "nTermineParTresSoupleEx",
    "nETLogiqueEx",         "nOULogiqueEx",        "nNONLogiqueEx",
    "nNegationEx",          "nAdditionEx",         "nSoustractionEx",
    "nMultiplicationEx",    "nDivisionEx",         "nModuloEx",
};

HostConversionFunction gpfnConversionDepassementExt = nullptr;
HostFinishConversionFunction gpfnFinConversion = nullptr;
IHostObjectManager* gpHostObjectManager = nullptr;

HostCalcFunction gHostCalcTable[kHostCalcCount] = {};
HostComparisonFunction gpfnComparaisonEx = nullptr;
HostComparisonFunction gpfnEgaliteEx = nullptr;

plat::ModuleHandle ghHostConvModule = nullptr;
int32_t gnHostConvVersionA = 0;
int32_t gnHostConvVersionB = 0;
plat::ModuleHandle ghHostCalcModule = nullptr;
int32_t gnHostCalcVersionA = 0;
int32_t gnHostCalcVersionB = 0;

IHostStringAllocator* gpHostStringAllocator = nullptr;
IHostService9* gpHostService9 = nullptr;
// Indexed directly by service number, so 16 slots cover numbers 0 to 15.
intptr_t gHostStoredServices[kHostServiceSlots] = {};

CExecutionHook* gpExecutionHook = nullptr;
uint32_t gnAttachCount = 0;
HostMessageProvider gpfnMessageProvider = nullptr;
int32_t gbComponentStarted = 0;
plat::ModuleHandle ghComponentModule = nullptr;
