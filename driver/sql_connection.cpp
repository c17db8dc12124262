/*
 * Holds the part of a database connection that needs no client library. The constructor copies the
 * options out of the host's description, and later calls work from that copy. Transaction calls go
 * to one outermost level object, which is made on first use and kept until the connection is
 * destroyed, while the SQL text itself leaves through ExecuteSQL and ExecuteQuery of the derived
 * class. The same settings feed the lines added to error reports. Nothing here takes a lock, so
 * the caller must already hold the driver's lock.
 */
#include "driver/sql_connection.h"

#include <new>

#include "base/host_locale.h"
#include "base/options.h"
#include "base/sql_text_buffer.h"
#include "base/wtext.h"
#include "driver/host_objects.h"
#include "driver/date_time_sql.h"
#include "driver/native_driver.h"
#include "driver/sql_literals.h"
#include "driver/transaction_level.h"
#include "driver/type_names.h"
#include "host/module_error.h"
#include "host/source_files.h"
#include "platform/platform.h"

// The constructor increments before it reads, so no connection gets 0. CSQLInterface relies on
// that when it uses 0 for a failed open.
int32_t gnConnectionSerial = 0;
// Process-wide, not per connection: RememberClientLibraryPath fills it and every connection's
// error report reads it.
CTString gsClientLibraryPath;

namespace {

constexpr uint32_t kErrorNotAvailable = 8;
constexpr uint32_t kErrorNoSuchTransaction = 9;
constexpr int32_t kStateNotAvailable = 7;

// Error sites of this file.
constexpr uint32_t kSiteCommitWithoutTransaction = 1;
constexpr uint32_t kSiteRollbackWithoutTransaction = 2;
constexpr uint32_t kSiteNotAvailable = 3;

constexpr int32_t kCodePageUtf8 = 65001;

// Longest module file name kept, in characters.
constexpr size_t kMaxLibraryPathLength = 521;

// Labels of the description lines.
enum EDescriptionLabel : int {
    // The values go to CNativeDriver::GetLabel as they stand, so an entry cannot be renumbered
    // without changing the labels it selects there.
    kLabelDataSource = 13,
    kLabelProvider = 14,
    kLabelUser = 15,
    kLabelDatabase = 16,
    kLabelConnectionTimeout = 17,
    kLabelCommandTimeout = 18,
    kLabelLockTimeout = 19,
    kLabelCursorPosition = 20,
    kLabelUnicode = 21,
    kLabelLockTag = 22,
    kLabelHostCodePage = 26,
    kLabelServerCodePage = 27,
    kLabelNativeLibrary = 28,
};

// Lets a caller read the first character, or pass the text as an error insert, without testing for
// null first.
const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

// Nothing is put between label and value here, so any separator has to be part of the label text.
void AddLine(CXError& error, int label, const char16_t* value) {
    CTString line(CNativeDriver::GetLabel(label));
    line.Append(value);
    error.AddDebugText(line.GetString());
}

// The format uses the Microsoft form for 64-bit integers; the cast makes the variadic argument
// exactly that wide.
void AddNumberLine(CXError& error, int label, int64_t value) {
    AddLine(error, label, FormatWideString(u"%I64d", static_cast<long long>(value)).GetString());
}

// Code page 65001 is shown as UTF-8, while one without a name here, such as 1252, is shown as its
// number. The caller filters out -1, which stands for an unknown page.
void AddCodePageLine(CXError& error, int label, int32_t codePage) {
    if (codePage == kCodePageUtf16) {
        AddLine(error, label, u"UTF-16");
    } else if (codePage == kCodePageUtf8) {
        AddLine(error, label, u"UTF-8");
    } else {
        AddNumberLine(error, label, codePage);
    }
}

}  // namespace

