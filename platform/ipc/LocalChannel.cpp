/*
 * Carries one length-prefixed message per connection over Unix stream sockets between processes of
 * one user. Listen binds the path; serve runs pollOnce, where advance fills each connection's
 * buffer, decodes a complete frame and has answer run the matching handler and write the reply.
 * send uses a connection of its own and keeps calling pollOnce while it waits, so handlers can run
 * inside send and may themselves call send. These nested calls share connections_, and no lock is
 * taken here.
 */
#include "LocalChannel.h"

#include "foundation/ByteOrder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qx::ipc {
namespace {

using Clock = std::chrono::steady_clock;

// A peer that connects and then stalls mid-frame is dropped after this.
constexpr auto kStalledPeer = std::chrono::seconds(5);

// lstat does not follow a link, so a link in the folder's place fails the directory test. A
// missing folder is created and then examined again, so a new one passes the same checks as an old
// one.
bool SafePrivateFolder(const std::string& path, std::string* error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT || mkdir(path.c_str(), 0700) != 0 || lstat(path.c_str(), &info) != 0) {
            if (error)
                *error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    // Any permission for group or others is refused: mode 0750 leaves 050 after the mask.
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        if (error)
            *error = path + " is not a private folder of this user";
        return false;
    }
    return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The size must stay below the array's, so that the zeroed memory leaves a terminating zero
    // after the path. An empty path is refused because Linux gives a leading zero byte another
    // meaning, the abstract namespace.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

std::vector<uint8_t> Frame(const LocalMessage& m) {
    const std::vector<uint8_t> body = EncodeBody(m);
    std::vector<uint8_t> frame(4 + body.size());
    // The length counts the body alone, in little-endian order: a body of 300 bytes makes a frame
    // of 304 that starts 2C 01 00 00.
    qx::bytes::putLe32(frame.data(), static_cast<uint32_t>(body.size()));
    if (!body.empty())
        std::memcpy(frame.data() + 4, body.data(), body.size());
    return frame;
}

// Small frames on a local socket: written whole, with a deadline so a
// peer that stops reading cannot hold us.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process. MSG_DONTWAIT is needed because the socket made in send is a blocking one.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline is looked at only when the socket is full. Less than a millisecond left
            // rounds down to 0 and counts as expired. The result of poll is not needed, since the
            // next send shows whether there is room.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        return false;
    }
    return true;
}

uint64_t HandlerKey(uint32_t eventClass, uint32_t eventId) {
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. Class 2
    // and event 5 give 0x0000000200000005.
    return (static_cast<uint64_t>(eventClass) << 32) | eventId;
}

} // namespace

// A connection being read frame by frame, without blocking.
struct LocalChannel::Connection {
    int fd = -1;
    std::vector<uint8_t> buffer;
    // Set once and not renewed by later data, so the stall limit covers the whole message and a
    // slow trickle of bytes does not extend it.
    Clock::time_point opened = Clock::now();
    ~Connection() {
        if (fd >= 0)
            ::close(fd);
    }
    // 1: a whole frame is in body; 0: not yet; -1: broken or too large.
    int frame(std::vector<uint8_t>& body) const {
        if (buffer.size() < 4)
            return 0;
        const uint32_t length = qx::bytes::getLe32(buffer.data());
        // Tested as soon as the length is known, so an oversized message is refused without
        // waiting for its body.
        if (length > kMaxFrameBytes)
            return -1;
        if (buffer.size() < 4 + static_cast<size_t>(length))
            return 0;
        if (buffer.size() > 4 + static_cast<size_t>(length))
            return -1; // one message a connection
        body.assign(buffer.begin() + 4, buffer.end());
        return 1;
    }
    // false when the peer has closed or the read failed.
    bool fill() {
        uint8_t chunk[4096];
        // Reads until the socket is empty. A result of 0 is the peer's close and gives false, but
        // bytes gathered before it stay in the buffer for frame().
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                buffer.insert(buffer.end(), chunk, chunk + n);
                // Stops here so that a peer that keeps sending cannot grow the buffer without
                // limit. With this many bytes frame() gives -1 whatever length was announced.
                if (buffer.size() > kMaxFrameBytes + 4)
                    return true; // frame() reports it
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
};

std::string PrivateRuntimeFolder(const std::string& name, std::string* error) {
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        base = runtime;
        // A runtime folder that fails the check is passed over for the one in /tmp, such as
        // /tmp/app-1000 for the name app and user 1000. The error text may then be set although a
        // folder is returned, so the caller must go by the result.
        if (!SafePrivateFolder(base, error))
            base.clear();
    }
    const std::string folder =
        base.empty() ? "/tmp/" + name + "-" + std::to_string(getuid()) : base + "/" + name;
    return SafePrivateFolder(folder, error) ? folder : std::string();
}

