// A host's session with the driver library: what the runtime's SQL layer does to load the driver and
// run SQL through its SQL functions.
//
// The library is loaded by file name and used only through its exported entry points and the slots of
// the objects they hand out (the root, the SQL function family, error contexts), exactly as the host
// calls them. A host runtime stand-in (the test runtime library) supplies the machine functions and
// services that the driver binds at attach.
//
// Ownership: the session owns both libraries, the root and the family references it took; Close (or
// the destructor) disconnects, releases them in the host's order and terminates the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fakehost/sql_layer.h"

namespace hostshell {

// What the host's connection description holds.
struct ConnectionSettings {
    std::string host = "127.0.0.1";
    unsigned port = 0;
    std::string socket;
    std::string user;
    std::string password;
    std::string database;
    // Further "key=value;..." options of the extended information.
    std::string options;
};

// One statement's outcome.
struct StatementOutcome {
    bool ok = false;
    // Result columns and rows; a NULL value is nullopt. Empty columns for a statement without result.
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    // The error: the driver's error code, the server's native number (0 when none) and the message.
    int32_t errorCode = 0;
    int32_t nativeCode = 0;
    std::string message;
};

class DriverSession {
public:
    DriverSession() = default;
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    // Loads the runtime stand-in and the driver, starts the library and gets the SQL function family.
    // False with the reason in *why.
    bool Load(const std::string& driverFile, const std::string& runtimeFile, std::string* why);
    // Connects with the settings; false with the error in *outcome.
    bool Connect(const ConnectionSettings& settings, StatementOutcome* outcome);
    // Runs one statement and reads its whole result.
    StatementOutcome Run(const std::string& sql);
    void Close();

    // For programs that call the family's slots themselves (the benchmark): the family, with no
    // reference added, and the connection number of Connect.
    void* Family() const { return family_; }
    int32_t ConnectionNumber() const { return connection_; }

private:
    struct Exports;
    // The family's or a query's error, read through the error context's slots.
    void ReadError(void* errorContext, StatementOutcome* outcome);

    plat::ModuleHandle runtime_ = nullptr;
    plat::ModuleHandle driver_ = nullptr;
    void* root_ = nullptr;
    void* family_ = nullptr;
    int32_t connection_ = 0;
    bool started_ = false;
    bool ownAttached_ = false;
    fakehost::FakeConnectionDesc description_;
};

// UTF-8 to UTF-16 and back, for the texts the shell exchanges with the driver.
std::u16string Widen(const std::string& text);
std::string Narrow(const char16_t* text);

}  // namespace hostshell
