// One program's end of a private channel to other programs of the same user:
// a Unix-domain socket in a folder only the user can enter. Each request
// travels on a connection of its own; a sender that waits for a reply goes
// on answering requests addressed to it meanwhile, so two programs that ask
// each other at the same moment never wait on each other.
#pragma once

#include "LocalMessage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qx::ipc {

// The user's private folder for endpoints: $XDG_RUNTIME_DIR/<name>, or
// /tmp/<name>-<uid>, made with mode 0700 and refused when it is a link,
// belongs to another user or lets others in. Empty, with a reason, when
// there is none to be had.
std::string PrivateRuntimeFolder(const std::string& name, std::string* error);

// An endpoint name becomes a file name in that folder: refused when empty,
// over 64 bytes, or holding anything but letters, digits, '.', '-' and '_'.
std::string EndpointPath(const std::string& folder, const std::string& endpointName);

// Whether a peer's credentials may talk to us: the same user only.
bool PeerAllowed(uid_t peerUid, uid_t ownUid);

enum class SendResult {
    Sent,     // delivered, no reply asked for
    Replied,  // the reply is in *reply
    NoPeer,   // nobody listens at that endpoint
    Refused,  // the endpoint belongs to another user
    TimedOut, // no reply in time
    Failed,   // the peer closed or answered something that is no reply
};

class LocalChannel {
public:
    using Handler = std::function<void(const LocalMessage& request, LocalMessage& reply)>;
    using LogLine = std::function<void(const std::string&)>;

    // Listens at socketPath (a stale socket file of ours is replaced).
    static std::unique_ptr<LocalChannel> Listen(const std::string& socketPath, std::string* error);
    ~LocalChannel();
    LocalChannel(const LocalChannel&) = delete;
    LocalChannel& operator=(const LocalChannel&) = delete;

    // Readable when a peer connects or sends: hand it to the event loop and
    // call serve() when it fires.
    int pollFd() const { return listenFd_; }
    const std::string& path() const { return path_; }

    void setHandler(uint32_t eventClass, uint32_t eventId, Handler handler);
    void setLogLine(LogLine log) { log_ = std::move(log); }
    // Tests stand in for the kernel's answer to SO_PEERCRED.
    void setPeerUidForTesting(std::function<uid_t(int fd)> peerUid) { peerUid_ = std::move(peerUid); }

    // Accepts and answers what has arrived, waiting at most timeout for it.
    void serve(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

    // Sends to the endpoint at peerPath. With message.wantsReply it waits
    // until the reply arrives or timeout passes, serving meanwhile.
    SendResult send(const std::string& peerPath, LocalMessage message, LocalMessage* reply,
                    std::chrono::milliseconds timeout);

private:
    struct Connection;
    explicit LocalChannel(int listenFd, std::string path);
    void acceptPending();
    // Reads what is there; true when the connection is finished with.
    bool advance(Connection& c);
    void answer(Connection& c, const LocalMessage& request);
    void pollOnce(std::chrono::milliseconds timeout, int extraFd, bool* extraReady);
    uid_t peerUid(int fd) const;
    void log(const std::string& line) const;

    int listenFd_ = -1;
    std::string path_;
    uint32_t nextSerial_ = 1;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<std::pair<uint64_t, Handler>> handlers_;
    LogLine log_;
    std::function<uid_t(int)> peerUid_;
};

} // namespace qx::ipc