std::string EndpointPath(const std::string& folder, const std::string& endpointName) {
    // Refusing a leading dot rules out "." and "..", and the character test below rules out
    // slashes, so the result is always directly inside folder.
    if (folder.empty() || endpointName.empty() || endpointName.size() > 64 || endpointName[0] == '.')
        return {};
    for (const char c : endpointName) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_';
        if (!ok)
            return {};
    }
    return folder + "/" + endpointName;
}

bool PeerAllowed(uid_t peerUid, uid_t ownUid) {
    // Plain equality, so root is refused as well unless we run as root. The -1 that peerUid
    // returns on failure matches no real user.
    return peerUid == ownUid;
}

std::unique_ptr<LocalChannel> LocalChannel::Listen(const std::string& socketPath, std::string* error) {
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) {
        if (error)
            *error = "endpoint path too long: " + socketPath;
        return nullptr;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    // A socket file left by a copy of us that died is ours to replace; the
    // folder is private, so nobody else can have put anything there.
    struct stat info {};
    // bind fails when anything exists at the path, so an old socket has to go first. Anything else
    // found there is left alone and makes bind report the error.
    if (lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid())
        ::unlink(socketPath.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        if (error)
            *error = socketPath + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ::chmod(socketPath.c_str(), 0600);
    return std::unique_ptr<LocalChannel>(new LocalChannel(fd, socketPath));
}

LocalChannel::LocalChannel(int listenFd, std::string path) : listenFd_(listenFd), path_(std::move(path)) {}

LocalChannel::~LocalChannel() {
    connections_.clear();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

void LocalChannel::setHandler(uint32_t eventClass, uint32_t eventId, Handler handler) {
    const uint64_t key = HandlerKey(eventClass, eventId);
    // One handler per key: setting it again replaces the earlier one.
    for (auto& [k, h] : handlers_) {
        if (k == key) {
            h = std::move(handler);
            return;
        }
    }
    handlers_.emplace_back(key, std::move(handler));
}

void LocalChannel::log(const std::string& line) const {
    if (log_)
        log_(line);
    else
        std::cerr << line << '\n';
}

uid_t LocalChannel::peerUid(int fd) const {
    // A peerUid_ function, when set, takes the place of the system's answer.
    if (peerUid_)
        return peerUid_(fd);
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return static_cast<uid_t>(-1);
    return credentials.uid;
}

void LocalChannel::acceptPending() {
    // Takes all waiting connections. The listening socket does not block, so accept4 fails once
    // none is left, and that ends the loop.
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Checked before a single byte is read from the peer.
        if (!PeerAllowed(peerUid(fd), getuid())) {
            log("local channel: refused a peer of another user");
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        connections_.push_back(std::move(c));
    }
}

bool LocalChannel::advance(Connection& c) {
    // A peer may send its request and close at once, so the frame is examined even when fill()
    // reports the close. Returning true from here means the connection is finished and will be
    // dropped.
    const bool open = c.fill();
    std::vector<uint8_t> body;
    const int state = c.frame(body);
    if (state < 0) {
        log("local channel: dropped an oversized or malformed message");
        return true;
    }
    if (state == 0) {
        if (!open)
            return true; // closed before a whole frame: nothing to answer
        if (Clock::now() - c.opened > kStalledPeer) {
            log("local channel: dropped a peer that stopped mid-message");
            return true;
        }
        return false;
    }
    const std::optional<LocalMessage> request = DecodeBody(body);
    // Replies travel only on the connection that send opened, so one arriving here is out of
    // place.
    if (!request || request->isReply) {
        log("local channel: dropped an oversized or malformed message");
        return true;
    }
    answer(c, *request);
    return true;
}

void LocalChannel::answer(Connection& c, const LocalMessage& request) {
    LocalMessage reply;
    // Class, id and serial are copied before the handler runs, so it only has to add its own
    // content. send compares the serial to accept the reply.
    reply.eventClass = request.eventClass;
    reply.eventId = request.eventId;
    reply.serial = request.serial;
    reply.isReply = true;
    const uint64_t key = HandlerKey(request.eventClass, request.eventId);
    bool handled = false;
    for (auto& [k, h] : handlers_) {
        if (k == key) {
            h(request, reply);
            handled = true;
            break;
        }
    }
    // An event nobody handles is not answered; a waiting sender sees the
    // connection close.
    if (handled && request.wantsReply)
        WriteAll(c.fd, Frame(reply), Clock::now() + std::chrono::seconds(2));
}

void LocalChannel::pollOnce(std::chrono::milliseconds timeout, int extraFd, bool* extraReady) {
    std::vector<pollfd> fds;
    // The order matters: the listening socket is first and extraFd last, and the checks below find
    // them by fds[0] and fds.back().
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& c : connections_)
        fds.push_back({c->fd, POLLIN, 0});
    if (extraFd >= 0)
        fds.push_back({extraFd, POLLIN, 0});
    int rc;
    do {
        rc = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
    // Any event counts, including a hang-up, so that send wakes and learns from fill() that the
    // peer has closed.
    if (extraFd >= 0 && extraReady != nullptr)
        *extraReady = rc > 0 && fds.back().revents != 0;
    // Handlers may send and so serve re-entrantly: work on what is there now.
    std::vector<std::unique_ptr<Connection>> current;
    current.swap(connections_);
    // Goes through all connections, not only the ready ones, so that a silent peer still reaches
    // its time limit. Finished ones stay in current and are closed when it is destroyed.
    for (auto& c : current) {
        if (!advance(*c))
            connections_.push_back(std::move(c));
    }
    // Accepting comes last, so new connections are first read in the next round.
    if (rc > 0 && fds[0].revents != 0)
        acceptPending();
}

void LocalChannel::serve(std::chrono::milliseconds timeout) {
    pollOnce(timeout, -1, nullptr);
    // A connection accepted just now may already hold its whole request.
    pollOnce(std::chrono::milliseconds(0), -1, nullptr);
}

SendResult LocalChannel::send(const std::string& peerPath, LocalMessage message, LocalMessage* reply,
                              std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    if (!FillAddress(peerPath, address))
        return SendResult::NoPeer;
    Connection out;
    // Left blocking so that connect waits for its outcome; the reads and writes that follow ask
    // not to wait in each call.
    out.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (out.fd < 0)
        return SendResult::Failed;
    int rc;
    do {
        rc = ::connect(out.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return SendResult::NoPeer;
    // The listener's user is checked before anything is sent to it.
    if (!PeerAllowed(peerUid(out.fd), getuid())) {
        log("local channel: refused to talk to an endpoint of another user");
        return SendResult::Refused;
    }
    message.serial = nextSerial_++;
    message.isReply = false;
    // The time limit starts after connecting and covers both the writing and the wait for the
    // reply.
    const auto deadline = Clock::now() + timeout;
    if (!WriteAll(out.fd, Frame(message), deadline))
        return SendResult::Failed;
    // Sent means only that the socket took the bytes, not that a handler has run.
    if (!message.wantsReply)
        return SendResult::Sent;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return SendResult::TimedOut;
        bool readable = false;
        // Short slices, so our own pending requests are answered promptly.
        pollOnce(std::min(left, std::chrono::milliseconds(50)), out.fd, &readable);
        // The slice ended without news for us; the deadline is tested again at the top of the
        // loop.
        if (!readable)
            continue;
        const bool open = out.fill();
        std::vector<uint8_t> body;
        const int state = out.frame(body);
        if (state < 0)
            return SendResult::Failed;
        if (state == 0) {
            // The peer closed before a whole reply came, which is also what happens when it has no
            // handler for the event.
            if (!open)
                return SendResult::Failed;
            continue;
        }
        std::optional<LocalMessage> answer = DecodeBody(body);
        // A reply with another serial belongs to some other request and counts as a failure.
        if (!answer || !answer->isReply || answer->serial != message.serial)
            return SendResult::Failed;
        if (reply != nullptr)
            *reply = std::move(*answer);
        return SendResult::Replied;
    }
}

} // namespace qx::ipc
