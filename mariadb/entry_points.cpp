/*
 * Fills one process-wide table of client library functions, in which a function that was not found
 * is replaced by a stub that throws its name. A single macro list of the entries generates the
 * names, the binding records and the table's initial contents, so these three share one order.
 * Each binding record holds untyped store and test functions, which lets one loop handle entries
 * of different types. BindMariaEntryPoints fills the table from a module, ResetMariaEntryPoints
 * puts the stubs back, and bMariaEntryBound tells a caller whether an optional entry can be used.
 */
#include "mariadb/entry_points.h"

#include <type_traits>

#include "base/tstring.h"

namespace {

// A stub with exactly the entry's signature, so that a call through the entry is well-formed whether
// or not the library supplied it.
template <typename Fn, const char16_t* Name>
struct CEntryStub;

// The specialisation takes the pointer type apart, so the stub has the entry's own return type,
// arguments and calling convention. Under stdcall the called function removes the arguments, so a
// stub with another argument list would unbalance the stack.
template <typename R, typename... Args, const char16_t* Name>
struct CEntryStub<R(NMDRV_CLIENT_CALL*)(Args...), Name> {
    [[noreturn]] static R NMDRV_CLIENT_CALL Call(Args...) { ThrowMissingClientFunction(Name); }
};

// What the loader needs to know of one entry, whatever its type.
struct CEntryBinding {
    const char* symbol;
    const char16_t* name;
    void (*store)(void* function);  // null puts the stub back
    bool (*bound)();
};

// The member is a template argument, so each entry gets its own pair of plain functions that fit
// the untyped pointers of CEntryBinding.
template <auto Member, const char16_t* Name>
struct CEntryOps {
    using Fn = std::remove_reference_t<decltype(gMariaEntryPoints.*Member)>;
    static constexpr Fn kStub = &CEntryStub<Fn, Name>::Call;

    static void Store(void* function) {
        gMariaEntryPoints.*Member = function != nullptr ? reinterpret_cast<Fn>(function) : kStub;
    }
    static bool Bound() { return gMariaEntryPoints.*Member != kStub; }
};

// The names are arrays with static storage because their addresses serve as template arguments,
// where a string literal itself is not allowed.
#define NMDRV_ENTRY_NAME(entry) inline constexpr char16_t kName_##entry[] = u"" #entry;
#define NMDRV_ENTRY_BINDING(entry)                                                          \
    CEntryBinding{#entry, kName_##entry, &CEntryOps<&CMariaEntryPoints::entry, kName_##entry>::Store, \
                  &CEntryOps<&CMariaEntryPoints::entry, kName_##entry>::Bound},
#define NMDRV_ENTRY_STUB(entry) CEntryOps<&CMariaEntryPoints::entry, kName_##entry>::kStub,

// The entries in binding order (the order of EMariaEntry and of CMariaEntryPoints).
#define NMDRV_MARIA_ENTRIES(X)                                                                      \
    X(mysql_get_client_info) X(mysql_get_server_info) X(mysql_init) X(mysql_real_connect) X(mysql_close) \
    X(mysql_escape_string) X(mysql_real_query) X(mysql_store_result) X(mysql_use_result)                 \
    X(mysql_free_result) X(mysql_fetch_fields) X(mysql_num_fields) X(mysql_fetch_lengths)                \
    X(mysql_data_seek) X(mysql_fetch_row) X(mysql_num_rows) X(mysql_insert_id) X(mysql_errno)            \
    X(mysql_error) X(mysql_affected_rows) X(mysql_next_result) X(mysql_set_character_set)               \
    X(mysql_ssl_set) X(mysql_options) X(mysql_real_escape_string)

NMDRV_MARIA_ENTRIES(NMDRV_ENTRY_NAME)

const CEntryBinding kBindings[] = {NMDRV_MARIA_ENTRIES(NMDRV_ENTRY_BINDING)};
// The two checks tie the list, the enum and the struct to one number of entries. They compare
// counts, not order: the enum has to be kept in the list's order by hand.
static_assert(sizeof(kBindings) / sizeof(kBindings[0]) == kMariaEntryCount);
static_assert(sizeof(CMariaEntryPoints) == kMariaEntryCount * sizeof(void*),
              "every entry of the table is in the binding list");

}  // namespace

// Constant-initialised, so that the stubs are in place before any other static runs.
constinit CMariaEntryPoints gMariaEntryPoints = {NMDRV_MARIA_ENTRIES(NMDRV_ENTRY_STUB)};

#undef NMDRV_MARIA_ENTRIES
#undef NMDRV_ENTRY_STUB
#undef NMDRV_ENTRY_BINDING
#undef NMDRV_ENTRY_NAME

void ThrowMissingClientFunction(const char16_t* name) { throw CTString(name); }

const char16_t* MariaEntryName(EMariaEntry entry) {
    if (entry < 0 || entry >= kMariaEntryCount) return nullptr;
    return kBindings[entry].name;
}

bool bMariaEntryBound(EMariaEntry entry) {
    if (entry < 0 || entry >= kMariaEntryCount) return false;
    return kBindings[entry].bound();
}

void ResetMariaEntryPoints() {
    for (const CEntryBinding& binding : kBindings) binding.store(nullptr);
}

int32_t BindMariaEntryPoints(plat::ModuleHandle module, const char16_t** missing) {
    for (int i = 0; i < kMariaEntryCount; ++i) {
        const CEntryBinding& binding = kBindings[i];
        void* function = plat::FindSymbol(module, binding.symbol);
        binding.store(function);
        // Indexes 0 to 19 are required and end the loop when missing; a gap from index 20 on only
        // leaves that entry's stub in place.
        if (function == nullptr && i < kMariaRequiredEntries) {
            if (missing != nullptr) *missing = binding.name;
            return 0;
        }
    }
    return 1;
}

unsigned long MariaEscapeString(MariaHandle* handle, char* to, const char* from, unsigned long length) {
    if (bMariaEntryBound(kEntryRealEscapeString))
        return gMariaEntryPoints.mysql_real_escape_string(handle, to, from, length);
    return gMariaEntryPoints.mysql_escape_string(to, from, length);
}
