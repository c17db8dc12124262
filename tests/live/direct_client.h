// A plain MariaDB client for live tests, independent of the driver: it proves the server fixture works
// and lets a test look at the server behind the driver's back (the general log, tables the driver wrote).
//
// It loads the system's client library (libmariadb.so.3) through the platform layer once per process and
// keeps it loaded until the process ends. Results come back as text; a NULL value is std::nullopt.
// Error texts are the client library's, which never contain the password.
#pragma once

#include "platform/platform.h"
#include "tests/live/live_env.h"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace live {

using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

enum class Transport { Tcp, Socket };

class DirectClient {
public:
    DirectClient() = default;
    ~DirectClient() { Close(); }
    DirectClient(const DirectClient&) = delete;
    DirectClient& operator=(const DirectClient&) = delete;

    // Connects as the test user with the given password (the server's own by default). With tls, the
    // connection is encrypted and the server's certificate is checked against server.sslCa.
    bool Connect(const ServerEnv& server, Transport transport, bool tls = false,
                 const std::string* password = nullptr) {
        Close();
        const Api* api = Library();
        if (!api) return Fail("libmariadb.so.3 cannot be loaded or lacks a needed function");
        handle_ = api->init(nullptr);
        if (!handle_) return Fail("mysql_init failed");
        unsigned int timeout = 10;
        api->options(handle_, kOptConnectTimeout, &timeout);
        if (tls) {
            api->sslSet(handle_, nullptr, nullptr, server.sslCa.c_str(), nullptr, nullptr);
            const char verify = 1;
            api->options(handle_, kOptSslVerifyServerCert, &verify);
        }
        const bool socket = transport == Transport::Socket;
        if (!api->realConnect(handle_, socket ? "localhost" : server.host.c_str(), server.user.c_str(),
                              (password ? *password : server.password).c_str(), server.database.c_str(),
                              socket ? 0 : server.port, socket ? server.socket.c_str() : nullptr, 0)) {
            Fail(api->error(handle_));
            Close();
            return false;
        }
        return true;
    }

    // Runs one statement; *rows (when given) receives its result rows, none for a statement without one.
    bool Query(const std::string& sql, Rows* rows = nullptr) {
        if (rows) rows->clear();
        const Api* api = Library();
        if (!handle_ || !api) return Fail("not connected");
        if (api->realQuery(handle_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
            return Fail(api->error(handle_));
        }
        void* result = api->storeResult(handle_);
        if (!result) {
            if (api->fieldCount(handle_) != 0) return Fail(api->error(handle_));
            return true;
        }
        const unsigned int fields = api->numFields(result);
        while (char** row = api->fetchRow(result)) {
            const unsigned long* lengths = api->fetchLengths(result);
            Row out;
            for (unsigned int i = 0; i < fields; ++i) {
                if (row[i]) out.emplace_back(std::string(row[i], lengths[i]));
                else out.emplace_back(std::nullopt);
            }
            if (rows) rows->push_back(std::move(out));
        }
        api->freeResult(result);
        return true;
    }

    // The first column of the first row of a query's result; nullopt for an error, no row or NULL.
    std::optional<std::string> Scalar(const std::string& sql) {
        Rows rows;
        if (!Query(sql, &rows) || rows.empty() || rows[0].empty()) return std::nullopt;
        return rows[0][0];
    }

    const std::string& LastError() const { return error_; }

    void Close() {
        if (handle_) Library()->close(handle_);
        handle_ = nullptr;
    }

private:
    // Values of the client library's enum mysql_option (a fixed part of its binary interface).
    static constexpr int kOptConnectTimeout = 0;
    static constexpr int kOptSslVerifyServerCert = 21;

    // The client library's C interface, bound by name.
    struct Api {
        void* (*init)(void*);
        int (*options)(void*, int, const void*);
        char (*sslSet)(void*, const char*, const char*, const char*, const char*, const char*);
        void* (*realConnect)(void*, const char*, const char*, const char*, const char*, unsigned int, const char*,
                             unsigned long);
        int (*realQuery)(void*, const char*, unsigned long);
        void* (*storeResult)(void*);
        unsigned int (*fieldCount)(void*);
        unsigned int (*numFields)(void*);
        char** (*fetchRow)(void*);
        unsigned long* (*fetchLengths)(void*);
        void (*freeResult)(void*);
        const char* (*error)(void*);
        void (*close)(void*);
    };

    static const Api* Library() {
        static const std::optional<Api> api = []() -> std::optional<Api> {
            plat::ModuleHandle module = plat::LoadModule(u"libmariadb.so.3");
            if (!module) return std::nullopt;
            bool complete = true;
            auto bind = [&](auto& entry, const char* name) {
                void* symbol = plat::FindSymbol(module, name);
                if (!symbol) complete = false;
                entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
            };
            Api a{};
            bind(a.init, "mysql_init");
            bind(a.options, "mysql_options");
            bind(a.sslSet, "mysql_ssl_set");
            bind(a.realConnect, "mysql_real_connect");
            bind(a.realQuery, "mysql_real_query");
            bind(a.storeResult, "mysql_store_result");
            bind(a.fieldCount, "mysql_field_count");
            bind(a.numFields, "mysql_num_fields");
            bind(a.fetchRow, "mysql_fetch_row");
            bind(a.fetchLengths, "mysql_fetch_lengths");
            bind(a.freeResult, "mysql_free_result");
            bind(a.error, "mysql_error");
            bind(a.close, "mysql_close");
            if (!complete) return std::nullopt;
            return a;
        }();
        return api ? &*api : nullptr;
    }

    bool Fail(const char* text) {
        error_ = text ? text : "";
        return false;
    }

    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace live
