/*
 * Gathers the errors of driver calls into one error that the host can read back. state_ chooses
 * the path: while it is kErrorContextEmpty an incoming error becomes error_; after that it is
 * linked beneath error_ or, through RaiseError, put in front of it. ResetError makes the context
 * empty again, so the next error is stored rather than chained.
 */
#include "host/error_context.h"

#include <new>

CErrorContext* CErrorContext::Create() { return new (std::nothrow) CErrorContext(); }

int32_t CErrorContext::GetInterfaceId() { return kInterfaceId; }
int32_t CErrorContext::GetVersion() { return kInterfaceVersion; }
int32_t CErrorContext::Reserved2() { return -1; }
int32_t CErrorContext::Reserved3() { return -1; }
void CErrorContext::Unused4() {}

const char16_t* CErrorContext::GetMessageText()
{
    error_.GetFullText(kFullTextHost, text_);
    return text_.c_str();
}

int32_t CErrorContext::GetErrorCode()
{
    return error_.GetState() == kErrorStateNone ? 0 : error_.GetIdentifier();
}

int32_t CErrorContext::GetState() { return state_; }
const char16_t* CErrorContext::GetFileName() { return error_.GetInfoText(EIT_LOGICALTABLENAME); }
const char16_t* CErrorContext::GetItemName() { return error_.GetInfoText(EIT_ITEMNAME); }
CXError* CErrorContext::GetError() { return &error_; }
int32_t CErrorContext::GetLevel() { return error_.GetState(); }
void CErrorContext::Unused12() {}
void CErrorContext::Unused13() {}
void CErrorContext::Unused14() {}
void CErrorContext::Unused15() {}
void CErrorContext::Unused16() {}

void CErrorContext::DeletingDestructor(uint32_t flags)
{
    text_.clear();
    text_.shrink_to_fit();
    error_.Clear();
    if (flags & 1)
        delete this;
}

// count_ and hold_ survive a reset.
void CErrorContext::ResetError()
{
    error_.Clear();
    state_ = kErrorContextEmpty;
    text_.clear();
    // Giving memory back is only work when the text holds some beyond the string's own room.
    if (text_.capacity() > std::u16string().capacity()) text_.shrink_to_fit();
}

int32_t CErrorContext::RemoveHolder()
{
    // Kept in a local because the object, count_ included, is gone once DeletingDestructor(1)
    // returns. A count of 2 gives 1 and the context stays; 1 gives 0 and deletes it.
    int32_t left = --count_;
    if (left == 0)
        DeletingDestructor(1);
    return left;
}

void CErrorContext::Notify(IConnectionErrorSink* connection)
{
    if (connection != nullptr && hold_ == 0)
        connection->AddConnectionDebugInfo(error_);
}

// Once an error is held, stateCode and connection go unused: state_ keeps its code and no
// connection is notified.
void CErrorContext::RecordError(int32_t stateCode, const CXError& error, IConnectionErrorSink* connection)
{
    if (state_ == kErrorContextEmpty) {
        state_ = stateCode;
        error_.CopyFrom(error);
        Notify(connection);
        return;
    }
    // Chaining only reads the other error; the cast serves the shared copy-or-move signature.
    error_.AddSubError(const_cast<CXError&>(error), false, false);
}

void CErrorContext::RaiseErrorV(int32_t stateCode, uint32_t sourceFile, uint32_t site,
                                IConnectionErrorSink* connection, uint32_t identifier, const InsertArgs& args)
{
    state_ = stateCode;
    error_.SetError(&gModuleErrorDesc, identifier, args);
    if (hold_ == 0)
        error_.StampErrorOrigin(sourceFile, site);
    Notify(connection);
}

void CErrorContext::RaiseError(int32_t stateCode, uint32_t sourceFile, uint32_t site,
                               IConnectionErrorSink* connection, uint32_t identifier, const InsertArgs& args)
{
    if (state_ == kErrorContextEmpty) {
        RaiseErrorV(stateCode, sourceFile, site, connection, identifier, args);
        return;
    }
    // The held error moves aside first, because SetError below reuses error_.
    CModuleError older;
    older.MoveFrom(error_);
    state_ = stateCode;
    error_.SetError(&gModuleErrorDesc, identifier, args);
    if (hold_ == 0)
        error_.StampErrorOrigin(sourceFile, site);
    // state_ is already set, so this takes the chaining branch; that relies on stateCode not being
    // kErrorContextEmpty, which would copy the older error over the new one. Raising code 5 over
    // an error held with code 3 leaves state_ at 5.
    RecordError(stateCode, older, nullptr);
}

void CErrorContext::RaiseHostCodeError(int32_t code, const CInsertArg& first, const CInsertArg& second,
                                       uint32_t sourceFile, uint32_t site, IConnectionErrorSink* connection,
                                       const char16_t* fileName, const char16_t* itemName)
{
    // Shared by both branches below. A hold leaves out the file and item names as well as the
    // stamp.
    auto build = [&](CXError& error) {
        error.SetFromHostCode(code, first, second);
        if (hold_ == 0) {
            error.SetFileItem(fileName, itemName);
            error.StampErrorOrigin(sourceFile, site);
        }
    };
    if (state_ == kErrorContextEmpty) {
        // The caller passes no state code, so 0 is stored; as it differs from -1, later errors are
        // chained.
        state_ = 0;
        build(error_);
        Notify(connection);
        return;
    }
    CModuleError error;
    build(error);
    error_.AddSubError(error, false, false);
}

CXError& CErrorContext::CurrentError()
{
    // Sub-errors are indexed from 0: with 3 of them, index 2 is answered.
    size_t n = error_.GetSubErrorCount();
    return n == 0 ? static_cast<CXError&>(error_) : *error_.GetSubError(n - 1);
}

void CErrorContext::PrependErrorMessage(uint32_t number, const InsertArgs& args)
{
    CurrentError().PrependMessage(&gModuleErrorDesc, number, args);
}

void CErrorContext::AddErrorDebugInfo(uint32_t number, const InsertArgs& args)
{
    CurrentError().AddDebugResource(&gModuleErrorDesc, number, args);
}

void CErrorContext::PrependDebugText(const char16_t* text) { CurrentError().PrependDebugText(text); }
void CErrorContext::AddDebugText(const char16_t* text) { CurrentError().AddDebugText(text); }
void CErrorContext::SetNativeErrorNumber(int32_t number) { CurrentError().SetInfoNumber(EIT_BASECODE, number); }

// Answers 0 both for a stored 0 and for an absent number.
int32_t CErrorContext::GetNativeErrorNumber()
{
    CErrorInfoValue value;
    return CurrentError().GetInfo(EIT_BASECODE, &value) ? static_cast<int32_t>(value.number) : 0;
}

// Acts on error_ itself, not on CurrentError(), because GetFileName and GetItemName read from
// there.
void CErrorContext::SetFileItem(const char16_t* fileName, const char16_t* itemName)
{
    error_.SetFileItem(fileName, itemName);
}

void CErrorContext::MarkAsWarning()
{
    error_.SetState(kErrorStateWarning);
}

void CErrorContext::CopyErrorFrom(CErrorContext* other)
{
    if (other == nullptr || other == this)
        return;
    // An empty source makes this context empty too. text_ is not copied, since GetMessageText
    // rebuilds it from error_.
    state_ = other->GetState();
    error_.CopyFrom(*other->GetError());
}
