// The host's description of a file (table), as the root object reads it.
//
// This is the host's table-description interface; the driver calls it by slot position. The root only
// needs the table name (slot 21) to build a table-context key and the name of the file (slot 7) for
// error information; the other slots are placeholders that the table components name as they use
// them. The host owns the object: the driver borrows it for the call that received it.
#pragma once

#include <cstdint>

class IHostFileDesc {
public:
    virtual int32_t Header0() = 0;                 // 0
    virtual int32_t Header1() = 0;                 // 1
    virtual int32_t GetLevel() = 0;                // 2: interface level
    virtual int32_t Header3() = 0;                 // 3
    virtual void Header4() = 0;                    // 4
    virtual int32_t AddRef() = 0;                  // 5
    virtual int32_t Release() = 0;                 // 6
    virtual const char16_t* GetName() = 0;         // 7: the file's name, for error information
    virtual void Unused8() = 0;                    // 8
    virtual void Unused9() = 0;                    // 9
    virtual void Unused10() = 0;                   // 10
    virtual void Unused11() = 0;                   // 11
    virtual void Unused12() = 0;                   // 12
    virtual void Unused13() = 0;                   // 13
    virtual void Unused14() = 0;                   // 14
    virtual void Unused15() = 0;                   // 15
    virtual void Unused16() = 0;                   // 16
    virtual void Unused17() = 0;                   // 17
    virtual void Unused18() = 0;                   // 18
    virtual void Unused19() = 0;                   // 19
    virtual void Unused20() = 0;                   // 20
    virtual const char16_t* GetTableName() = 0;    // 21: the table on the server

protected:
    ~IHostFileDesc() = default;
};
