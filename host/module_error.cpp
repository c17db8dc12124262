/*
 * Maps the driver's error identifiers to message numbers, help ids and severities, and passes
 * errors to the context that records them. The two RaiseModuleError overloads form one path: the
 * one taking an identifier builds an error from the descriptor and the arguments, then calls the
 * one taking an error, which adds the names, native code and origin stamp before recording.
 * Identifier 7, for example, has the row with message 28432, help id 7 and severity 3.
 */
#include "host/module_error.h"

#include "host/error_context.h"
#include "host/module_names.h"

// Searched from the top, first match wins; identifiers 3 and 36 have no row, and the repeated row of
// 29 is kept so that the table keeps its published length and order.
const CErrorDef gstErrorDef[kErrorDefCount] = {
    {1, 25624, 1, 3},       {2, 25016, 2, 3},       {4, 25625, 4, 3},       {5, 25017, 5, 3},
    {6, 25626, 6, 3},       {12, 28546, 12, 3},     {34, 28885, 34, 3},     {42, 25524, 42, 3},
    {43, 28575, 43, 3},     {44, 25574, 44, 3},     {45, 25602, 45, 3},     {7, 28432, 7, 3},
    {8, 28437, 8, 3},       {9, 28536, 9, 3},       {10, 28537, 10, 3},     {11, 28538, 11, 3},
    {13, 28540, 13, 3},     {14, 28542, 14, 3},     {15, 28541, 15, 3},     {16, 28543, 16, 3},
    {17, 28544, 28544, 3},  {18, 28563, 28563, 3},  {19, 28417, 28417, 3},  {20, 28565, 28565, 3},
    {21, 28576, 21, 2},     {73, 25860, 73, 2},     {22, 28585, 22, 3},     {80, 25878, 80, 3},
    {67, 25861, 67, 3},     {68, 25862, 68, 3},     {69, 25863, 69, 3},     {70, 25864, 70, 3},
    {71, 25865, 71, 3},     {72, 25866, 72, 3},     {23, 28586, 23, 3},     {24, 28587, 24, 3},
    {25, 28588, 25, 3},     {26, 28589, 26, 3},     {27, 28590, 27, 3},     {28, 28591, 28, 3},
    {29, 28624, 29, 3},     {30, 28636, 30, 3},     {31, 28839, 31, 3},     {29, 28624, 29, 3},
    {32, 28876, 32, 3},     {33, 28884, 33, 3},     {35, 28910, 35, 3},     {37, 28994, 37, 3},
    {38, 25003, 38, 3},     {39, 25004, 39, 3},     {40, 25008, 40, 3},     {41, 25199, 41, 3},
    {46, 25607, 46, 3},     {47, 25609, 47, 3},     {48, 25613, 48, 3},     {49, 25615, 49, 3},
    {52, 25616, 52, 3},     {74, 25868, 74, 3},     {53, 25621, 53, 3},     {54, 25628, 54, 3},
    {55, 25667, 55, 3},     {56, 25681, 56, 3},     {81, 28566, 81, 3},     {58, 25854, 58, 3},
    {59, 25867, 59, 3},     {78, 25575, 78, 3},     {79, 25877, 79, 3},     {50, 28583, 50, 3},
    {51, 28584, 51, 3},     {57, 25833, 57, 3},     {77, 25873, 77, 3},     {82, 25880, 82, 3},
    {83, 25881, 83, 3},     {60, 25293, 60, 3},     {61, 25294, 61, 3},     {62, 25295, 62, 3},
    {63, 25296, 63, 3},     {64, 25297, 64, 3},     {65, 25298, 65, 3},     {66, 25292, 66, 3},
    {75, 25871, 75, 3},     {76, 25872, 76, 3},     {760101, 3221, 760101, 3}, {760102, 3355, 760102, 3},
};

// The values follow the field order of CModuleDescriptor. All of them are constants, so the
// descriptor is filled before any constructor of a static object runs and can be used from there.
const CModuleDescriptor gModuleErrorDesc = {
    gstErrorDef, kErrorDefCount, kDriverModuleId, kDriverModuleFileName, kModuleVersion, LookupResourceMessage,
};

void RaiseModuleError(CErrorContext* context, int32_t stateCode, IConnectionErrorSink* connection,
                      CModuleError& error, uint32_t sourceFile, uint32_t site, const char16_t* fileName,
                      const char16_t* itemName)
{
    error.SetFileItem(fileName, itemName);
    // Reads the identifier back from the error, so SetError must have run before this call. The
    // native code is thus the driver's identifier, such as 8, and not its message number, 28437.
    error.SetInfoNumber(EIT_NATIVECODE, error.GetIdentifier());
    // A held context is a private one whose errors must not carry a place of their own.
    if (context == nullptr || context->GetHold() == 0)
        error.StampErrorOrigin(sourceFile, site);
    // Recording comes last, when the error is complete; anything added to it belongs above this
    // line. With a null context the caller's error is still completed and stamped, just not
    // recorded.
    if (context != nullptr)
        context->RecordError(stateCode, error, connection);
}

void RaiseModuleError(CErrorContext* context, int32_t stateCode, IConnectionErrorSink* connection,
                      uint32_t identifier, const InsertArgs& args, uint32_t sourceFile, uint32_t site,
                      const char16_t* fileName, const char16_t* itemName)
{
    // Nothing is built for a context that is not there: the error would be dropped anyway.
    if (context == nullptr)
        return;
    CModuleError error;
    // Must precede the call below, which takes the native code from the identifier set here. The
    // error is a local object and ends with this function.
    error.SetError(&gModuleErrorDesc, identifier, args);
    RaiseModuleError(context, stateCode, connection, error, sourceFile, site, fileName, itemName);
}