CSQLConnection::CSQLConnection(const char16_t* key, IHostConnectionDesc* description)
    : serialNumber_(++gnConnectionSerial), description_(description) {
    // The reference is taken before any text is read and is given back at the end of the
    // destructor.
    if (description_ != nullptr) description_->AddRef();
    hostCodePage_ = static_cast<int32_t>(GetHostCodePage());
    key_.Set(key);

    // These values only step in for options that the extended information does not state.
    CConnectionOptionFallbacks fallbacks;
    if (description_ != nullptr) {
        extendedInfo_.Set(description_->GetExtendedInfo());
        fallbacks.connectionTimeout = description_->GetConnectionTimeout();
        fallbacks.commandTimeout = description_->GetCommandTimeout();
        // A description that offers no cache size is not asked for one, so the default of the
        // fallbacks structure stays.
        if (description_->OffersCacheSize()) fallbacks.cacheSize = description_->GetCacheSize();
        fallbacks.cursorFlags = description_->GetCursorFlags();
    }
    // This comes last because it needs both the text and the fallbacks. It works on the
    // connection's own copy, from which the options it reads are taken out.
    options_.Read(extendedInfo_, fallbacks);
}

CSQLConnection::~CSQLConnection() {
    // The level was built with a pointer to this connection, so it is released first, while the
    // members it may read still exist.
    ReleaseElement(nullptr, transactionLevel_);
    delete typeNames_;
    if (description_ != nullptr) description_->Release();
}

// ---- Operations ------------------------------------------------------------------------------------

int32_t CSQLConnection::ExecuteBegin(CErrorContext* context) { return ExecuteSQL(context, u"BEGIN"); }

int32_t CSQLConnection::ExecuteCommit(CErrorContext* context) { return ExecuteSQL(context, u"COMMIT"); }

int32_t CSQLConnection::ExecuteRollback(CErrorContext* context) { return ExecuteSQL(context, u"ROLLBACK"); }

// The reference added here belongs to the caller. BeginTransaction keeps it in transactionLevel_,
// and the destructor gives it back.
CTransactionLevel* CSQLConnection::NewTransactionLevel(int32_t depth) {
    CTransactionLevel* level = new (std::nothrow) CTransactionLevel(this, depth);
    AddRefElement(nullptr, level);
    return level;
}

// The clause is added at the very end: "SELECT id FROM t" is sent as "SELECT id FROM t FOR
// UPDATE". The text must therefore not end with a semicolon.
int32_t CSQLConnection::LockRows(CErrorContext* context, const char16_t* sql, void* argument) {
    CTString text(sql);
    if (!text.Append(u" FOR UPDATE")) {
        RecordOutOfMemory(context);
        return 0;
    }
    return ExecuteQuery(context, text.GetString(), argument);
}

// Answers 0 so that an operation can return this call's result directly as its own failure.
int32_t CSQLConnection::RaiseNotAvailable(CErrorContext* context, intptr_t, const char16_t* text, int32_t) {
    RaiseModuleError(context, kStateNotAvailable, this, kErrorNotAvailable, {}, SRC_CONNECTION, kSiteNotAvailable,
                     text);
    return 0;
}

