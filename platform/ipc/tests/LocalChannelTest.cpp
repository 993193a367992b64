/*
 * Exercises LocalChannel over real sockets in a folder made for each test. Usually one channel is
 * served on a second thread while the test thread sends from another channel or from a raw socket.
 * Results that the serving thread writes, such as handler counts and log lines, are plain
 * variables, so the tests set the stop flag and join before reading them.
 */
#include "LocalChannel.h"

#include "foundation/ByteOrder.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace qx::ipc;
using namespace std::chrono_literals;

const uint32_t kCheck = FourCC("CkSt");
const uint32_t kData = FourCC("Data");
const uint32_t kToAgent = FourCC("evPW");
const uint32_t kToApp = FourCC("wkQX");

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ipc-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would bring old socket files along.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        chmod(dir_.c_str(), 0700);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The log callback keeps a pointer to the fixture and runs on whichever thread works the
    // channel, so logged_ is read only after that thread is joined.
    std::unique_ptr<LocalChannel> listen(const std::string& name) {
        std::string error;
        auto c = LocalChannel::Listen((dir_ / name).string(), &error);
        EXPECT_TRUE(c) << error;
        if (c)
            c->setLogLine([this](const std::string& line) { logged_.push_back(line); });
        return c;
    }
    // A thread that serves `c` until stopped.
    std::thread serving(LocalChannel& c, std::atomic<bool>& stop) {
        // Both references are captured, so the channel and the flag must outlive the thread. The
        // short serve timeout lets the loop look at the flag again soon after it is set.
        return std::thread([&] {
            while (!stop)
                c.serve(20ms);
        });
    }
    int rawConnect(const std::string& name) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string p = (dir_ / name).string();
        // No terminator is copied: the zeroed struct already provides it.
        std::memcpy(a.sun_path, p.data(), p.size());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }
    // Reads until the peer closes; false when it kept the connection open.
    static bool closedByPeer(int fd) {
        // Limits each recv to three seconds, so a peer that keeps the connection open gives false
        // rather than a hung test.
        timeval tv{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char b[256];
        for (;;) {
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
        }
    }
    std::filesystem::path dir_;
    std::vector<std::string> logged_;
};

TEST_F(Channel, RequestAndReply) {
    auto agent = listen("agent");
    auto app = listen("app");
    agent->setHandler(kToAgent, kCheck,
                      [](const LocalMessage&, LocalMessage& reply) { reply.putLong(FourCC("Rtrn"), 2); });
    std::atomic<bool> stop{false};
    std::thread t = serving(*agent, stop);
    LocalMessage check;
    check.eventClass = kToAgent;
    check.eventId = kCheck;
    check.wantsReply = true;
    LocalMessage reply;
    EXPECT_EQ(app->send(agent->path(), check, &reply, 5s), SendResult::Replied);
    EXPECT_TRUE(reply.isReply);
    EXPECT_EQ(reply.int32(FourCC("Rtrn")), 2);

    // Without a reply asked for, the send returns at once.
    check.wantsReply = false;
    // A null reply pointer is fine here because no reply is expected.
    EXPECT_EQ(app->send(agent->path(), check, nullptr, 5s), SendResult::Sent);
    stop = true;
    t.join();
}

