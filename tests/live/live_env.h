// Where the live tests find their MariaDB server.
//
// The CTest fixture starts a private server and writes an env file of shell lines
// (export NMDRV_TEST_HOST='127.0.0.1', ...). Its path is the NMDRV_TEST_ENV_FILE environment variable
// when set, else the NMDRV_TEST_ENV_FILE compile definition (the fixture's folder in the build tree). The
// password is not in that file: it is read from the 0600 file the env file names.
//
// A live test derives from live::LiveServerTest and reads server() in its body. When there is no env
// file, or it is incomplete, the test skips; with NMDRV_REQUIRE_SERVER set to anything but 0 it fails
// instead, so that CI cannot pass without having reached a server.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace live {

struct ServerEnv {
    std::string host;
    unsigned port = 0;
    std::string socket;
    std::string user;
    std::string password;
    std::string database;
    std::string sslCa;  // the CA that signed the server's certificate; empty when the server has no TLS
};

inline std::string EnvFilePath() {
    if (const char* path = std::getenv("NMDRV_TEST_ENV_FILE"); path && *path) return path;
#ifdef NMDRV_TEST_ENV_FILE
    return NMDRV_TEST_ENV_FILE;
#else
    return {};
#endif
}

inline bool ServerRequired() {
    const char* value = std::getenv("NMDRV_REQUIRE_SERVER");
    return value && *value && std::string(value) != "0";
}

// The NAME='value' pairs of an env file; the script writes no quotes inside values.
inline std::map<std::string, std::string> ReadEnvLines(std::istream& in) {
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("export ", 0) == 0) line.erase(0, 7);
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

// The server's description, or nullopt with the reason in *why.
inline std::optional<ServerEnv> LoadServerEnv(const std::string& envFile, std::string* why) {
    std::ifstream in(envFile);
    if (!in) {
        *why = "no test server: " + envFile + " does not exist (run the tests through ctest, or start one with "
               "scripts/mariadb-server.sh start DIR and set NMDRV_TEST_ENV_FILE=DIR/env)";
        return std::nullopt;
    }
    auto values = ReadEnvLines(in);
    ServerEnv env;
    env.host = values["NMDRV_TEST_HOST"];
    env.socket = values["NMDRV_TEST_SOCKET"];
    env.user = values["NMDRV_TEST_USER"];
    env.database = values["NMDRV_TEST_DATABASE"];
    env.sslCa = values["NMDRV_TEST_SSL_CA"];
    const std::string& port = values["NMDRV_TEST_PORT"];
    const auto parsed = std::from_chars(port.data(), port.data() + port.size(), env.port);
    if (parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() || env.port == 0 || env.port > 65535 ||
        env.host.empty() || env.user.empty() || env.database.empty()) {
        *why = "the test server's env file " + envFile + " is incomplete";
        return std::nullopt;
    }
    const std::string passwordFile = values["NMDRV_TEST_PASSWORD_FILE"];
    std::ifstream pw(passwordFile);
    if (!pw) {
        *why = "the test server's password file " + passwordFile + " cannot be read";
        return std::nullopt;
    }
    env.password.assign(std::istreambuf_iterator<char>(pw), std::istreambuf_iterator<char>());
    while (!env.password.empty() && (env.password.back() == '\n' || env.password.back() == '\r')) env.password.pop_back();
    return env;
}

// Read once per process: every live test sees the same server.
struct ServerLookup {
    std::optional<ServerEnv> env;
    std::string why;
};

inline const ServerLookup& Server() {
    static const ServerLookup lookup = [] {
        ServerLookup result;
        result.env = LoadServerEnv(EnvFilePath(), &result.why);
        return result;
    }();
    return lookup;
}

class LiveServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ServerLookup& lookup = Server();
        if (lookup.env) return;
        if (ServerRequired()) FAIL() << lookup.why;
        GTEST_SKIP() << lookup.why;
    }

    // Only valid once SetUp found a server (the test body does not run otherwise).
    const ServerEnv& server() const { return *Server().env; }
};

}  // namespace live
