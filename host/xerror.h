// The error object: everything known about one failure, as the host reads it back.
//
// A CXError holds a state (1 no error, 2 warning, 3 error), the driver's error identifier, a user
// message joined from numbered message texts, a debug text, a system error code and text, typed
// information items (at most one per kind), the module that made it and any number of sub-errors.
// Every text field is owned by the error and is changed only through its Str* operations, so a text
// is never freed by a different allocator than the one that made it.
//
// An error is used by one thread at a time; only the reference count is atomic. Errors are usually
// made on the stack by a raising site, copied into an error context and dropped at the end of the
// site. No text operation fails visibly: an allocation failure leaves the field as it was.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/insert_format.h"

struct CModuleDescriptor;

// An object of another runtime carried by an EIT_EXCEPTIONDOTNET item. Only the order of the
// operations is relied on: operation 1 takes a reference, operation 2 gives one back.
class IXForeignObject {
public:
    virtual void* QueryInterface(const void* id) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IXForeignObject() = default;
};

// Kinds of information items. Text kinds copy the text; EIT_RECNUM and EIT_HLOCKTIME hold 64-bit
// numbers, the *CODE kinds, EIT_XINFO and EIT_HCNXID 32-bit numbers; kind 29 a pointer the error does
// not own. Kind 21 holds a reference to an IXRefCounted object and kind 38 one to an IXForeignObject:
// the error takes its reference when the item is set and gives it back when the item is released.
// Kinds 34, 35 and unknown kinds are not stored.
enum EErrorInfoKind : int32_t {
    EIT_SRCFILE = 1,
    EIT_DSTFILE = 2,
    EIT_USERNAME = 3,
    EIT_HELPFILE = 4,
    EIT_PATHTVD = 5,
    EIT_LOGICALTABLENAME = 6,
    EIT_ITEMNAME = 7,
    EIT_PATHFIC = 8,
    EIT_PATHNDX = 9,
    EIT_PATHMMO = 10,
    EIT_LINKNAME = 11,
    EIT_RECNUM = 12,
    EIT_ODBCCODE = 13,
    EIT_ODBCDESCRIPTION = 14,
    EIT_BASECODE = 15,
    EIT_NATIVECODE = 16,
    EIT_ADOCODE = 17,
    EIT_BASEMESSAGE = 18,
    EIT_NATIVEMESSAGE = 19,
    EIT_ADOMESSAGE = 20,
    EIT_DATAACCESS = 21,
    EIT_INFOCLIENT = 22,
    EIT_INFOSERVEUR = 23,
    EIT_PILEQS = 24,
    EIT_DATEHEURE = 25,
    EIT_LOCKINFO = 26,
    EIT_CORRIGE_ETAT = 27,
    EIT_INFOCS = 28,
    EIT_POINTER = 29,
    EIT_XINFO = 30,
    EIT_COMPOSANT = 31,
    EIT_SERVEURCS = 32,
    EIT_PILEC = 33,
    EIT_HLOCKTIME = 36,
    EIT_HCNXID = 37,
    EIT_EXCEPTIONDOTNET = 38,
    EIT_POSITION_ERREUR = 39,
};

// Error states.
constexpr int32_t kErrorStateNone = 1;
constexpr int32_t kErrorStateWarning = 2;
constexpr int32_t kErrorStateError = 3;

// Section flags of GetFullText.
constexpr uint32_t kFullTextModule = 0x1;
constexpr uint32_t kFullTextPosition = 0x2;
constexpr uint32_t kFullTextState = 0x4;
constexpr uint32_t kFullTextIdentifier = 0x8;
constexpr uint32_t kFullTextSecondary = 0x10;
constexpr uint32_t kFullTextSystemCode = 0x20;
constexpr uint32_t kFullTextSystemMessage = 0x40;
constexpr uint32_t kFullTextUserMessage = 0x80;
constexpr uint32_t kFullTextDebug = 0x100;
constexpr uint32_t kFullTextInfo = 0x200;
constexpr uint32_t kFullTextHelpId = 0x400;
constexpr uint32_t kFullTextSubErrors = 0x800;
constexpr uint32_t kFullTextNoUserHeader = 0x40000000;
constexpr uint32_t kFullTextSkipEmpty = 0x80000000;
// What the host is shown: every section, empty ones left out.
constexpr uint32_t kFullTextHost = 0x80000FFF;

