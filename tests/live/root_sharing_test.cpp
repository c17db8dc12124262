// Connections opened through the root are shared by key: every host object that gives the same
// description works on one server session, and a description that differs gets its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "driver/native_driver.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/live/direct_client.h"
#include "tests/live/driver_root_fixture.h"

namespace {

using live::Wide;

class RootSharingLive : public live::DriverRootTest {
protected:
    void SetUp() override {
        live::DriverRootTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(watcher_.Connect(server(), live::Transport::Tcp)) << watcher_.LastError();
    }
    void TearDown() override {
        watcher_.Close();
        live::DriverRootTest::TearDown();
    }
    void Describe(fakehost::FakeConnectionDesc& d, const std::u16string& extra) {
        d.dataSource = Wide(server().host);
        d.user = Wide(server().user);
        d.password = Wide(server().password);
        d.database = Wide(server().database);
        d.extendedInfo = u"Server Port=" + Wide(std::to_string(server().port)) + extra;
    }
    // Sessions of the test user on the server, the watcher's own left out.
    int Sessions() {
        auto n = watcher_.Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" +
                                 server().user + "' AND ID <> CONNECTION_ID()");
        return n ? std::stoi(*n) : -1;
    }
    // The server ends a closed session a moment after the client leaves: wait for it, boundedly.
    int SessionsAfterClose(int expected) {
        int seen = Sessions();
        for (int i = 0; i < 100 && seen != expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = Sessions();
        }
        return seen;
    }

    live::DirectClient watcher_;
};

TEST_F(RootSharingLive, OneKeyIsOneServerSession) {
    fakehost::FakeConnectionDesc first, same, other;
    Describe(first, u"");
    Describe(same, u"");
    Describe(other, u";Application Name=second");
    ASSERT_EQ(root_->Connect(&first), 1);
    ASSERT_EQ(root_->Connect(&same), 1);
    EXPECT_EQ(Sessions(), 1);
    ASSERT_EQ(root_->Connect(&other), 1);
    EXPECT_EQ(Sessions(), 2);

    // The shared session stays while one of its users still holds it.
    EXPECT_EQ(root_->Disconnect(&first), 1);
    EXPECT_EQ(Sessions(), 2);
    EXPECT_EQ(root_->Disconnect(&same), 1);
    EXPECT_EQ(root_->Disconnect(&other), 1);
    EXPECT_EQ(SessionsAfterClose(0), 0);
}

}  // namespace
