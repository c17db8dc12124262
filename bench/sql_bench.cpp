// Reads one result of many rows of mixed column types twice in one run: through the driver's SQL
// functions (execute, fetch, every column's text), and through the client library's C interface
// directly, the floor that the driver is measured against. Prints both times and their ratio.
//
//   sql_bench [--rows N] [--host H] [--port P] [--socket PATH] [--user U] [--database D]
//             [--driver FILE] [--runtime FILE] [--client FILE]
//
// The password comes from the environment variable NMDRV_PASSWORD. The program (re)creates the table
// bench_rows in the database and leaves it there for the next run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "host/host_value.h"
#include "platform/platform.h"
#include "tests/fakehost/raw_slot.h"
#include "tools/driver_session.h"

namespace {

// Each index pairs with the argument list written at its CallSlot call; changing one without the
// other would call a different function with the wrong arguments.
constexpr size_t kFamilyExecute = 25;
constexpr size_t kFamilyCloseQuery = 26;
constexpr size_t kFamilyColumnCount = 28;
constexpr size_t kFamilyFetch = 30;
constexpr size_t kFamilyColumnText = 32;

// The client library's C interface, bound by name (its binary interface: unsigned long lengths).
struct ClientApi {
    void* (*init)(void*);
    // Arguments in order: handle, host, user, password, database, port, socket path, flags.
    void* (*realConnect)(void*, const char*, const char*, const char*, const char*, unsigned int, const char*,
                         unsigned long);
    int (*realQuery)(void*, const char*, unsigned long);
    void* (*storeResult)(void*);
    unsigned int (*numFields)(void*);
    char** (*fetchRow)(void*);
    // The lengths describe the row fetched last and belong to the result, so they must be asked
    // for again after every fetch.
    unsigned long* (*fetchLengths)(void*);
    void (*freeResult)(void*);
    const char* (*error)(void*);
    void (*close)(void*);
};

// Fills the table by symbol name and answers true only when all names were found; after false the
// entries must not be called, as some may be null. The module stays loaded because the entries
// point into it.
bool BindClient(const std::string& file, ClientApi* api) {
    plat::ModuleHandle module = plat::LoadModule(hostshell::Widen(file).c_str());
    if (module == nullptr) return false;
    bool complete = true;
    // Taking the entry by reference lets the cast pick up that field's own function pointer type,
    // so the signatures are stated once, in ClientApi.
    auto bind = [&](auto& entry, const char* name) {
        void* symbol = plat::FindSymbol(module, name);
        // Once a symbol is missing this stays false, even though the later names are still looked
        // up.
        complete = complete && symbol != nullptr;
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
    };
    bind(api->init, "mysql_init");
    bind(api->realConnect, "mysql_real_connect");
    bind(api->realQuery, "mysql_real_query");
    bind(api->storeResult, "mysql_store_result");
    bind(api->numFields, "mysql_num_fields");
    bind(api->fetchRow, "mysql_fetch_row");
    bind(api->fetchLengths, "mysql_fetch_lengths");
    bind(api->freeResult, "mysql_free_result");
    bind(api->error, "mysql_error");
    bind(api->close, "mysql_close");
    return complete;
}

// Both loops send this same text, so they read the same columns in the same order. It is an array,
// not a pointer, because ReadDirectly takes its length with sizeof.
const char kQuery[] = "SELECT id, qty, price, name, note, day, stamp, sparse FROM bench_rows ORDER BY id";

// What both loops compute from every value, so that neither can skip reading it.
struct Checksum {
    uint64_t units = 0;
    uint64_t nulls = 0;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Adds to *sum and *rows without clearing them, so the caller passes zeroed ones. Once the query
// is open, both ways out close it, which leaves the session ready for the next pass.
bool ReadThroughDriver(hostshell::DriverSession& session, Checksum* sum, long* rows) {
    void* family = session.Family();
    const std::u16string sql = hostshell::Widen(kQuery);
    int32_t query = 0;
    // Success needs both a non-zero answer and a query number written to `query`; that number
    // identifies the result in the calls below.
    if (CallSlot<int32_t>(family, kFamilyExecute, &query, session.ConnectionNumber(), sql.c_str(),
                          static_cast<const void*>(nullptr), int32_t{0}) == 0 ||
        query == 0) {
        return false;
    }
    int32_t columns = 0;
    CallSlot<int32_t>(family, kFamilyColumnCount, &columns, intptr_t{0}, query, intptr_t{0});
    CHostValue cell;
    while (CallSlot<int32_t>(family, kFamilyFetch, intptr_t{0}, query, intptr_t{0}) != 0) {
        // The driver counts columns from 1, the client library from 0.
        for (int32_t column = 1; column <= columns; ++column) {
            if (CallSlot<int32_t>(family, kFamilyColumnText, &cell, intptr_t{0}, query, column, intptr_t{0}) == 0) {
                CallSlot<int32_t>(family, kFamilyCloseQuery, intptr_t{0}, query);
                return false;
            }
            uint32_t length = 0;
            // NULL is tested first, so an empty text adds 0 to units and nothing to nulls.
            if (cell.IsNull()) ++sum->nulls;
            else if (cell.GetLength(&length) == kValueOk) sum->units += length;
        }
        ++*rows;
    }
    CallSlot<int32_t>(family, kFamilyCloseQuery, intptr_t{0}, query);
    return true;
}

// The counterpart of ReadThroughDriver with the same contract: it adds to the totals it is given,
// and the handle can run the next query afterwards.
bool ReadDirectly(const ClientApi& api, void* handle, Checksum* sum, long* rows) {
    if (api.realQuery(handle, kQuery, sizeof(kQuery) - 1) != 0) return false;
    // Brings the whole result into client memory before the first row is read, so the time covers
    // the full transfer and the row loop no longer waits for the server.
    void* result = api.storeResult(handle);
    if (result == nullptr) return false;
    const unsigned int fields = api.numFields(result);
    std::u16string text;
    while (char** row = api.fetchRow(result)) {
        const unsigned long* lengths = api.fetchLengths(result);
        for (unsigned int i = 0; i < fields; ++i) {
            // A null pointer marks SQL NULL; an empty text has a valid pointer and length 0.
            if (row[i] == nullptr) {
                ++sum->nulls;
                continue;
            }
            // The floor does what an application needs at least: every value as UTF-16 text.
            text.resize(lengths[i]);
            // The buffer offers as many units as the value has bytes: 11 bytes get room for 11
            // units. `made` is the count really written, and that is what is summed.
            const int made = plat::MultiByteToWide(65001, 0, row[i], static_cast<int>(lengths[i]), text.data(),
                                                   static_cast<int>(lengths[i]));
            sum->units += made > 0 ? static_cast<uint64_t>(made) : 0;
        }
        ++*rows;
    }
    // Without this, each pass would leave a full copy of the result in memory.
    api.freeResult(result);
    return true;
}

}  // namespace

// Exits with 2 for an unknown option, 1 when a step fails or the two paths disagree, and 0
// otherwise. The table is built through the driver before the direct connection opens, so building
// it is not timed.
int main(int argc, char** argv) {
    hostshell::ConnectionSettings settings;
    std::string driverFile = NMDRV_DEFAULT_DRIVER_FILE;
    std::string runtimeFile = NMDRV_DEFAULT_RUNTIME_FILE;
    std::string clientFile = "libmariadb.so.3";
    long wanted = 200000;
    // Options are name and value pairs; the bound keeps argv[i + 1] inside the array.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        // Text without a number parses as 0 and is raised to 1, so the sequence below has at least
        // one row.
        if (option == "--rows") wanted = std::max(1L, std::strtol(value.c_str(), nullptr, 10));
        else if (option == "--host") settings.host = value;
        else if (option == "--port") settings.port = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else if (option == "--socket") settings.socket = value;
        else if (option == "--user") settings.user = value;
        else if (option == "--database") settings.database = value;
        else if (option == "--driver") driverFile = value;
        else if (option == "--runtime") runtimeFile = value;
        else if (option == "--client") clientFile = value;
        else {
            std::fprintf(stderr, "sql_bench: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (const char* password = std::getenv("NMDRV_PASSWORD")) settings.password = password;

    hostshell::DriverSession session;
    std::string why;
    hostshell::StatementOutcome outcome;
    if (!session.Load(driverFile, runtimeFile, &why)) {
        std::fprintf(stderr, "sql_bench: %s\n", why.c_str());
        return 1;
    }
    if (!session.Connect(settings, &outcome)) {
        std::fprintf(stderr, "sql_bench: connect failed: %s\n", outcome.message.c_str());
        return 1;
    }
    // Values depend only on seq, so reruns with the same count give the same data. Row 10 has qty
    // 79190, price 0.10, a note of 11 letters k and sparse 10. Only multiples of 10 fill sparse,
    // so 200000 rows hold 180000 NULLs. The seq_1_to_N table comes from MariaDB's Sequence engine.
    const std::string setup[] = {
        "DROP TABLE IF EXISTS bench_rows",
        "CREATE TABLE bench_rows (id INT PRIMARY KEY, qty BIGINT, price DECIMAL(12,2), name VARCHAR(40), "
        "note TEXT, day DATE, stamp DATETIME, sparse INT NULL)",
        "INSERT INTO bench_rows SELECT seq, seq * 7919, seq / 100, CONCAT('item-', seq), "
        "REPEAT(CHAR(97 + seq % 26), 1 + seq % 60), DATE_ADD('2000-01-01', INTERVAL seq % 9000 DAY), "
        "DATE_ADD('2020-01-01 00:00:00', INTERVAL seq SECOND), IF(seq % 10 = 0, seq, NULL) "
        "FROM seq_1_to_" + std::to_string(wanted),
    };
    for (const std::string& sql : setup) {
        outcome = session.Run(sql);
        if (!outcome.ok) {
            std::fprintf(stderr, "sql_bench: %s: %s\n", sql.c_str(), outcome.message.c_str());
            return 1;
        }
    }

    ClientApi api{};
    if (!BindClient(clientFile, &api)) {
        std::fprintf(stderr, "sql_bench: the client library %s cannot be loaded\n", clientFile.c_str());
        return 1;
    }
    void* handle = api.init(nullptr);
    // A socket path takes precedence over host and port: the client library uses a Unix socket for
    // the host name localhost, and the port is passed as 0.
    const bool socket = !settings.socket.empty();
    if (handle == nullptr ||
        api.realConnect(handle, socket ? "localhost" : settings.host.c_str(), settings.user.c_str(),
                        settings.password.c_str(), settings.database.c_str(), socket ? 0 : settings.port,
                        socket ? settings.socket.c_str() : nullptr, 0) == nullptr) {
        std::fprintf(stderr, "sql_bench: direct connect failed: %s\n", handle ? api.error(handle) : "no handle");
        return 1;
    }

    // One untimed pass each warms the server's buffers, then the timed passes alternate.
    constexpr int kPasses = 3;
    double driverBest = 0;
    double directBest = 0;
    Checksum driverSum;
    Checksum directSum;
    long driverRows = 0;
    long directRows = 0;
    // Runs four times, 0 to 3, and pass 0 is left out of the results.
    for (int pass = 0; pass <= kPasses; ++pass) {
        // Fresh totals for each pass, since both readers add to what they receive.
        Checksum a;
        Checksum b;
        long rowsA = 0;
        long rowsB = 0;
        const auto t0 = std::chrono::steady_clock::now();
        if (!ReadThroughDriver(session, &a, &rowsA)) {
            std::fprintf(stderr, "sql_bench: the driver's read failed\n");
            return 1;
        }
        // One clock reading ends the driver's interval and starts the direct one.
        const auto t1 = std::chrono::steady_clock::now();
        if (!ReadDirectly(api, handle, &b, &rowsB)) {
            std::fprintf(stderr, "sql_bench: the direct read failed: %s\n", api.error(handle));
            return 1;
        }
        const auto t2 = std::chrono::steady_clock::now();
        if (pass == 0) continue;
        const double driverTime = Seconds(t1 - t0);
        const double directTime = Seconds(t2 - t1);
        // Pass 1 sets the first value, because no time could be below the initial 0. Times of 1.3,
        // 1.1 and 1.2 leave 1.1.
        if (pass == 1 || driverTime < driverBest) driverBest = driverTime;
        if (pass == 1 || directTime < directBest) directBest = directTime;
        // The table does not change between passes, so the last pass's totals stand for all of
        // them.
        driverSum = a;
        directSum = b;
        driverRows = rowsA;
        directRows = rowsB;
    }
    api.close(handle);
    session.Close();

    std::printf("rows: %ld (driver) %ld (direct)\n", driverRows, directRows);
    std::printf("values: %llu characters, %llu NULL (driver); %llu characters, %llu NULL (direct)\n",
                static_cast<unsigned long long>(driverSum.units), static_cast<unsigned long long>(driverSum.nulls),
                static_cast<unsigned long long>(directSum.units), static_cast<unsigned long long>(directSum.nulls));
    std::printf("driver (SQL functions): %.3f s\n", driverBest);
    std::printf("direct (client C interface): %.3f s\n", directBest);
    // 0.6 s against 0.4 s prints 1.50; a direct time of 0 prints 0.00 instead of dividing by it.
    std::printf("ratio driver/direct: %.2f\n", directBest > 0 ? driverBest / directBest : 0.0);
    // Row and NULL counts decide the exit code; character totals are only printed.
    return driverRows == directRows && driverSum.nulls == directSum.nulls ? 0 : 1;
}