// A setting is left out while it holds its unset value: empty text, -1 or the default cursor. A
// timeout of 0 is a real setting and gets a line, and the Unicode line is written in all cases.
void CSQLConnection::AddConnectionDebugInfo(CXError& error) {
    if (!serverVersion_.IsEmpty()) error.SetInfoText(EIT_INFOSERVEUR, serverVersion_.GetString());

    if (!gsClientLibraryPath.IsEmpty()) AddLine(error, kLabelNativeLibrary, gsClientLibraryPath.GetString());
    if (description_ != nullptr) {
        // The provider text can contain a password pair, so it is masked before it reaches the
        // report.
        const CTString provider = MaskPasswordPairs(description_->GetProvider());
        if (!provider.IsEmpty()) AddLine(error, kLabelProvider, provider.GetString());
    }
    if (*OrEmpty(UserName()) != 0) AddLine(error, kLabelUser, UserName());
    if (*OrEmpty(DataSource()) != 0) AddLine(error, kLabelDataSource, DataSource());
    // This can be the first call that looks the name up, in which case building the error report
    // also fills the cache.
    const CTString& database = DatabaseName();
    if (!database.IsEmpty()) AddLine(error, kLabelDatabase, database.GetString());
    if (options_.connectionTimeout != -1) AddNumberLine(error, kLabelConnectionTimeout, options_.connectionTimeout);
    if (options_.commandTimeout != -1) AddNumberLine(error, kLabelCommandTimeout, options_.commandTimeout);
    if (options_.lockTimeout != -1) AddNumberLine(error, kLabelLockTimeout, options_.lockTimeout);
    if (options_.cursorLocation != kCursorDefault)
        AddLine(error, kLabelCursorPosition, CursorLocationName(options_.cursorLocation));
    AddNumberLine(error, kLabelUnicode, options_.unicodeSupport);
    if (hostCodePage_ != -1) AddCodePageLine(error, kLabelHostCodePage, hostCodePage_);
    if (serverCodePage_ != -1) AddCodePageLine(error, kLabelServerCodePage, serverCodePage_);
    if (!options_.recordLock.IsEmpty()) AddLine(error, kLabelLockTag, options_.recordLock.GetString());
}

int32_t CSQLConnection::BooleanLiteral(CErrorContext*, CSQLTextBuffer& out, int32_t flag) {
    return WriteBooleanLiteral(out, flag);
}

int32_t CSQLConnection::DateTimeLiteral(CErrorContext* context, CSQLTextBuffer& out, CHostValue& value,
                                        int32_t columnType) {
    return WriteDateTimeLiteral(context, this, out, value, columnType);
}

// "10.5.12" gives 10, 5 and 12. With "10.5" the loop stops at the third part, and the patch number
// stays at 0 on a new connection. A part that does not parse is passed over without stopping the
// loop.
void CSQLConnection::ParseServerVersion() {
    int32_t* numbers[] = {&majorVersion_, &minorVersion_, &patchVersion_};
    CTString part;
    for (int i = 0; i < 3; ++i) {
        if (serverVersion_.GetToken(i, u".", part) == 0) break;
        int64_t number = 0;
        // The limits are those of int32_t, so the cast below loses nothing.
        if (bParseDecimalOption(part.GetString(), INT32_MIN, INT32_MAX, &number))
            *numbers[i] = static_cast<int32_t>(number);
    }
}

// ---- Transactions ------------------------------------------------------------------------------------

int32_t CSQLConnection::BeginTransaction(CErrorContext* context, const char16_t* name) {
    // Connecting comes first, so a failed connect leaves the transaction state untouched. The 0
    // asks for no database to be created.
    if (Connect(context, 0) == 0) return 0;
    // The level object outlives the transaction and is used again for the next one. Whether a
    // transaction is running is told by IsActive, not by this pointer.
    if (transactionLevel_ == nullptr) {
        transactionLevel_ = NewTransactionLevel(0);
        if (transactionLevel_ == nullptr) {
            RecordOutOfMemory(context);
            return 0;
        }
    }
    if (transactionLevel_->IsActive()) return transactionLevel_->BeginNested(context, name);
    return transactionLevel_->Begin(context, name);
}

int32_t CSQLConnection::CommitTransaction(CErrorContext* context, const char16_t* name) {
    // Null means that no transaction was ever begun on this connection. Once one has been, the
    // level exists even after it ended, and a surplus commit is answered by CommitByName.
    if (transactionLevel_ == nullptr) {
        RaiseModuleError(context, 0, this, kErrorNoSuchTransaction, {OrEmpty(name)}, SRC_CONNECTION,
                         kSiteCommitWithoutTransaction);
        return 0;
    }
    return transactionLevel_->CommitByName(context, name);
}

