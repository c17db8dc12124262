// The host shell: runs SQL against a MariaDB server through the driver library, as an application of
// the runtime would, and prints what comes back.
//
//   host_shell [options] [SQL ...]
//
// Each SQL argument is one statement; without any, statements are read from standard input, separated
// by ";" at the end of a line. The password comes from the environment variable named by
// --password-env (NMDRV_PASSWORD by default) or, when that is not set, from a prompt on the terminal
// without echo; it is never printed. Results print as aligned tables with their row count, statements
// without result as their affected rows, errors with the driver's and the server's numbers. --batch
// prints results as tab-separated lines with a header (NULL as "NULL"), the form of the command-line
// client's batch mode, so that both can be compared.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/driver_session.h"

namespace {

struct ShellOptions {
    hostshell::ConnectionSettings connection;
    std::string passwordVariable = "NMDRV_PASSWORD";
    std::string driverFile = NMDRV_DEFAULT_DRIVER_FILE;
    std::string runtimeFile = NMDRV_DEFAULT_RUNTIME_FILE;
    bool batch = false;
    std::vector<std::string> statements;
};

void PrintUsage() {
    std::cerr << "usage: host_shell [--host H] [--port P] [--socket PATH] [--user U] [--database D]\n"
                 "                  [--options \"key=value;...\"] [--password-env NAME] [--batch]\n"
                 "                  [--driver FILE] [--runtime FILE] [SQL ...]\n";
}

bool ParsePort(const std::string& text, unsigned* port) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    *port = value;
    return true;
}

bool ParseArguments(int argc, char** argv, ShellOptions* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string port;
        bool ok = true;
        if (argument == "--host") ok = value(&options->connection.host);
        else if (argument == "--port") ok = value(&port) && ParsePort(port, &options->connection.port);
        else if (argument == "--socket") ok = value(&options->connection.socket);
        else if (argument == "--user") ok = value(&options->connection.user);
        else if (argument == "--database") ok = value(&options->connection.database);
        else if (argument == "--options") ok = value(&options->connection.options);
        else if (argument == "--password-env") ok = value(&options->passwordVariable);
        else if (argument == "--driver") ok = value(&options->driverFile);
        else if (argument == "--runtime") ok = value(&options->runtimeFile);
        else if (argument == "--batch") options->batch = true;
        else if (argument.rfind("--", 0) == 0) ok = false;
        else options->statements.push_back(argument);
        if (!ok) {
            std::cerr << "host_shell: bad or incomplete option " << argument << "\n";
            return false;
        }
    }
    return true;
}

// Reads a line from the terminal with echo off. The terminal is switched with the stty command
// because this program touches the operating system only through the platform layer, which has no
// terminal control.
std::string PromptPassword() {
    std::cerr << "Password: " << std::flush;
    const bool quiet = std::system("stty -echo 2>/dev/null") == 0;
    std::string password;
    std::getline(std::cin, password);
    if (quiet && std::system("stty echo 2>/dev/null") != 0) std::cerr << "\n(could not restore the echo)";
    std::cerr << "\n";
    return password;
}

// Statements from a text: split at ";" that ends a line (outside quotes), blank ones dropped.
std::vector<std::string> SplitStatements(const std::string& text) {
    std::vector<std::string> statements;
    std::string current;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\' && i + 1 < text.size()) {
                current += c;
                current += text[++i];
                continue;
            }
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == ';') {
            statements.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    statements.push_back(current);
    std::vector<std::string> kept;
    for (std::string& statement : statements) {
        const size_t first = statement.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) continue;
        const size_t last = statement.find_last_not_of(" \t\r\n");
        kept.push_back(statement.substr(first, last - first + 1));
    }
    return kept;
}

// Display width of a UTF-8 text: one column per character.
size_t Width(const std::string& text) {
    size_t width = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++width;
    }
    return width;
}

void PrintTable(const hostshell::StatementOutcome& outcome) {
    const size_t columns = outcome.columns.size();
    std::vector<size_t> widths(columns);
    auto cell = [](const std::optional<std::string>& value) { return value ? *value : std::string("NULL"); };
    for (size_t c = 0; c < columns; ++c) {
        widths[c] = Width(outcome.columns[c]);
        for (const auto& row : outcome.rows) widths[c] = std::max(widths[c], Width(cell(row[c])));
    }
    std::string rule = "+";
    for (size_t w : widths) rule += std::string(w + 2, '-') + "+";
    auto line = [&](auto text) {
        std::string out = "|";
        for (size_t c = 0; c < columns; ++c) {
            const std::string value = text(c);
            out += " " + value + std::string(widths[c] - Width(value), ' ') + " |";
        }
        std::cout << out << "\n";
    };
    std::cout << rule << "\n";
    line([&](size_t c) { return outcome.columns[c]; });
    std::cout << rule << "\n";
    for (const auto& row : outcome.rows) line([&](size_t c) { return cell(row[c]); });
    std::cout << rule << "\n";
    const size_t count = outcome.rows.size();
    std::cout << count << (count == 1 ? " row" : " rows") << " in set\n\n";
}

void PrintBatch(const hostshell::StatementOutcome& outcome) {
    auto join = [](const auto& values, auto text) {
        std::string out;
        for (size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "\t" : "") + text(values[i]);
        return out;
    };
    std::cout << join(outcome.columns, [](const std::string& name) { return name; }) << "\n";
    for (const auto& row : outcome.rows) {
        std::cout << join(row, [](const std::optional<std::string>& v) { return v ? *v : std::string("NULL"); })
                  << "\n";
    }
}

void PrintError(const hostshell::StatementOutcome& outcome) {
    std::cerr << "ERROR " << outcome.errorCode;
    if (outcome.nativeCode != 0) std::cerr << " (server " << outcome.nativeCode << ")";
    std::cerr << ": " << outcome.message << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    ShellOptions options;
    if (!ParseArguments(argc, argv, &options)) {
        PrintUsage();
        return 2;
    }
    if (const char* password = std::getenv(options.passwordVariable.c_str())) {
        options.connection.password = password;
    } else {
        options.connection.password = PromptPassword();
    }
    if (options.statements.empty()) {
        std::ostringstream input;
        input << std::cin.rdbuf();
        options.statements = SplitStatements(input.str());
    }

    hostshell::DriverSession session;
    std::string why;
    if (!session.Load(options.driverFile, options.runtimeFile, &why)) {
        std::cerr << "host_shell: " << why << "\n";
        return 1;
    }
    hostshell::StatementOutcome connected;
    if (!session.Connect(options.connection, &connected)) {
        PrintError(connected);
        return 1;
    }
    int status = 0;
    for (const std::string& sql : options.statements) {
        const hostshell::StatementOutcome outcome = session.Run(sql);
        if (!outcome.ok) {
            PrintError(outcome);
            status = 1;
            continue;
        }
        if (!outcome.columns.empty()) {
            if (options.batch) PrintBatch(outcome);
            else PrintTable(outcome);
        } else if (!options.batch) {
            // The SQL functions give no affected-row count of their own: the server keeps it for the
            // session's next statement.
            const hostshell::StatementOutcome count = session.Run("SELECT ROW_COUNT()");
            const std::string rows = count.ok && !count.rows.empty() && count.rows[0][0] ? *count.rows[0][0] : "?";
            std::cout << "Query OK, " << rows << (rows == "1" ? " row" : " rows") << " affected\n\n";
        }
    }
    session.Close();
    return status;
}