// A value handed to SetInfo / read by GetInfo: a text, a number or a pointer, by kind.
struct CErrorInfoValue {
    const char16_t* text = nullptr;
    int64_t number = 0;
    const void* pointer = nullptr;
};

class CXError {
public:
    explicit CXError(const CModuleDescriptor* descriptor);
    // A copy of `other` (move false) or its content taken over (move true), under `moduleId`.
    CXError(int32_t moduleId, CXError& other, bool move);
    virtual ~CXError();
    CXError(const CXError&) = delete;
    CXError& operator=(const CXError&) = delete;

    // Reference count for errors made on the heap; Release deletes at 0.
    int32_t AddRef();
    virtual int32_t Release();

    // The only operations that change a text field. StrDup copies into a field that holds none;
    // StrRealloc grows a field to n characters plus the terminator; StrAssign replaces (same pointer:
    // nothing); StrAppend appends; StrFree frees and nulls. False on allocation failure.
    virtual bool StrDup(char16_t*& field, const char16_t* text);
    virtual bool StrRealloc(char16_t*& field, size_t n);
    virtual bool StrAssign(char16_t*& field, const char16_t* text);
    virtual bool StrAppend(char16_t*& field, const char16_t* text);
    virtual void StrFree(char16_t*& field);
    // Appends a copy of `other` (or its content when `move`) as the newest sub-error. Unless
    // `noMessage`, the first sub-error's user message is also appended to this error's.
    virtual void AddSubError(CXError& other, bool move, bool noMessage);
    virtual void FreeSubErrors();
    // Becomes a copy of `other`, its sub-errors included; sub-errors this error had are freed first,
    // so no stale chain survives a copy. Nothing when `other` is this error.
    virtual void CopyFrom(const CXError& other);
    // Takes over `other`'s content and leaves it empty (state 1).
    void MoveFrom(CXError& other);

    // ---- Setting ------------------------------------------------------------------------------
    // Clears, takes the module, and looks the identifier up in the descriptor's table: found, the
    // row's message (with `args`), help id and severity; not found, state 3 with identifier 0 and a
    // debug line naming the identifier.
    void SetError(const CModuleDescriptor* descriptor, uint32_t identifier, const InsertArgs& args = {});
    void SetState(int32_t state);
    void Clear();
    // True when Clear would change nothing: no state, numbers, texts, items or sub-errors.
    bool IsClear() const;
    void SetModule(const CModuleDescriptor* descriptor, bool replace);
    void SetHelpId(int32_t id) { helpId_ = id; }
    void SetSystemErrorText(int32_t code, const char16_t* text);
    // Stores the code and the system's text of it (none for 0).
    void SetSystemError(int32_t code);
    // Message 25193 and system code 14, with state 3 and the internal-error identifier 1, so that the
    // host sees a failure with a non-zero error code.
    void SetOutOfMemory();
    // Maps a host runtime result code (0 clears; 1, 100, 101, 104 to 107 have their own errors). Any
    // other failure code (100 or more) becomes the generic conversion error 62 with both arguments, so
    // a failure never leaves an empty error; other success codes change nothing.
    void SetFromHostCode(int32_t code, const CInsertArg& first, const CInsertArg& second);

    void AddMessage(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args = {});
    void PrependMessage(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args = {});
    // A message appended to the debug text; number -1 (0xFFFFFFFF) does nothing.
    void AddDebugResource(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args = {});
    void AddUserText(const char16_t* text);
    // printf-style, Windows wide rules (WFormatV); `format` is always the driver's own text.
    void AddDebugTextF(const char16_t* format, ...);
    void AddDebugText(const char16_t* text);
    void PrependDebugText(const char16_t* text);

