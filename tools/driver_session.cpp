/*
 * Drives a database driver library the way a host process would, through looked-up exports and
 * numbered slots of the objects the driver returns. Load binds both libraries and obtains the
 * family object, Connect stores a connection number, and Run passes SQL through that family and
 * connection and copies the result into a StatementOutcome. Connect and Run use the family without
 * checking it, so Load must have succeeded first. Text crosses the boundary as UTF-16 and is kept
 * here as UTF-8. Failures from the slots go through ReadError, and Close undoes whatever part of
 * the setup was reached.
 */
#include "tools/driver_session.h"

#include <cstring>

#include "base/host_locale.h"
#include "host/host_value.h"
#include "host/vm_exports.h"
#include "tests/fakehost/raw_slot.h"

namespace hostshell {

namespace {

// Slots of the objects the host calls.
constexpr size_t kRelease = 6;
// A slot number means something only together with its object: 7 is one function on the root and
// another on the family, and 6 is kRelease on those two but kErrorCode on an error context.
constexpr size_t kRootQuerySubInterface = 7;
constexpr size_t kFamilyErrorContext = 7;
constexpr size_t kFamilyConnect = 16;
constexpr size_t kFamilyDisconnect = 17;
constexpr size_t kFamilyColumnNames = 20;
constexpr size_t kFamilyExecute = 25;
constexpr size_t kFamilyCloseQuery = 26;
constexpr size_t kFamilyQueryErrorContext = 27;
constexpr size_t kFamilyColumnCount = 28;
constexpr size_t kFamilyFetch = 30;
constexpr size_t kFamilyColumnText = 32;
constexpr size_t kErrorMessageText = 5;
constexpr size_t kErrorCode = 6;

constexpr int32_t kCompatibleKindDriver = 7;
constexpr uint32_t kHostLevel = 32;
constexpr uint32_t kUtf8 = 65001;

// Returns a copy, so the text outlives the value it came from. A value that yields no wide text
// gives an empty string, which callers cannot tell from empty text; Run therefore tests IsNull
// first.
std::u16string TextOf(CHostValue& value) {
    const char16_t* text = nullptr;
    if (value.GetWideText(&text) != kValueOk || text == nullptr) return {};
    return text;
}

// The first number after "label" in the text, 0 when there is none.
int32_t NumberAfter(const std::string& text, const char* label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return 0;
    int32_t number = 0;
    for (size_t i = at + std::strlen(label); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops before the next multiplication could overflow: at most 100000000 goes on, giving
        // 1000000009 at the largest, which still fits int32_t. Further digits are ignored.
        if (number > 100000000) break;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

}  // namespace

// Signatures of the driver's exports. FindSymbol results are cast to these types, so neither
// compiler nor loader notices a mismatch; each must agree with the driver's real declaration.
struct DriverSession::Exports {
    using Compatible = int32_t (*)(int32_t, uint32_t, uint32_t*);
    using InitLibrary = int32_t (*)(void*);
    using TermLibrary = int32_t (*)();
    using QueryInterface = void* (*)();
    using InitFromVM = int32_t (*)(void*, int32_t, int32_t);
    using Execution = intptr_t (*)(int32_t, intptr_t, intptr_t, intptr_t);
};

std::u16string Widen(const std::string& text) {
    // The upper bound keeps the cast to int in range; longer text gives an empty string, as empty
    // input does.
    if (text.empty() || text.size() > 0x3FFFFFFF) return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures, the second fills. With an explicit length no terminator is
    // counted, so the two bytes of "é" need exactly one unit.
    const int needed = plat::MultiByteToWide(kUtf8, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::u16string out(static_cast<size_t>(needed), u'\0');
    plat::MultiByteToWide(kUtf8, 0, text.data(), length, out.data(), needed);
    return out;
}

std::string Narrow(const char16_t* text) {
    if (text == nullptr || text[0] == 0) return {};
    const int needed = plat::WideToMultiByte(kUtf8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // A length of -1 makes the count include the terminator, so 1 means no text. For "abc" the
    // count is 4, and the resize below drops the terminator to leave 3.
    if (needed <= 1) return {};
    std::string out(static_cast<size_t>(needed), '\0');
    plat::WideToMultiByte(kUtf8, 0, text, -1, out.data(), needed, nullptr, nullptr);
    out.resize(static_cast<size_t>(needed - 1));
    return out;
}

DriverSession::~DriverSession() { Close(); }

bool DriverSession::Load(const std::string& driverFile, const std::string& runtimeFile, std::string* why) {
    runtime_ = plat::LoadModule(Widen(runtimeFile).c_str());
    if (runtime_ == nullptr) return *why = "the host runtime library " + runtimeFile + " cannot be loaded", false;
    driver_ = plat::LoadModule(Widen(driverFile).c_str());
    if (driver_ == nullptr) return *why = "the driver library " + driverFile + " cannot be loaded", false;
    auto compatible = reinterpret_cast<Exports::Compatible>(plat::FindSymbol(driver_, "bDLLCompatible"));
    auto init = reinterpret_cast<Exports::InitLibrary>(plat::FindSymbol(driver_, "bInitLibrary"));
    auto execution = reinterpret_cast<Exports::Execution>(plat::FindSymbol(driver_, "Execution"));
    auto conv = reinterpret_cast<Exports::InitFromVM>(plat::FindSymbol(driver_, "bInitQSConvFromVM"));
    auto calc = reinterpret_cast<Exports::InitFromVM>(plat::FindSymbol(driver_, "bInitQSCalcFromVM"));
    auto query = reinterpret_cast<Exports::QueryInterface>(plat::FindSymbol(driver_, "piQueryInterface"));
    // All entry points are checked before any is called, so an incomplete library is refused
    // without having been started.
    if (!compatible || !init || !execution || !conv || !calc || !query) {
        return *why = "the driver library lacks one of its entry points", false;
    }
    uint32_t driverLevel = 0;
    if (compatible(kCompatibleKindDriver, kHostLevel, &driverLevel) == 0) {
        return *why = "the driver does not accept this host's level", false;
    }
    init(driver_);
    // Set before the attach calls, so that a failure in them still makes Close call TermLibrary.
    started_ = true;
    AttachRecord record{sizeof(AttachRecord), runtime_, 0, 0, nullptr};
    // The attach event comes first and the two conversions follow only if it succeeded; a zero
    // from any of them ends the load.
    if (execution(kEventAttach, reinterpret_cast<intptr_t>(&record), 0, 0) == 0 || conv(runtime_, 2, 2) == 0 ||
        calc(runtime_, 2, 2) == 0) {
        return *why = "the driver could not bind the host runtime", false;
    }
    // The shell reads and releases the values the driver hands it with its own copy of the host-value
    // code, whose host strings go back through the runtime's allocator: that copy is attached to the
    // same runtime, as the driver is.
    AttachRecord own{sizeof(AttachRecord), runtime_, 0, 0, nullptr};
    if (::Execution(kEventAttach, reinterpret_cast<intptr_t>(&own), 0, 0) == 0) {
        return *why = "the host values could not bind the host runtime", false;
    }
    ownAttached_ = true;
    root_ = query();
    if (root_ == nullptr) return *why = "the driver made no root object", false;
    // The family is obtained from the root, and both references are kept until Close releases
    // them.
    family_ = CallSlot<void*>(root_, kRootQuerySubInterface, int32_t{1});
    if (family_ == nullptr) return *why = "the driver has no SQL functions", false;
    return true;
}

// Copies everything into the outcome, so the context is not needed afterwards. Rows already
// collected stay in place beside the error.
void DriverSession::ReadError(void* errorContext, StatementOutcome* outcome) {
    outcome->ok = false;
    if (errorContext == nullptr) {
        outcome->message = "failed without an error";
        return;
    }
    outcome->errorCode = CallSlot<int32_t>(errorContext, kErrorCode);
    std::string text;
    for (char c : Narrow(CallSlot<const char16_t*>(errorContext, kErrorMessageText))) {
        // Dropping carriage returns lets the searches below match on "\n" alone, whichever line
        // ending the driver used.
        if (c != '\r') text += c;
    }
    // For example, "EIT_BASECODE : <1045>" gives 1045, as reading stops at the first character
    // that is not a digit. This uses the full text, before it is cut down to the message part.
    outcome->nativeCode = NumberAfter(text, "EIT_BASECODE : <");
    // The message part of the full text, its lines joined; the whole text when it has no such part.
    const std::string label = "Message:\n";
    const size_t start = text.find(label);
    if (start == std::string::npos) {
        outcome->message = text;
        return;
    }
    // The message ends at the first blank line, or at the end of the text.
    // "Message:\nTable\nmissing\n\nmore" becomes "Table missing".
    const size_t end = text.find("\n\n", start + label.size());
    std::string message = text.substr(start + label.size(), end == std::string::npos ? std::string::npos
                                                                                      : end - start - label.size());
    for (char& c : message) {
        if (c == '\n') c = ' ';
    }
    outcome->message = message;
}

bool DriverSession::Connect(const ConnectionSettings& settings, StatementOutcome* outcome) {
    // The description is a member, so the pointer handed to the connect slot stays valid after
    // this call returns.
    description_.user = Widen(settings.user);
    description_.password = Widen(settings.password);
    description_.dataSource = Widen(settings.host);
    description_.database = Widen(settings.database);
    std::string extended;
    // Port 3306 without a socket gives "Server Port=3306;", followed by the caller's options
    // unchanged. Port 0 and an empty socket add nothing.
    if (settings.port != 0) extended += "Server Port=" + std::to_string(settings.port) + ";";
    if (!settings.socket.empty()) extended += "Unix Socket=" + settings.socket + ";";
    extended += settings.options;
    if (!extended.empty()) description_.extendedInfo = Widen(extended);
    if (CallSlot<int32_t>(family_, kFamilyConnect, &connection_, static_cast<IHostConnectionDesc*>(&description_)) ==
        0) {
        ReadError(CallSlot<void*>(family_, kFamilyErrorContext), outcome);
        return false;
    }
    outcome->ok = true;
    return true;
}

StatementOutcome DriverSession::Run(const std::string& sql) {
    StatementOutcome outcome;
    const std::u16string text = Widen(sql);
    int32_t query = 0;
    if (CallSlot<int32_t>(family_, kFamilyExecute, &query, connection_, text.c_str(), static_cast<const void*>(nullptr),
                          int32_t{0}) == 0) {
        ReadError(CallSlot<void*>(family_, kFamilyErrorContext), &outcome);
        return outcome;
    }
    outcome.ok = true;
    // A statement that succeeds without a query number has no result, so there is nothing to fetch
    // or close.
    if (query == 0) return outcome;
    int32_t count = 0;
    CallSlot<int32_t>(family_, kFamilyColumnCount, &count, intptr_t{0}, query, intptr_t{0});
    CHostValue value;
    if (CallSlot<int32_t>(family_, kFamilyColumnNames, &value, intptr_t{0}, query, intptr_t{0}) != 0) {
        const std::string names = Narrow(TextOf(value).c_str());
        size_t start = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The names arrive as one text separated by "\r\n". With "id\r\nname" the first pass
            // takes "id" and moves start to 4, the second finds no separator and takes "name".
            // Start then equals the text's size, where substr is still valid, so surplus columns
            // get empty names.
            const size_t end = names.find("\r\n", start);
            outcome.columns.push_back(names.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? names.size() : end + 2;
        }
    }
    // Keeps columns in step with the count when the names could not be read: they are then empty
    // strings. A negative count becomes 0.
    outcome.columns.resize(static_cast<size_t>(count > 0 ? count : 0));
    while (CallSlot<int32_t>(family_, kFamilyFetch, intptr_t{0}, query, intptr_t{0}) != 0) {
        std::vector<std::optional<std::string>> row;
        // Column numbers in the text slot start at 1.
        for (int32_t column = 1; column <= count; ++column) {
            CHostValue cell;
            // A cell that cannot be read ends the statement: the error is copied, then the query
            // is closed. Rows completed earlier remain, but the unfinished row is dropped.
            if (CallSlot<int32_t>(family_, kFamilyColumnText, &cell, intptr_t{0}, query, column, intptr_t{0}) == 0) {
                void* context = nullptr;
                CallSlot<int32_t>(family_, kFamilyQueryErrorContext, &context, intptr_t{0}, query);
                ReadError(context, &outcome);
                CallSlot<int32_t>(family_, kFamilyCloseQuery, intptr_t{0}, query);
                return outcome;
            }
            // NULL is decided here, because TextOf would turn it into an empty string.
            if (cell.IsNull()) row.emplace_back(std::nullopt);
            else row.emplace_back(Narrow(TextOf(cell).c_str()));
        }
        outcome.rows.push_back(std::move(row));
    }
    void* context = nullptr;
    // Fetch returns 0 both at the end of the rows and on an error; only a nonzero code in the
    // query's context tells them apart.
    if (CallSlot<int32_t>(family_, kFamilyQueryErrorContext, &context, intptr_t{0}, query) != 0 && context != nullptr &&
        CallSlot<int32_t>(context, kErrorCode) != 0) {
        // The fetch loop ended on an error, not at the end of the rows.
        ReadError(context, &outcome);
    }
    CallSlot<int32_t>(family_, kFamilyCloseQuery, intptr_t{0}, query);
    return outcome;
}

// Each step depends on its own handle or flag, so this also works after a Load that stopped
// halfway, and a second call does nothing. The connection goes first because disconnecting needs
// the family, and the library is terminated only after both objects are released.
void DriverSession::Close() {
    if (family_ != nullptr) {
        if (connection_ != 0) CallSlot<int32_t>(family_, kFamilyDisconnect, connection_);
        CallSlot<int32_t>(family_, kRelease);
    }
    if (root_ != nullptr) CallSlot<int32_t>(root_, kRelease);
    if (started_) {
        auto term = reinterpret_cast<Exports::TermLibrary>(plat::FindSymbol(driver_, "TermLibrary"));
        if (term != nullptr) term();
    }
    if (ownAttached_) {
        // Nothing may point into the runtime once it is unloaded.
        bTermComponent();
        SetHostLocale(nullptr);
        ownAttached_ = false;
    }
    family_ = root_ = nullptr;
    connection_ = 0;
    started_ = false;
    // The libraries stay loaded until the process ends: the runtime's blocks may still be referenced by
    // values the driver handed out.
}

}  // namespace hostshell
