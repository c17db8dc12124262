// The error sink the host hands to the driver with each call and reads the failure back from.
//
// A context holds one current error (with its chain of sub-errors) and the state code given with the
// first error. The first error recorded into an empty context becomes its error; later ones are
// chained beneath it, except RaiseError, which puts the new error in front. The host calls the
// context by the position of its operations (below, in slot order); the driver uses the named
// operations after them.
//
// Lifetime: the count starts at 0; holders raise it with AddHolder and lower it with RemoveHolder,
// and the holder that lowers it to 0 deletes the context through its destructor slot. Not
// thread-safe: the driver's process-wide lock serialises its users.
#pragma once

#include <cstdint>
#include <string>

#include "base/insert_format.h"
#include "host/module_error.h"

// What a connection offers to be told of the error it caused: it adds its own description (never its
// password) to the error.
class IConnectionErrorSink {
public:
    virtual void AddConnectionDebugInfo(CXError& error) = 0;

protected:
    ~IConnectionErrorSink() = default;
};

// The error context's state code when it holds no error.
constexpr int32_t kErrorContextEmpty = -1;

class CErrorContext final {
public:
    static constexpr int32_t kInterfaceId = 1;
    static constexpr int32_t kInterfaceVersion = 1;

    // A new, empty context with count 0; null when memory is short.
    static CErrorContext* Create();

    // ---- Host-facing operations, in slot order -------------------------------------------------
    virtual int32_t GetInterfaceId();              // 0
    virtual int32_t GetVersion();                  // 1
    virtual int32_t Reserved2();                   // 2: -1
    virtual int32_t Reserved3();                   // 3: -1
    virtual void Unused4();                        // 4
    // The full text of the current error, "" when there is none; valid until the next call,
    // ResetError or the context's end.
    virtual const char16_t* GetMessageText();      // 5
    // 0 when the error's state is 1 (no error), else its identifier.
    virtual int32_t GetErrorCode();                // 6
    virtual int32_t GetState();                    // 7
    // EIT_LOGICALTABLENAME / EIT_ITEMNAME of the error, null when absent.
    virtual const char16_t* GetFileName();         // 8
    virtual const char16_t* GetItemName();         // 9
    virtual CXError* GetError();                   // 10
    // The error's own state: 1 no error, 2 warning, 3 error.
    virtual int32_t GetLevel();                    // 11
    virtual void Unused12();                       // 12
    virtual void Unused13();                       // 13
    virtual void Unused14();                       // 14
    virtual void Unused15();                       // 15
    virtual void Unused16();                       // 16
    // Frees the text and the error; bit 0 of `flags` also frees the context.
    virtual void DeletingDestructor(uint32_t flags);  // 17
    virtual void ResetError();                     // 18

    // ---- Driver-side operations ----------------------------------------------------------------
    void AddHolder() { ++count_; }
    // Deletes the context when the count reaches 0; answers what is left.
    int32_t RemoveHolder();
    // When not 0, raised errors get no origin stamp and no connection is notified.
    void SetHold(int32_t hold) { hold_ = hold; }
    int32_t GetHold() const { return hold_; }

    // Stores a copy of `error` when empty (notifying `connection` unless held), else chains it as a
    // sub-error whose user message joins the current one.
    void RecordError(int32_t stateCode, const CXError& error, IConnectionErrorSink* connection);
    // Sets a new error of `identifier`, stamped unless held. When an error was held it is chained
    // beneath the new one (its message appended) and no connection is notified. No EIT_NATIVECODE
    // and no file or item names are set.
    void RaiseError(int32_t stateCode, uint32_t sourceFile, uint32_t site, IConnectionErrorSink* connection,
                    uint32_t identifier, const InsertArgs& args = {});
    // The error that a host runtime result code maps to, with the file and item names; chained
    // beneath a held error, which then stays in front.
    void RaiseHostCodeError(int32_t code, const CInsertArg& first, const CInsertArg& second, uint32_t sourceFile,
                            uint32_t site, IConnectionErrorSink* connection, const char16_t* fileName,
                            const char16_t* itemName);

    // The newest sub-error, or the error itself when it has none; the next operations act on it.
    CXError& CurrentError();
    void PrependErrorMessage(uint32_t number, const InsertArgs& args = {});
    void AddErrorDebugInfo(uint32_t number, const InsertArgs& args = {});
    void PrependDebugText(const char16_t* text);
    void AddDebugText(const char16_t* text);
    void SetNativeErrorNumber(int32_t number);
    int32_t GetNativeErrorNumber();

    void SetFileItem(const char16_t* fileName, const char16_t* itemName);
    void MarkAsWarning();
    // State and error of `other`, read through its host-facing operations.
    void CopyErrorFrom(CErrorContext* other);

private:
    CErrorContext() = default;
    ~CErrorContext() = default;
    CErrorContext(const CErrorContext&) = delete;
    CErrorContext& operator=(const CErrorContext&) = delete;

    void RaiseErrorV(int32_t stateCode, uint32_t sourceFile, uint32_t site, IConnectionErrorSink* connection,
                     uint32_t identifier, const InsertArgs& args);
    void Notify(IConnectionErrorSink* connection);

    int32_t count_ = 0;
    int32_t state_ = kErrorContextEmpty;
    CModuleError error_;
    std::u16string text_;
    int32_t hold_ = 0;
};