int32_t CSQLConnection::RollbackTransaction(CErrorContext* context, const char16_t* name) {
    // Same rule as for commit, with a site number of its own so that the two errors can be told
    // apart.
    if (transactionLevel_ == nullptr) {
        RaiseModuleError(context, 0, this, kErrorNoSuchTransaction, {OrEmpty(name)}, SRC_CONNECTION,
                         kSiteRollbackWithoutTransaction);
        return 0;
    }
    return transactionLevel_->RollbackByName(context, name);
}

bool CSQLConnection::IsInTransaction() const { return transactionLevel_ != nullptr && transactionLevel_->IsActive(); }

// The name depends on the depth alone: depth 1 is always tv_level_1. Release and rollback can thus
// rebuild the name that ExecuteSavepoint sent, and nobody has to store it.
CTString CSQLConnection::SavepointName(int32_t depth) { return FormatWideString(u"tv_level_%d", depth); }

// The verb must end with a blank, because the quoted name follows directly. Depth 2 with the verb
// "SAVEPOINT " gives SAVEPOINT and then tv_level_2 in the connection's quotes.
int32_t CSQLConnection::ExecuteSavepointStatement(CErrorContext* context, const char16_t* verb, int32_t depth) {
    CTString sql(verb);
    CTString quoted;
    const CTString name = SavepointName(depth);
    // A failure in any of these steps is reported as lack of memory, and no partial statement is
    // sent.
    if (name.IsEmpty() || QuoteName(name.GetString(), quoted) == 0 || !sql.Append(quoted.GetString())) {
        RecordOutOfMemory(context);
        return 0;
    }
    return ExecuteSQL(context, sql.GetString());
}

int32_t CSQLConnection::ExecuteSavepoint(CErrorContext* context, int32_t depth) {
    return ExecuteSavepointStatement(context, u"SAVEPOINT ", depth);
}

int32_t CSQLConnection::ExecuteReleaseSavepoint(CErrorContext* context, int32_t depth) {
    return ExecuteSavepointStatement(context, u"RELEASE SAVEPOINT ", depth);
}

int32_t CSQLConnection::ExecuteRollbackToSavepoint(CErrorContext* context, int32_t depth) {
    return ExecuteSavepointStatement(context, u"ROLLBACK TO SAVEPOINT ", depth);
}

// ---- Host uses ---------------------------------------------------------------------------------------

bool CSQLConnection::DropHostUse() {
    // The count never drops below zero: after one AddHostUse, the first call answers true and the
    // second false.
    if (hostUses_ <= 0) return false;
    --hostUses_;
    return true;
}

// ---- Description and options ---------------------------------------------------------------------

const char16_t* CSQLConnection::UserName() const { return description_ ? description_->GetUser() : nullptr; }
// Like its neighbours, this reads the description on each call and answers null without one. The
// text stays the description's; the connection keeps no separate copy of it.
const char16_t* CSQLConnection::Password() const { return description_ ? description_->GetPassword() : nullptr; }
const char16_t* CSQLConnection::DataSource() const {
    return description_ ? description_->GetDataSource() : nullptr;
}
const char16_t* CSQLConnection::HostDatabaseName() const {
    return description_ ? description_->GetDatabase() : nullptr;
}
const char16_t* CSQLConnection::HostConnectionText() const {
    return description_ ? description_->GetHostConnectionText() : nullptr;
}

// Only a name that was found is cached. While all three sources are empty, each call searches them
// again.
const CTString& CSQLConnection::DatabaseName() {
    if (!databaseName_.IsEmpty()) return databaseName_;
    bool found = false;
    bExtractOption(databaseName_, found, extendedInfo_, u"Initial Catalog", false);
    if (databaseName_.IsEmpty() && description_ != nullptr) {
        // The search runs on a local copy, so the description's own provider text is not touched.
        CTString provider(description_->GetProvider());
        bExtractOption(databaseName_, found, provider, u"Initial Catalog", false);
        if (databaseName_.IsEmpty()) databaseName_.Set(description_->GetDatabase());
    }
    return databaseName_;
}

