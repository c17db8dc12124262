// A MariaDB connection of its own and statements on it, for the live statement and result tests: the
// host runtime stand-in bound (host values need its conversions and string allocator) and the driver's
// root in place (the packet diagnosis asks it for an error context).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/exports/driver_state.h"
#include "driver/exports/entry_points.h"
#include "driver/native_driver.h"
#include "host/error_context.h"
#include "host/host_services.h"
#include "host/host_value.h"
#include "host/vm_exports.h"
#include "mariadb/maria_connection.h"
#include "mariadb/maria_statement.h"
#include "platform/platform.h"
#include "tests/fakehost/fake_host_api.h"
#include "tests/fakehost/raw_slot.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/live/driver_root_fixture.h"

namespace livestatement {

using live::Narrow;
using live::Wide;

// The client flag that lets one text hold several statements.
constexpr int kClientMultiStatements = 65536;

// Gives each test an error context, an open connection and a way to make more connections and
// statements that clean themselves up. Connect and NewStatement take a reference on what they
// create and record it in the lists below, and TearDown gives those references back, so tests do
// not release these objects themselves. Statements from NewStatement report into the one shared
// context, which is where Error and ServerErrorNumber look.
class MariaStatementLive : public live::DriverRootTest {
protected:
    void SetUp() override {
        live::DriverRootTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's function, so it has to
        // be tested here before the server is used.
        if (IsSkipped() || HasFatalFailure()) return;
        context = CErrorContext::Create();
        context->AddHolder();
        connection = Connect();
        ASSERT_NE(connection, nullptr);
    }
    void TearDown() override {
        // Statements go before the connections they run on, and the context goes last because both
        // were given it. After an early return from SetUp the lists are empty and the context is
        // null, so only the base's part runs.
        for (CMariaStatement* s : statements_) ReleaseElement(nullptr, s);
        for (CMariaConnection* c : connections_) ReleaseElement(nullptr, c);
        if (context != nullptr) context->RemoveHolder();
        live::DriverRootTest::TearDown();
    }

    CMariaConnection* Connect() {
        auto* desc = new fakehost::FakeConnectionDesc();
        // The description stays in the fixture until after TearDown and so outlives the connection
        // that was given its pointer.
        descs_.emplace_back(desc);
        desc->dataSource = Wide(server().host);
        desc->user = Wide(server().user);
        desc->password = Wide(server().password);
        desc->database = Wide(server().database);
        desc->extendedInfo = u"Server Port=" + Wide(std::to_string(server().port)) + u";Client Flag=" +
                             Wide(std::to_string(kClientMultiStatements));
        auto* made = new CMariaConnection(u"live-statement", desc);
        AddRefElement(nullptr, made);
        // Recorded before connecting, so that TearDown also releases a connection whose attempt
        // failed.
        connections_.push_back(made);
        EXPECT_EQ(made->Connect(context, 0), 1) << Error();
        return made;
    }
    // Without an argument the statement runs on the fixture's main connection.
    CMariaStatement* NewStatement(CMariaConnection* on = nullptr) {
        auto* statement = new CMariaStatement(on != nullptr ? on : connection, context);
        IncrementRefCount(statement);
        statements_.push_back(statement);
        return statement;
    }
    std::string Error() { return Narrow(context->GetMessageText()); }
    // The server's number beneath the driver's error 22 (0 when there is none).
    int32_t ServerErrorNumber() {
        CXError* error = context->GetError();
        // Follows the first sub-error at each level until an error 22 yields its base code. With
        // no error at all the loop does not start and the result is 0.
        for (CXError* e = error; e != nullptr; e = e->GetSubErrorCount() > 0 ? e->GetSubError(0) : nullptr) {
            CErrorInfoValue value;
            if (e->GetIdentifier() == 22 && e->GetInfo(EIT_BASECODE, &value)) return static_cast<int32_t>(value.number);
        }
        return 0;
    }
    // The assertion returns from Run only, so the calling test goes on after a failure. Reset
    // closes the statement at once, though the object lives until TearDown.
    void Run(const std::u16string& sql) {
        CMariaStatement* s = NewStatement();
        ASSERT_EQ(s->Execute(sql.c_str(), nullptr, 0), 1) << Narrow(sql) << ": " << Error();
        s->Reset();
    }
    static std::optional<std::u16string> Text(CHostValue& value) {
        if (value.IsNull()) return std::nullopt;
        const char16_t* text = nullptr;
        // A marker text makes a failed read show up in a comparison, where an empty string or
        // nullopt could pass for a real value.
        if (value.GetWideText(&text) != kValueOk || text == nullptr) return u"<unreadable>";
        return std::u16string(text);
    }
    // Every remaining row of the statement's result as texts.
    std::vector<std::vector<std::optional<std::u16string>>> Rows(CMariaStatement* s) {
        std::vector<std::vector<std::optional<std::u16string>>> rows;
        // Starts at the statement's current position and leaves it at the end, so reading stored
        // rows again needs a SeekRow first.
        while (s->FetchNext() == 1 && !s->HasNoResult()) {
            std::vector<std::optional<std::u16string>> row;
            for (int32_t c = 0; c < s->GetColumnCount(); ++c) {
                CHostValue value;
                EXPECT_EQ(s->GetColumnText(&value, c, 0), 1) << Error();
                row.push_back(Text(value));
            }
            rows.push_back(row);
        }
        return rows;
    }

    CErrorContext* context = nullptr;
    CMariaConnection* connection = nullptr;

private:
    std::vector<std::unique_ptr<fakehost::FakeConnectionDesc>> descs_;
    std::vector<CMariaConnection*> connections_;
    std::vector<CMariaStatement*> statements_;
};

}  // namespace livestatement