    // A null value changes nothing. Copies texts and numbers; replaces an item of the same kind. For
    // kinds 21 and 38 `pointer` is the object (IXRefCounted / IXForeignObject), which gets a reference.
    void SetInfo(int32_t kind, const CErrorInfoValue* value);
    void SetInfoText(int32_t kind, const char16_t* text);
    void SetInfoNumber(int32_t kind, int64_t number);
    // EIT_LOGICALTABLENAME when the file name is not empty, then EIT_ITEMNAME when the item isn't.
    void SetFileItem(const char16_t* fileName, const char16_t* itemName);

    // Adds the origin stamp: "IERIRIDED=<file>.<site>", the module tag and the version.
    void StampErrorOrigin(uint32_t sourceFile, uint32_t site);

    // ---- Reading ------------------------------------------------------------------------------
    int32_t GetState() const { return state_; }
    int32_t GetIdentifier() const { return identifier_; }
    int32_t GetHelpId() const { return helpId_; }
    int32_t GetModuleId() const { return moduleId_; }
    int32_t GetSystemErrorCode() const { return systemCode_; }
    // Never null: an empty text when the field is absent.
    const char16_t* GetMessage() const { return Text(userMessage_); }
    const char16_t* GetDebugText() const { return Text(debugText_); }
    const char16_t* GetSystemMessage() const { return Text(systemMessage_); }
    const std::vector<int32_t>& GetMessageNumbers() const { return messageNumbers_; }
    bool GetInfo(int32_t kind, CErrorInfoValue* value) const;
    // The text of a text item, null when absent.
    const char16_t* GetInfoText(int32_t kind) const;
    int FindInfo(int32_t kind) const;
    size_t GetInfoCount() const { return info_.size(); }
    bool GetInfoAt(size_t index, int32_t* kind, CErrorInfoValue* value) const;
    size_t GetSubErrorCount() const { return subErrors_ ? subErrors_->size() : 0; }
    CXError* GetSubError(size_t index) const;
    // The composed text of the sections selected by `flags` (kFullText*), replacing `out`.
    void GetFullText(uint32_t flags, std::u16string& out) const;
    // The text form of an item (empty when it prints nothing).
    static std::u16string InfoToText(int32_t kind, const CErrorInfoValue& value);

private:
    struct InfoItem {
        int32_t kind;
        char16_t* text;  // owned, for text kinds
        int64_t number;
        const void* pointer;
    };

    static const char16_t* Text(const char16_t* field) { return field ? field : u""; }
    static bool IsTextKind(int32_t kind);
    static bool IsStoredKind(int32_t kind);
    // Takes the reference an object item holds on `pointer`.
    static void TakeObjectReference(int32_t kind, const void* pointer);
    void ReleaseItem(InfoItem& item);
    void ClearInfo();
    // A kind-21 object belongs to its module's data access: it is not carried into another module's error.
    void DropForeignDataAccess(int32_t otherModuleId);
    // Loads and fills message `number`; false (with the debug line saying why) when there is no text.
    bool LoadMessage(const CModuleDescriptor* descriptor, uint32_t number, const InsertArgs& args,
                     std::u16string& text);
    void AppendLine(char16_t*& field, const char16_t* text);
    void CopyScalarsAndTexts(const CXError& other);
    void AppendFullText(uint32_t flags, std::u16string& out) const;

    std::atomic<int32_t> count_{0};
    int32_t state_ = kErrorStateNone;
    int32_t identifier_ = 0;
    char16_t* userMessage_ = nullptr;
    char16_t* debugText_ = nullptr;
    char16_t* objectText_ = nullptr;
    char16_t* moduleFileName_ = nullptr;
    char16_t* versionText_ = nullptr;
    uint8_t objectCode_ = 0;
    int32_t helpId_ = 0;
    std::vector<int32_t> messageNumbers_;
    std::vector<InfoItem> info_;
    int32_t systemCode_ = 0;
    char16_t* systemMessage_ = nullptr;
    char16_t* positionText_ = nullptr;
    uint16_t firstPosition_ = 0;
    uint16_t secondPosition_ = 0;
    std::unique_ptr<std::vector<std::unique_ptr<CXError>>> subErrors_;
    char16_t* positionQualifier_ = nullptr;
    int32_t moduleId_ = 0;
    int32_t secondaryCode_ = 0;
    const CModuleDescriptor* descriptor_ = nullptr;  // where section titles are loaded from
};