// Without a context there is nowhere to record the error, and the caller's result alone shows the
// failure.
void CSQLConnection::RecordOutOfMemory(CErrorContext* context) {
    if (context == nullptr) return;
    CModuleError error;
    error.SetOutOfMemory();
    context->RecordError(0, error, this);
}

// Texts and lengths must change together, since Quotes hands out both without counting again.
void CSQLConnection::SetQuotes(const char16_t* open, const char16_t* close) {
    openQuote_.Set(open);
    closeQuote_.Set(close);
    openQuoteLength_ = openQuote_.GetLength();
    closeQuoteLength_ = closeQuote_.GetLength();
}

// The result points into this connection's strings, so it must not be kept across SetQuotes or
// beyond the connection's life.
SIdentifierQuotes CSQLConnection::Quotes() const {
    return {openQuote_.GetString(), openQuoteLength_, closeQuote_.GetString(), closeQuoteLength_};
}

// The leading colons pick the free function. Without them the name would find this member itself,
// which does not take these arguments.
int32_t CSQLConnection::NeedsQuoting(const char16_t* name) const { return ::NeedsQuoting(Quotes(), name); }

int32_t CSQLConnection::QuoteName(const char16_t* name, CTString& out) const {
    return ::QuoteName(Quotes(), name, out);
}

int32_t CSQLConnection::QuoteQualifiedName(const char16_t* name, CTString& out) const {
    return ::QuoteQualifiedName(Quotes(), name, out);
}

CTypeNameMap* CSQLConnection::TypeNames(CErrorContext* context) {
    if (typeNames_ != nullptr) return typeNames_;
    typeNames_ = new (std::nothrow) CTypeNameMap();
    // If either step fails, the pointer goes back to null, so a later call starts afresh instead
    // of returning a half-filled map.
    if (typeNames_ == nullptr || !FillDefaultTypeNames(*typeNames_)) {
        delete typeNames_;
        typeNames_ = nullptr;
        RecordOutOfMemory(context);
        return nullptr;
    }
    // The member must already be set here, because the derived class writes through
    // TypeNameMapToFill, which dereferences it. Running after the defaults lets the server's names
    // replace them.
    FillTypeNames();
    return typeNames_;
}

// The major version is -1 until it has been parsed, so an unparsed version is treated like one
// below 4.
const char16_t* CSQLConnection::LargeTextTypeName() const { return majorVersion_ < 4 ? u"LONGBLOB" : u"LONGTEXT"; }

const char16_t* CSQLConnection::LargeNTextTypeName() const {
    return majorVersion_ < 4 ? u"LONGBLOB" : u"LONGTEXT CHARACTER SET ucs2";
}

// With an empty schema, "shop.orders" gives shop and orders, and "a.b.c" gives a and b.c. If the
// caller already supplied a schema, it is kept and the whole name becomes the table.
int32_t CSQLConnection::SplitQualifiedName(const char16_t* name, CTString& schema, CTString& table) {
    if (name == nullptr || name[0] == 0) return 1;
    const char16_t* dot = WChr(name, u'.');
    if (schema.IsEmpty() && dot != nullptr) {
        schema.SetN(name, static_cast<int>(dot - name));
        table.Set(dot + 1);
    } else {
        table.Set(name);
    }
    return 1;
}

const char16_t* CSQLConnection::CursorLocationName(int32_t location) {
    switch (location) {
        case kCursorDefault: return u"Default";
        case kCursorClient: return u"Client";
        case kCursorServer: return u"Server";
        default: return u"Unknown";
    }
}

int32_t CSQLConnection::RememberClientLibraryPath(void* module) {
    // A null handle names the process's own program on some systems, never a loaded library.
    if (module == nullptr) return 0;
    const std::u16string path = plat::ModulePath(module);
    // A name of exactly 521 characters is still kept. On this return an earlier path stays in
    // place.
    if (path.empty() || path.size() > kMaxLibraryPathLength) return 0;
    return gsClientLibraryPath.Set(path.c_str()) ? 1 : 0;
}
