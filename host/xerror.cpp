/*
 * Collects everything known about one failure: user messages, debug lines, a system error, typed
 * information items and nested sub-errors, and renders them as one text. SetError and
 * SetOutOfMemory clear the object before filling it, while the Add and Prepend methods extend what
 * is there. Message texts are loaded by number through a module descriptor, and a failed load
 * leaves a debug line instead. The texts are raw arrays owned by the object and changed through
 * the Str helpers. Information items can also hold counted references, which copying, moving and
 * clearing must keep balanced.
 */
#include "host/xerror.h"

#include <algorithm>
#include <cstdarg>
#include <limits>
#include <new>

#include "base/refcount.h"
#include "base/wtext.h"
#include "host/messages.h"
#include "host/module_error.h"
#include "platform/platform.h"

namespace {

constexpr char16_t kCrLf[] = u"\r\n";
constexpr uint32_t kMessageOutOfMemory = 25193;
constexpr int32_t kSystemCodeOutOfMemory = 14;  // ERROR_OUTOFMEMORY
constexpr int32_t kInternalErrorIdentifier = 1;
constexpr uint32_t kGenericConversionIdentifier = 62;

// A new text of n characters plus terminator, or null.
char16_t* AllocText(size_t n)
{
    // Refuses lengths for which (n + 1) * sizeof(char16_t) would overflow, so an oversized request
    // gives null like any other failed allocation.
    if (n >= std::numeric_limits<size_t>::max() / sizeof(char16_t) - 1)
        return nullptr;
    return new (std::nothrow) char16_t[n + 1];
}

bool IsEmpty(const char16_t* text) { return text == nullptr || text[0] == 0; }

// Formats in two passes: the first measures, the second writes. For a length of 5 the string grows
// to 6 to give the terminator room, then is cut back to 5. A length of zero or less gives an empty
// string.
template <typename... Args>
std::u16string Formatted(const char16_t* format, Args... args)
{
    std::u16string out;
    int length = WFormat(nullptr, 0, format, args...);
    if (length <= 0)
        return out;
    out.resize(static_cast<size_t>(length) + 1);
    WFormat(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

// The descriptor is kept by pointer, so it must outlive the error. A null one gives module id 0.
CXError::CXError(const CModuleDescriptor* descriptor)
    : moduleId_(descriptor ? static_cast<int32_t>(descriptor->moduleId) : 0), descriptor_(descriptor)
{
}

// The new error belongs to the given module, not to that of `other`; the copy and move steps
// compare the two ids to decide whether a data-access item may come along.
CXError::CXError(int32_t moduleId, CXError& other, bool move) : moduleId_(moduleId), descriptor_(other.descriptor_)
{
    if (move)
        MoveFrom(other);
    else
        CopyFrom(other);
}

CXError::~CXError()
{
    Clear();
    moduleId_ = 0;
}

int32_t CXError::AddRef() { return ++count_; }

// The last release deletes the object, so a counted error must have been created with new.
int32_t CXError::Release()
{
    // The count is held in a local because the member can't be read once the object is deleted.
    int32_t left = --count_;
    if (left == 0)
        delete this;
    return left;
}

// ---- Text fields --------------------------------------------------------------------------------

bool CXError::StrDup(char16_t*& field, const char16_t* text)
{
    // A field that still owns a text is refused, since overwriting the pointer would leak it.
    // StrAssign therefore nulls the field first.
    if (field != nullptr)
        return false;
    size_t n = WLen(text);
    char16_t* copy = AllocText(n);
    if (copy == nullptr)
        return false;
    WMove(copy, text, n);
    copy[n] = 0;
    field = copy;
    return true;
}

// Here n counts characters without the terminator. A smaller n truncates: "abcdef" with n = 3
// becomes "abc". When allocation fails the old text stays.
bool CXError::StrRealloc(char16_t*& field, size_t n)
{
    char16_t* grown = AllocText(n);
    if (grown == nullptr)
        return false;
    size_t keep = std::min(WLen(field), n);
    WMove(grown, field, keep);
    grown[keep] = 0;
    delete[] field;
    field = grown;
    return true;
}

// Null frees the field. Otherwise the new copy is made before the old text is deleted, so `text`
// may point inside the field, and a failed allocation puts the old text back.
bool CXError::StrAssign(char16_t*& field, const char16_t* text)
{
    if (field == text)
        return true;
    if (text == nullptr) {
        StrFree(field);
        return true;
    }
    char16_t* old = field;
    field = nullptr;
    if (!StrDup(field, text)) {
        field = old;
        return false;
    }
    delete[] old;
    return true;
}

bool CXError::StrAppend(char16_t*& field, const char16_t* text)
{
    size_t have = WLen(field);
    size_t add = WLen(text);
    if (add == 0)
        return true;
    // Written as a subtraction so the check itself doesn't overflow while proving that both
    // lengths and the terminator fit.
    if (add > std::numeric_limits<size_t>::max() / sizeof(char16_t) - 2 - have)
        return false;
    // `text` may be part of `field`: keep it alive until it is copied.
    char16_t* grown = AllocText(have + add);
    if (grown == nullptr)
        return false;
    WMove(grown, field, have);
    WMove(grown + have, text, add);
    grown[have + add] = 0;
    delete[] field;
    field = grown;
    return true;
}

// Nulling the field makes a second free harmless and lets StrDup fill it again.
void CXError::StrFree(char16_t*& field)
{
    delete[] field;
    field = nullptr;
}

// The line break goes between texts, not after them: "A" then "B" gives "A\r\nB". An empty text
// adds nothing, not even the break.
void CXError::AppendLine(char16_t*& field, const char16_t* text)
{
    if (IsEmpty(text))
        return;
    if (!IsEmpty(field))
        StrAppend(field, kCrLf);
    StrAppend(field, text);
}

// ---- Sub-errors and copies ----------------------------------------------------------------------

void CXError::AddSubError(CXError& other, bool move, bool noMessage)
{
    // The list is created on first use. IsClear treats a null list as having no sub-errors, so it
    // is not allocated earlier.
    if (!subErrors_) {
        subErrors_.reset(new (std::nothrow) std::vector<std::unique_ptr<CXError>>());
        if (!subErrors_)
            return;
    }
    // The sub-error is built with this error's module id, so a data-access item from another
    // module is left out of it.
    std::unique_ptr<CXError> sub(new (std::nothrow) CXError(moduleId_, other, move));
    if (!sub)
        return;
    subErrors_->push_back(std::move(sub));
    // Only the first sub-error lends its message to this error's user text; later ones are just
    // stored.
    if (!noMessage && subErrors_->size() == 1)
        AppendLine(userMessage_, subErrors_->front()->GetMessage());
}

void CXError::FreeSubErrors() { subErrors_.reset(); }

// The module id and reference count are left alone because they belong to the receiving object.
// Information items and sub-errors are left to the caller, which either duplicates or takes them
// over.
void CXError::CopyScalarsAndTexts(const CXError& other)
{
    state_ = other.state_;
    identifier_ = other.identifier_;
    secondaryCode_ = other.secondaryCode_;
    StrAssign(userMessage_, other.userMessage_);
    StrAssign(debugText_, other.debugText_);
    StrAssign(objectText_, other.objectText_);
    StrAssign(moduleFileName_, other.moduleFileName_);
    StrAssign(versionText_, other.versionText_);
    StrAssign(systemMessage_, other.systemMessage_);
    StrAssign(positionText_, other.positionText_);
    StrAssign(positionQualifier_, other.positionQualifier_);
    systemCode_ = other.systemCode_;
    helpId_ = other.helpId_;
    objectCode_ = other.objectCode_;
    firstPosition_ = other.firstPosition_;
    secondPosition_ = other.secondPosition_;
    messageNumbers_ = other.messageNumbers_;
    // A source without a descriptor doesn't erase the one held here, through which later messages
    // are looked up.
    if (other.descriptor_ != nullptr)
        descriptor_ = other.descriptor_;
}

void CXError::CopyFrom(const CXError& other)
{
    // Copying onto itself would empty the item list before it was read.
    if (&other == this)
        return;
    CopyScalarsAndTexts(other);
    ClearInfo();
    for (const InfoItem& item : other.info_) {
        // A data-access object is not carried into an error of a different module.
        if (item.kind == EIT_DATAACCESS && other.moduleId_ != moduleId_)
            continue;
        CErrorInfoValue value{item.text, item.number, item.pointer};
        // Going through SetInfo duplicates the text and takes a separate reference, so both errors
        // can be cleared independently.
        SetInfo(item.kind, &value);
    }
    // The old sub-errors are destroyed here, before those of `other` are read, so `other` must not
    // be one of them.
    FreeSubErrors();
    // Each sub-error's constructor calls CopyFrom again, which copies the whole tree. The message
    // is suppressed because the user text, copied above, already contains what it should.
    for (size_t i = 0; i < other.GetSubErrorCount(); ++i)
        AddSubError(*other.GetSubError(i), false, true);
}

// Texts are duplicated, but information items and sub-errors change owner without touching their
// reference counts. Moved sub-errors keep their own module ids, whereas copied ones receive the id
// of this error.
void CXError::MoveFrom(CXError& other)
{
    if (&other == this)
        return;
    CopyScalarsAndTexts(other);
    ClearInfo();
    // This list was emptied just before, so the swap leaves `other` with nothing to release when
    // it is cleared below.
    info_.swap(other.info_);
    DropForeignDataAccess(other.moduleId_);
    subErrors_ = std::move(other.subErrors_);
    other.Clear();
}

// ---- Setting ------------------------------------------------------------------------------------

bool CXError::IsClear() const
{
    // Or-ed rather than tested one by one: on the common path every field is read and none is set.
    const int64_t numbers = (state_ ^ kErrorStateNone) | identifier_ | helpId_ | systemCode_ | secondaryCode_ |
                            objectCode_ | firstPosition_ | secondPosition_;
    // The combined value is zero only if each pointer is null, so a text that is allocated but
    // empty still counts as set and gets freed by Clear.
    const uintptr_t texts = reinterpret_cast<uintptr_t>(userMessage_) | reinterpret_cast<uintptr_t>(debugText_) |
                            reinterpret_cast<uintptr_t>(objectText_) | reinterpret_cast<uintptr_t>(positionText_) |
                            reinterpret_cast<uintptr_t>(positionQualifier_) |
                            reinterpret_cast<uintptr_t>(systemMessage_) |
                            reinterpret_cast<uintptr_t>(moduleFileName_) | reinterpret_cast<uintptr_t>(versionText_);
    return numbers == 0 && texts == 0 && messageNumbers_.empty() && info_.empty() && subErrors_ == nullptr;
}

// The module id, descriptor and reference count survive, which lets SetOutOfMemory clear first and
// still find its message.
void CXError::Clear()
{
    // Every driver call clears its error contexts first, and nearly always they are clear already.
    if (IsClear())
        return;
    StrFree(userMessage_);
    StrFree(debugText_);
    StrFree(objectText_);
    StrFree(positionText_);
    StrFree(positionQualifier_);
    StrFree(systemMessage_);
    StrFree(moduleFileName_);
    StrFree(versionText_);
    messageNumbers_.clear();
    ClearInfo();
    FreeSubErrors();
    state_ = kErrorStateNone;
    identifier_ = 0;
    helpId_ = 0;
    systemCode_ = 0;
    secondaryCode_ = 0;
    objectCode_ = 0;
    firstPosition_ = 0;
    secondPosition_ = 0;
}

// Setting the none state wipes the whole error, not just the state field.
void CXError::SetState(int32_t state)
{
    if (state == kErrorStateNone)
        Clear();
    else
        state_ = state;
}

// The descriptor changes with each non-null call, but without `replace` the file name and version
// stay those of the first module recorded. The two texts are replaced together so they describe
// the same module.
void CXError::SetModule(const CModuleDescriptor* descriptor, bool replace)
{
    if (descriptor == nullptr)
        return;
    descriptor_ = descriptor;
    if (!replace && moduleFileName_ != nullptr)
        return;
    StrAssign(moduleFileName_, descriptor->moduleFileName);
    StrAssign(versionText_, descriptor->versionText);
}

// The first row with the identifier wins. Clearing first means the row's message becomes the whole
// user text.
void CXError::SetError(const CModuleDescriptor* descriptor, uint32_t identifier, const InsertArgs& args)
{
    Clear();
    SetModule(descriptor, true);
    const CErrorDef* row = nullptr;
    if (descriptor != nullptr)
        for (uint32_t i = 0; i < descriptor->errorDefCount && row == nullptr; ++i)
            if (descriptor->errorDefs[i].identifier == identifier)
                row = &descriptor->errorDefs[i];
    // Without a row the error still counts as an error: the state is set and a debug line names
    // the identifier, while identifier_ stays 0.
    if (row == nullptr) {
        state_ = kErrorStateError;
        AddDebugTextF(u"##(CXError)-Pas de definition d'erreur dans gstErrorDef pour l'identifiant <%u>##",
                      identifier);
        return;
    }
    identifier_ = static_cast<int32_t>(row->identifier);
    PrependMessage(descriptor, row->messageNumber, args);
    SetHelpId(static_cast<int32_t>(row->helpId));
    // Comes last because a row whose severity is the none state clears everything set above.
    SetState(static_cast<int32_t>(row->severity));
}

// The code is stored even when there is no text; an empty text removes the previous one, so a
// stale message can't stand beside a new code.
void CXError::SetSystemErrorText(int32_t code, const char16_t* text)
{
    systemCode_ = code;
    if (IsEmpty(text))
        StrFree(systemMessage_);
    else
        StrAssign(systemMessage_, text);
}

void CXError::SetSystemError(int32_t code)
{
    if (code == 0) {
        SetSystemErrorText(0, nullptr);
        return;
    }
    std::u16string text = plat::ErrorText(static_cast<uint32_t>(code));
    // The text is copied into the object, so the local string may go out of scope.
    SetSystemErrorText(code, text.c_str());
}

// Fills the fields directly instead of searching the module's error rows, so it doesn't depend on
// a row for this case. State and identifiers are set even if the message can't be loaded.
void CXError::SetOutOfMemory()
{
    Clear();
    SetModule(descriptor_, true);
    PrependMessage(descriptor_, kMessageOutOfMemory);
    SetSystemError(kSystemCodeOutOfMemory);
    identifier_ = kInternalErrorIdentifier;
    helpId_ = kInternalErrorIdentifier;
    state_ = kErrorStateError;
}

// Code 0 clears the error. Negative codes and 2 to 99 leave it exactly as it was, so an earlier
// error survives them.
void CXError::SetFromHostCode(int32_t code, const CInsertArg& first, const CInsertArg& second)
{
    const CModuleDescriptor* d = descriptor_ ? descriptor_ : &gModuleErrorDesc;
    switch (code) {
    case 0: Clear(); return;
    case 1: SetError(d, 65, {first, second}); return;
    case 100: SetOutOfMemory(); return;
    case 101: SetError(d, 61, {first}); return;
    case 104: SetError(d, 66, {first, second}); return;
    case 105: SetError(d, 60, {first}); return;
    case 106: SetError(d, 64, {first, second}); return;
    case 107: SetError(d, 63, {first}); return;
    default:
        // Codes from 100 up without a case of their own, such as 102 or 108, share the generic
        // conversion error.
        if (code >= 100)
            SetError(d, kGenericConversionIdentifier, {first, second});
        return;
    }
}

// Loads the template, then fills in the arguments. Each failure adds a debug line and answers
// false, and callers then leave the user text unchanged.
bool CXError::LoadMessage(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args,
                          std::u16string& text)
{
    std::u16string templ;
    if (!bLoadModuleMessage(descriptor, number, templ)) {
        AddDebugTextF(u"##(CXError)-Ressource <%u> non charg\u00e9e##", number);
        return false;
    }
    // A resource that loads but is empty counts as a failure, with a debug line of its own that
    // includes the last system error.
    if (templ.empty()) {
        AddDebugTextF(u"##(CXError)-Ressource <%u> vide. LastError = <%u>##", number, plat::GetLastError());
        return false;
    }
    if (nFormatMessageText(templ.c_str(), text, args) == 0) {
        AddDebugTextF(u"##(CXError)-Ressource <%u> non charg\u00e9e##", number);
        return false;
    }
    return true;
}

void CXError::AddMessage(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args)
{
    SetModule(descriptor, false);
    // Recorded before the load, so the number can still be found when its text could not be
    // loaded.
    messageNumbers_.push_back(static_cast<int32_t>(number));
    std::u16string text;
    if (LoadMessage(descriptor, number, args, text))
        AppendLine(userMessage_, text.c_str());
}

// Puts both the number and the text in front, keeping the two in the same order: with "B" present,
// prepending "A" gives "A\r\nB".
void CXError::PrependMessage(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args)
{
    SetModule(descriptor, false);
    messageNumbers_.insert(messageNumbers_.begin(), static_cast<int32_t>(number));
    std::u16string text;
    if (!LoadMessage(descriptor, number, args, text))
        return;
    if (!IsEmpty(userMessage_)) {
        text += kCrLf;
        text += userMessage_;
    }
    StrAssign(userMessage_, text.c_str());
}

void CXError::AddDebugResource(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args)
{
    // This number stands for no message, so neither the module nor the debug text changes.
    if (number == 0xFFFFFFFFu)
        return;
    SetModule(descriptor, false);
    std::u16string text;
    if (LoadMessage(descriptor, number, args, text))
        AddDebugText(text.c_str());
}

void CXError::AddUserText(const char16_t* text) { AppendLine(userMessage_, text); }

void CXError::AddDebugText(const char16_t* text) { AppendLine(debugText_, text); }

void CXError::AddDebugTextF(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // Measuring uses up the first argument list, so the writing pass needs a copy taken
    // beforehand.
    va_copy(again, args);
    int length = WFormatV(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::u16string text(static_cast<size_t>(length) + 1, u'\0');
        WFormatV(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
        AddDebugText(text.c_str());
    }
    // Stands outside the branch because the copy must be ended even when nothing was formatted.
    va_end(again);
}

void CXError::PrependDebugText(const char16_t* text)
{
    // Returning early avoids a leading line break in front of the existing debug text.
    if (IsEmpty(text))
        return;
    std::u16string joined(text);
    if (!IsEmpty(debugText_)) {
        joined += kCrLf;
        joined += debugText_;
    }
    StrAssign(debugText_, joined.c_str());
}

void CXError::StampErrorOrigin(uint32_t sourceFile, uint32_t site)
{
    // With a tag of T, source file 12 and site 3, the first line reads "IET=12.3". It is appended
    // after any debug text already present.
    AddDebugTextF(u"IE%s=%u.%u\r\nModule=<%s>\r\nVersion=<%s>", kModuleTag, sourceFile, site, kModuleTag,
                  kModuleVersion);
}

// ---- Information items --------------------------------------------------------------------------

bool CXError::IsTextKind(int32_t kind)
{
    // Kinds not listed count as text, including numbers that are no kind at all, so SetInfo checks
    // IsStoredKind first.
    switch (kind) {
    case EIT_RECNUM: case EIT_BASECODE: case EIT_NATIVECODE: case EIT_ADOCODE: case EIT_DATAACCESS:
    case EIT_POINTER: case EIT_XINFO: case EIT_HLOCKTIME: case EIT_HCNXID: case EIT_EXCEPTIONDOTNET:
        return false;
    default:
        return true;
    }
}

bool CXError::IsStoredKind(int32_t kind)
{
    // 34 and 35 lie inside the range but are not kinds; the name table in InfoToText has null at
    // both places.
    return kind >= EIT_SRCFILE && kind <= EIT_POSITION_ERREUR && kind != 34 && kind != 35;
}

// Only these two kinds are reference counted. An EIT_POINTER value is borrowed, and its owner must
// keep it valid.
void CXError::TakeObjectReference(int32_t kind, const void* pointer)
{
    if (pointer == nullptr)
        return;
    if (kind == EIT_DATAACCESS)
        static_cast<IXRefCounted*>(const_cast<void*>(pointer))->AddRef();
    else if (kind == EIT_EXCEPTIONDOTNET)
        static_cast<IXForeignObject*>(const_cast<void*>(pointer))->AddRef();
}

// Frees the text and gives back the reference but keeps the kind, so SetInfo can refill the same
// slot.
void CXError::ReleaseItem(InfoItem& item)
{
    StrFree(item.text);
    void* object = const_cast<void*>(item.pointer);
    if (object != nullptr && item.kind == EIT_DATAACCESS)
        static_cast<IXRefCounted*>(object)->Release();
    else if (object != nullptr && item.kind == EIT_EXCEPTIONDOTNET)
        static_cast<IXForeignObject*>(object)->Release();
    item.pointer = nullptr;
}

// Used after a move between modules, to apply the rule that CopyFrom applies while copying. One
// lookup is enough because SetInfo keeps a single item per kind.
void CXError::DropForeignDataAccess(int32_t otherModuleId)
{
    if (otherModuleId == moduleId_)
        return;
    const int index = FindInfo(EIT_DATAACCESS);
    if (index < 0)
        return;
    ReleaseItem(info_[static_cast<size_t>(index)]);
    info_.erase(info_.begin() + index);
}

void CXError::ClearInfo()
{
    for (InfoItem& item : info_)
        ReleaseItem(item);
    info_.clear();
}

int CXError::FindInfo(int32_t kind) const
{
    for (size_t i = 0; i < info_.size(); ++i)
        if (info_[i].kind == kind)
            return static_cast<int>(i);
    return -1;
}

// Setting a kind again replaces its value in place, so the list keeps the order in which kinds
// were first set. Numbers keep 64 bits only for EIT_RECNUM and EIT_HLOCKTIME; other numeric kinds
// are narrowed to 32.
void CXError::SetInfo(int32_t kind, const CErrorInfoValue* value)
{
    if (value == nullptr || !IsStoredKind(kind))
        return;
    int index = FindInfo(kind);
    if (index < 0) {
        info_.push_back(InfoItem{kind, nullptr, 0, nullptr});
        index = static_cast<int>(info_.size()) - 1;
    }
    // Bound only after the possible push_back, which may move the items and would leave an earlier
    // reference dangling.
    InfoItem& item = info_[static_cast<size_t>(index)];
    if (IsTextKind(kind))
        StrAssign(item.text, value->text ? value->text : u"");
    else if (kind == EIT_POINTER)
        item.pointer = value->pointer;
    else if (kind == EIT_DATAACCESS || kind == EIT_EXCEPTIONDOTNET) {
        // Replacing a kind-21 object by itself keeps the one reference already held.
        if (kind == EIT_DATAACCESS && item.pointer == value->pointer)
            return;
        // Taken before the old one is given back, so an object replacing itself is never destroyed.
        TakeObjectReference(kind, value->pointer);
        // Also nulls the pointer, so the new one has to be stored after this call.
        ReleaseItem(item);
        item.pointer = value->pointer;
    }
    else if (kind == EIT_RECNUM || kind == EIT_HLOCKTIME)
        item.number = value->number;
    else
        item.number = static_cast<int32_t>(value->number);
}

void CXError::SetInfoText(int32_t kind, const char16_t* text)
{
    // Null leaves an existing item as it is, unlike SetInfo, which stores an empty text for it.
    if (text == nullptr)
        return;
    CErrorInfoValue value;
    value.text = text;
    SetInfo(kind, &value);
}

void CXError::SetInfoNumber(int32_t kind, int64_t number)
{
    CErrorInfoValue value;
    value.number = number;
    SetInfo(kind, &value);
}

void CXError::SetFileItem(const char16_t* fileName, const char16_t* itemName)
{
    // An item name given without a file name is ignored.
    if (IsEmpty(fileName))
        return;
    SetInfoText(EIT_LOGICALTABLENAME, fileName);
    if (!IsEmpty(itemName))
        SetInfoText(EIT_ITEMNAME, itemName);
}

// Passing a null value just tests for presence. The text and pointer handed out are borrowed: no
// reference is taken, and they last only until the item is replaced or cleared.
bool CXError::GetInfo(int32_t kind, CErrorInfoValue* value) const
{
    int index = FindInfo(kind);
    if (index < 0)
        return false;
    if (value != nullptr) {
        const InfoItem& item = info_[static_cast<size_t>(index)];
        *value = CErrorInfoValue{item.text, item.number, item.pointer};
    }
    return true;
}

// Null means either that the kind is absent or that its item holds a number or pointer.
const char16_t* CXError::GetInfoText(int32_t kind) const
{
    int index = FindInfo(kind);
    return index < 0 ? nullptr : info_[static_cast<size_t>(index)].text;
}

// Callers can list the items by raising the index from 0 until the answer is false.
bool CXError::GetInfoAt(size_t index, int32_t* kind, CErrorInfoValue* value) const
{
    if (index >= info_.size())
        return false;
    const InfoItem& item = info_[index];
    if (kind != nullptr)
        *kind = item.kind;
    if (value != nullptr)
        *value = CErrorInfoValue{item.text, item.number, item.pointer};
    return true;
}

CXError* CXError::GetSubError(size_t index) const
{
    if (!subErrors_ || index >= subErrors_->size())
        return nullptr;
    // The sub-error remains owned by this object, so the caller must not delete it or use it after
    // a clear.
    return (*subErrors_)[index].get();
}

std::u16string CXError::InfoToText(int32_t kind, const CErrorInfoValue& value)
{
    // Indexed by kind, so each name must sit at the position equal to its constant. Slot 29 is
    // null, which means an item of that kind can be stored but gives no text.
    static constexpr const char16_t* kNames[] = {
        nullptr, u"EIT_SRCFILE", u"EIT_DSTFILE", u"EIT_USERNAME", u"EIT_HELPFILE", u"EIT_PATHTVD",
        u"EIT_LOGICALTABLENAME", u"EIT_ITEMNAME", u"EIT_PATHFIC", u"EIT_PATHNDX", u"EIT_PATHMMO",
        u"EIT_LINKNAME", u"EIT_RECNUM", u"EIT_ODBCCODE", u"EIT_ODBCDESCRIPTION", u"EIT_BASECODE",
        u"EIT_NATIVECODE", u"EIT_ADOCODE", u"EIT_BASEMESSAGE", u"EIT_NATIVEMESSAGE", u"EIT_ADOMESSAGE",
        u"EIT_DATAACCESS", u"EIT_INFOCLIENT", u"EIT_INFOSERVEUR", u"EIT_PILEQS", u"EIT_DATEHEURE",
        u"EIT_LOCKINFO", u"EIT_CORRIGE_ETAT", u"EIT_INFOCS", nullptr, u"EIT_XINFO", u"EIT_COMPOSANT",
        u"EIT_SERVEURCS", u"EIT_PILEC", nullptr, nullptr, u"EIT_HLOCKTIME", u"EIT_HCNXID",
        u"EIT_EXCEPTIONDOTNET", u"EIT_POSITION_ERREUR"};
    if (kind < 1 || kind > EIT_POSITION_ERREUR || kNames[kind] == nullptr)
        return {};
    const char16_t* name = kNames[kind];
    // Number and pointer kinds are handled here and print even when zero: EIT_RECNUM with 42 gives
    // "EIT_RECNUM : <42>". EIT_POSITION_ERREUR prints with an empty text too, whereas the
    // remaining text kinds are dropped when empty.
    switch (kind) {
    case EIT_RECNUM:
    case EIT_HLOCKTIME:
        return Formatted(u"%s : <%I64d>", name, static_cast<long long>(value.number));
    case EIT_BASECODE: case EIT_NATIVECODE: case EIT_ADOCODE: case EIT_XINFO: case EIT_HCNXID:
        return Formatted(u"%s : <%d>", name, static_cast<int32_t>(value.number));
    case EIT_DATAACCESS:
        return Formatted(u"%s : <%p>", name, value.pointer);
    case EIT_EXCEPTIONDOTNET:
        return name;
    case EIT_POSITION_ERREUR:
        return Formatted(u"%s : <%s>", name, value.text ? value.text : u"");
    default:
        break;
    }
    if (IsEmpty(value.text))
        return {};
    switch (kind) {
    // These texts start on a line of their own, below the name.
    case EIT_PILEQS: case EIT_COMPOSANT: case EIT_PILEC:
        return Formatted(u"%s :\r\n%s", name, value.text);
    case EIT_DATEHEURE: case EIT_LOCKINFO: case EIT_CORRIGE_ETAT:
        return Formatted(u"%s : %s", name, value.text);
    default:
        return Formatted(u"%s : <%s>", name, value.text);
    }
}

// ---- Full text ----------------------------------------------------------------------------------

void CXError::GetFullText(uint32_t flags, std::u16string& out) const
{
    out.clear();
    AppendFullText(flags, out);
}

// Appends instead of replacing, so that sub-errors can write into the same string by recursion.
void CXError::AppendFullText(uint32_t flags, std::u16string& out) const
{
    const bool skipEmpty = (flags & kFullTextSkipEmpty) != 0;
    const CModuleDescriptor* d = descriptor_ ? descriptor_ : &gModuleErrorDesc;
    auto message = [&](uint32_t number, const InsertArgs& args = {}) {
        std::u16string text;
        bLoadModuleMessageFormatted(d, number, text, args);
        out += text;
    };
    auto line = [&](uint32_t number, const InsertArgs& args = {}) {
        message(number, args);
        out += kCrLf;
    };
    // An empty field is still printed when its flag is set, unless the skip flag is also given: a
    // help id of 0 gives a line without kFullTextSkipEmpty and none with it.
    auto wanted = [&](uint32_t flag, bool present) { return (flags & flag) != 0 && (present || !skipEmpty); };
    bool printed = false;
    size_t mark = out.size();
    // Each later group is set apart by one empty line, once something stands before it.
    auto beginGroup = [&]() {
        mark = out.size();
        if (printed)
            out += kCrLf;
    };
    auto endGroup = [&]() {
        // The separator counts for 2 characters. With the mark at 100 and a separator written, a
        // size of 102 means the group added nothing, and the text is cut back to 100 so no stray
        // blank line remains.
        if (out.size() > mark + (printed ? 2 : 0))
            printed = true;
        else
            out.resize(mark);
    };

    bool positionPrinted = false;
    if (wanted(kFullTextPosition, !IsEmpty(objectText_) || !IsEmpty(positionText_))) {
        line(28844);
        if (!IsEmpty(positionText_)) {
            std::u16string suffix;
            if (!IsEmpty(positionQualifier_))
                suffix = u" (" + std::u16string(positionQualifier_) + u")";
            // A first position of 0xFFFF selects the message that takes only the second position.
            if (firstPosition_ == 0xFFFF)
                line(25770, {positionText_, suffix.c_str(), static_cast<uint32_t>(secondPosition_)});
            else
                line(28845, {positionText_, suffix.c_str(), static_cast<uint32_t>(firstPosition_),
                             static_cast<uint32_t>(secondPosition_)});
        }
        if (!IsEmpty(objectText_))
            line(28846, {objectText_, static_cast<uint32_t>(objectCode_)});
        positionPrinted = true;
    }
    if (wanted(kFullTextUserMessage, !IsEmpty(userMessage_))) {
        if (positionPrinted)
            out += kCrLf;
        if ((flags & kFullTextNoUserHeader) == 0)
            line(28857);
        out += Text(userMessage_);
        out += kCrLf;
    }
    // In a recursive call `out` already holds the parent's text, so the first group of a sub-error
    // gets a separator as well.
    printed = !out.empty();

    beginGroup();
    // Identifier and state depend on their flags alone; the skip flag doesn't suppress them.
    if (flags & kFullTextIdentifier)
        line(28851, {identifier_});
    if (flags & kFullTextState) {
        switch (state_) {
        case 1: line(28847); break;
        case 2: line(28848); break;
        case 3: case 0x40000004: case 0x40000008: line(28849); break;
        case 0x10001: case 0x10002: case 0x10003: case 0x10004: case 0x10005: case 0x10006: case 0x20001:
            line(25311);
            break;
        // A state without a message of its own is shown by its number.
        default: line(28850, {state_}); break;
        }
    }
    if (wanted(kFullTextSecondary, secondaryCode_ != 0))
        line(28852, {secondaryCode_});
    endGroup();

    beginGroup();
    if (wanted(kFullTextSystemCode, systemCode_ != 0))
        line(28853, {systemCode_});
    if (wanted(kFullTextSystemMessage, !IsEmpty(systemMessage_))) {
        line(28855);
        out += Text(systemMessage_);
    }
    endGroup();

    beginGroup();
    if (wanted(kFullTextModule, !IsEmpty(moduleFileName_)))
        line(28842, {Text(moduleFileName_), Text(versionText_)});
    if (wanted(kFullTextHelpId, helpId_ != 0))
        line(28863, {helpId_});
    if (wanted(kFullTextDebug, !IsEmpty(debugText_))) {
        line(28859);
        out += Text(debugText_);
        out += kCrLf;
    }
    if (wanted(kFullTextInfo, !info_.empty())) {
        // Written without a line break because each item brings its own in front, so items that
        // give no text leave no empty line.
        message(28861);
        for (const InfoItem& item : info_) {
            std::u16string text = InfoToText(item.kind, CErrorInfoValue{item.text, item.number, item.pointer});
            if (!text.empty()) {
                out += kCrLf;
                out += text;
            }
        }
    }
    endGroup();

    if (wanted(kFullTextSubErrors, GetSubErrorCount() != 0)) {
        beginGroup();
        for (size_t i = 0; i < GetSubErrorCount(); ++i) {
            out += u"\r\n----- ";
            // Sub-errors are numbered from 1 in the output although the index starts at 0.
            message(28865, {static_cast<uint32_t>(i + 1)});
            out += u" -----\r\n\r\n";
            // The same flags apply at each depth, but a sub-error with its own descriptor takes
            // its message texts from that module.
            GetSubError(i)->AppendFullText(flags, out);
            out += kCrLf;
        }
        endGroup();
    }
}