TEST_F(Channel, NobodyThereOrNoAnswer) {
    auto app = listen("app");
    LocalMessage m;
    m.eventClass = kToAgent;
    m.eventId = kCheck;
    m.wantsReply = true;
    // No file exists at this path, so the send ends with NoPeer without using up its second.
    EXPECT_EQ(app->send((dir_ / "nobody").string(), m, nullptr, 1s), SendResult::NoPeer);

    // A peer that never handles the event: it closes without a reply.
    auto agent = listen("agent");
    std::atomic<bool> stop{false};
    std::thread t = serving(*agent, stop);
    // Failed rather than TimedOut: the closed connection ends the wait well before the five
    // seconds are over.
    EXPECT_EQ(app->send(agent->path(), m, nullptr, 5s), SendResult::Failed);
    stop = true;
    t.join();

    // A peer that accepts and then says nothing: bounded by the time-out.
    auto silent = listen("silent");
    const auto start = std::chrono::steady_clock::now();
    // Nothing calls serve() on this channel. The kernel still completes the connection from the
    // listen queue, so the sender gets through and then waits in vain.
    EXPECT_EQ(app->send(silent->path(), m, nullptr, 300ms), SendResult::TimedOut);
    // The bound is ten times the timeout, to leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// Both programs ask each other, waiting, at the same moment: each answers
// the other's request while it waits for its own reply.
TEST_F(Channel, CrossedWaitingRequestsDoNotDeadlock) {
    auto agent = listen("agent");
    auto app = listen("app");
    agent->setHandler(kToAgent, kCheck,
                      [](const LocalMessage&, LocalMessage& r) { r.putLong(FourCC("Rtrn"), 10); });
    app->setHandler(kToApp, kData,
                    [](const LocalMessage&, LocalMessage& r) { r.putLong(FourCC("Rtrn"), 1); });
    // Repeated because the two threads interleave differently each time, and a deadlock may need
    // one particular order.
    for (int round = 0; round < 20; ++round) {
        SendResult fromApp{}, fromAgent{};
        // Counts the sides that have their answer. Each thread serves until it reaches 2; if one
        // stopped at its own reply, the other's request could sit unanswered until its ten seconds
        // ran out.
        std::atomic<int> done{0};
        LocalMessage replyToApp, replyToAgent;
        std::thread a([&] {
            LocalMessage m;
            m.eventClass = kToAgent;
            m.eventId = kCheck;
            m.wantsReply = true;
            fromApp = app->send(agent->path(), m, &replyToApp, 10s);
            ++done;
            // Like an event loop: go on serving after our own answer came.
            while (done < 2)
                app->serve(10ms);
        });
        std::thread b([&] {
            LocalMessage m;
            m.eventClass = kToApp;
            m.eventId = kData;
            m.wantsReply = true;
            fromAgent = agent->send(app->path(), m, &replyToAgent, 10s);
            ++done;
            while (done < 2)
                agent->serve(10ms);
        });
        a.join();
        b.join();
        // Checked only after both joins, because a failed ASSERT returns at once and destroying a
        // joinable thread ends the program.
        ASSERT_EQ(fromApp, SendResult::Replied) << round;
        ASSERT_EQ(fromAgent, SendResult::Replied) << round;
        // The handlers answer with different values, 10 and 1, so a reply delivered to the wrong
        // side would show.
        EXPECT_EQ(replyToApp.int32(FourCC("Rtrn")), 10);
        EXPECT_EQ(replyToAgent.int32(FourCC("Rtrn")), 1);
    }
}

TEST_F(Channel, OversizedOrMalformedMessagesAreDroppedAndClosed) {
    auto agent = listen("agent");
    int handled = 0;
    agent->setHandler(kToAgent, kCheck, [&](const LocalMessage&, LocalMessage&) { ++handled; });
    std::atomic<bool> stop{false};
    std::thread t = serving(*agent, stop);

    const int big = rawConnect("agent");
    uint8_t header[4];
    // Announces 1048576 bytes against a limit of 65536. No body follows, so the close must come
    // from the length alone.
    qx::bytes::putLe32(header, 1u << 20);
    ASSERT_EQ(::send(big, header, 4, 0), 4);
    EXPECT_TRUE(closedByPeer(big));
    ::close(big);

    const int junk = rawConnect("agent");
    // A correct length of 8 in little-endian order, then eight bytes that do not start with the
    // magic, so this frame is read in full and refused by the decoder.
    const uint8_t frame[] = {8, 0, 0, 0, 'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
    ASSERT_EQ(::send(junk, frame, sizeof frame, 0), static_cast<ssize_t>(sizeof frame));
    EXPECT_TRUE(closedByPeer(junk));
    ::close(junk);
    stop = true;
    t.join();
    EXPECT_EQ(handled, 0);
    // One line for each dropped connection. ASSERT stops the test before logged_[0] could be read
    // from an empty list.
    ASSERT_EQ(logged_.size(), 2u);
    EXPECT_NE(logged_[0].find("dropped"), std::string::npos);
}

TEST_F(Channel, PeersOfAnotherUserAreRefused) {
    auto agent = listen("agent");
    auto app = listen("app");
    int handled = 0;
    agent->setHandler(kToAgent, kCheck, [&](const LocalMessage&, LocalMessage&) { ++handled; });
    // The agent sees its caller as another user.
    agent->setPeerUidForTesting([](int) { return getuid() + 1; });
    std::atomic<bool> stop{false};
    std::thread t = serving(*agent, stop);
    LocalMessage m;
    m.eventClass = kToAgent;
    m.eventId = kCheck;
    m.wantsReply = true;
    // The agent drops the connection unanswered, which the caller sees as Failed; Refused is kept
    // for the caller's own check of the endpoint.
    EXPECT_EQ(app->send(agent->path(), m, nullptr, 3s), SendResult::Failed);
    stop = true;
    t.join();
    EXPECT_EQ(handled, 0);

    // The caller sees the endpoint as another user's: nothing is sent.
    app->setPeerUidForTesting([](int) { return getuid() + 1; });
    // The agent's thread has ended by now, so Refused can come only from the check on the app's
    // side, made before any waiting.
    EXPECT_EQ(app->send(agent->path(), m, nullptr, 3s), SendResult::Refused);
    EXPECT_TRUE(PeerAllowed(getuid(), getuid()));
    EXPECT_FALSE(PeerAllowed(getuid() + 1, getuid()));
}

TEST_F(Channel, StaleSocketOfOursIsReplaced) {
    { auto first = listen("agent"); }
    // The file of a crashed copy stays behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string p = (dir_ / "agent").string();
    std::memcpy(a.sun_path, p.data(), p.size());
    // bind creates the socket file and close leaves it there, with nobody listening. It also shows
    // that the first channel removed its own file, since bind fails on an existing path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    EXPECT_TRUE(listen("agent"));
}

TEST_F(Channel, RuntimeFolderIsPrivate) {
    const std::string runtime = (dir_ / "run").string();
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    // The environment belongs to the whole process, so the variable is removed again below.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string error;
    const std::string folder = PrivateRuntimeFolder("pagewick", &error);
    ASSERT_EQ(folder, runtime + "/pagewick") << error;
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask strips the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder others may enter, or a link, is not used.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(PrivateRuntimeFolder("pagewick", &error), "");
    // The folder has to go before a link can take its name.
    std::filesystem::remove(folder);
    std::filesystem::create_directory_symlink("/tmp", folder);
    EXPECT_EQ(PrivateRuntimeFolder("pagewick", &error), "");
    unsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(EndpointPath("/r", "com.example.agent"), "/r/com.example.agent");
    // ".hidden" holds only permitted characters, so its refusal shows that a leading dot is ruled
    // out as well.
    for (const char* bad : {"", "../x", "a/b", ".hidden", "a b", "semi;colon"})
        EXPECT_EQ(EndpointPath("/r", bad), "") << bad;
}

} // namespace
