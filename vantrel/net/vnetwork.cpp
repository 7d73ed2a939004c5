#include "vantrel/net/vnetwork.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/pclock.h"
#include "tovask/tbignum.h"
#include "tovask/terrorlog.h"
#include "vantrel/net/vframecutter.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/runtime/vapplication.h"

namespace Vantrel {

namespace {

thread_local const Network* currentNetworkThread = nullptr;

void signalFd(int fd) {
    if (fd < 0) return;
    uint64_t one = 1;
    ssize_t ignored = ::write(fd, &one, sizeof one);
    (void)ignored;
}

void drainFd(int fd) {
    uint64_t value;
    ssize_t ignored = ::read(fd, &value, sizeof value);
    (void)ignored;
}

// poll() that retries on EINTR with the time left; -1 waits without limit.
int pollFor(pollfd* fds, nfds_t count, int timeoutMs) {
    uint32_t start = Platform::timeGetTime();
    for (;;) {
        int r = ::poll(fds, count, timeoutMs);
        if (r >= 0 || errno != EINTR) return r;
        if (timeoutMs > 0) {
            uint32_t spent = Platform::timeGetTime() - start;
            if (spent >= static_cast<uint32_t>(timeoutMs)) return 0;
            timeoutMs -= static_cast<int>(spent);
            start += spent;
        }
    }
}

// Milliseconds left of `budget` from `start`, 0 when used up.
int timeLeft(uint32_t start, uint32_t budget) {
    uint32_t spent = Platform::timeGetTime() - start;
    return spent >= budget ? 0 : static_cast<int>(budget - spent);
}

bool parsePort(const char* text, long* port) {
    if (!*text) return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        if (value > 65535) return false;
    }
    if (value < 1) return false;
    *port = value;
    return true;
}

}  // namespace

// ---- TCPSocket

TCPSocket::TCPSocket() {
    address_.sin_family = AF_INET;
}

TCPSocket::~TCPSocket() {
    close();
}

bool TCPSocket::open() {
    close();
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        socket_ = -1;
        return false;
    }
    linger lingerOption{1, 1};
    int sendSize = 4096;
    int recvSize = 65536;
    setsockopt(socket_, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
    setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &sendSize, sizeof sendSize);
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &recvSize, sizeof recvSize);
    sendLength_ = 0;
    recv_stream_size_ = 0;
    return true;
}

void TCPSocket::close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool TCPSocket::setAddress(const char* host, long port) {
    in_addr address{};
    if (!host || inet_pton(AF_INET, host, &address) != 1) return false;
    if (port < 1 || port > 65535) return false;
    address_.sin_family = AF_INET;
    address_.sin_port = htons(static_cast<uint16_t>(port));
    address_.sin_addr = address;
    return true;
}

bool TCPSocket::connect() {
    if (socket_ < 0) return false;
    int r;
    do {
        r = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
    } while (r != 0 && errno == EINTR);
    return r == 0 || errno == EINPROGRESS;
}

TCPSocket::IoResult TCPSocket::send() {
    if (socket_ < 0) return IO_ERROR;
    if (sendLength_ == 0) return IO_OK;
    ssize_t n;
    do {
        n = ::send(socket_, sendBuffer_, sendLength_, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        lastSendResult_ = errno;
        return errno == EAGAIN || errno == EWOULDBLOCK ? IO_WOULD_BLOCK : IO_ERROR;
    }
    lastSendResult_ = static_cast<int>(n);
    uint32_t sent = static_cast<uint32_t>(n);
    std::memmove(sendBuffer_, sendBuffer_ + sent, sendLength_ - sent);
    sendLength_ -= sent;
    return IO_OK;
}

TCPSocket::IoResult TCPSocket::recv(uint32_t count) {
    if (socket_ < 0) return IO_ERROR;
    uint32_t room = RECV_BUFFER_SIZE - static_cast<uint32_t>(recv_stream_size_);
    if (count > room) count = room;
    if (count == 0) return IO_OK;
    ssize_t n;
    do {
        n = ::recv(socket_, recvBuffer_ + recv_stream_size_, count, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        lastRecvResult_ = errno;
        return errno == EAGAIN || errno == EWOULDBLOCK ? IO_WOULD_BLOCK : IO_ERROR;
    }
    lastRecvResult_ = static_cast<int>(n);
    if (n == 0) return IO_CLOSED;
    recv_stream_size_ += static_cast<int32_t>(n);
    return IO_OK;
}

int TCPSocket::pendingError() {
    int error = 0;
    socklen_t size = sizeof error;
    if (socket_ < 0 || getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

// ---- Network

Network& Network::instance() {
    static Network network;
    return network;
}

Network::Network()
    : EventHandler("Network", 1000, 0x7000),
      outlet_(0xFFFFFFFFu),
      sendThread_(&Network::sendThread),
      recvThread_(&Network::recvLoop) {
    sendLock_.init();
    PacketPool::prefill();
    Application::instance().attachNetwork(this, [this] { close(); });
}

Network::~Network() {
    {
        std::lock_guard<std::recursive_mutex> hold(lifeLock_);
        // At exit nobody is left to hear a disconnect, so none is posted.
        closeReporting(-1, false);
    }
    // The packets received and never dispatched go back with the pool.
    releaseUndelivered();
    if (Application::instance().network() == this) Application::instance().attachNetwork(nullptr, {});
    PacketPool::clear();
    sendLock_.destroy();
}

bool Network::onNetworkThread() const {
    return currentNetworkThread == this;
}

void Network::signalStop() {
    signalFd(stopFd_);
}

void Network::wakeSender() {
    // Under the lock so that the descriptor cannot be closed and reused meanwhile.
    Tovask::CriticalSectionHolder hold(&sendLock_);
    signalFd(sendWakeFd_);
}

bool Network::pause(uint32_t ms) {
    pollfd fd{stopFd_, POLLIN, 0};
    return pollFor(&fd, 1, static_cast<int>(ms)) == 0;
}

void Network::setErrorStatus(int status) {
    int current = status_.load();
    while (current != CLOSED && !status_.compare_exchange_weak(current, status)) {
    }
}

bool Network::open() {
    std::lock_guard<std::recursive_mutex> hold(lifeLock_);
    int s = status_.load();
    // The session is the new connection's already (setConnection comes first): it stays.
    if (s >= CONNECTING && s <= SEND_ERROR) {
        closeReporting(-1, true, false);
    } else {
        // Prepared but never connected, or closed by its own threads: stopped and joined without a
        // disconnect, since nothing was connected.
        closeReporting(-1, false, false);
    }
    status_ = STATUS_NEW;
    sendRunning_ = true;
    recvRunning_ = true;
    uint32_t number = connection_.load() + 1;
    connection_ = number == 0 ? 1 : number;
    outstanding_ = 0;
    recvPaused_ = false;
    // The threads of any earlier connection are joined: nobody samples.
    drain_.reset();
    written_ = 0;

    if (!TCPSocket::open()) {
        Tovask::writeErrorLog("Network::open() TCPSocket::open() == cFALSE \n");
        close();
        return false;
    }
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    recvWakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopFd_ < 0 || recvWakeFd_ < 0) {
        Tovask::writeErrorLog("Network::open() recvEvent_ == WSA_INVALID_EVENT \n");
        close();
        return false;
    }
    {
        Tovask::CriticalSectionHolder lock(&sendLock_);
        sendWakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    if (sendWakeFd_ < 0) {
        Tovask::writeErrorLog("Network::open() sendEvent_ == NULL \n");
        close();
        return false;
    }
    {
        std::lock_guard<std::mutex> login(loginLock_);
        loginState_ = LOGIN_NONE;
    }
    if (!sendThread_.start(this) || !recvThread_.start(this)) {
        Tovask::writeErrorLog("Network::open() Thread::start() == cFALSE \n");
        close();
        return false;
    }
    // The threads only wait until the connect starts, so the status may follow them.
    status_ = OPEN;
    return true;
}

bool Network::handleEvent(Event* event) {
    if (event && event->type == EVENT_NETWORK) return screenNetworkEvent(event);
    if (!event || event->type != EVENT_COMMAND || event->args[0] != CMD_TRY_TO_CONNECT) return false;
    int expected = OPEN;
    if (!status_.compare_exchange_strong(expected, CONNECTING)) {
        Tovask::writeErrorLog("Network::handleEvent() CMD_TRY_TO_CONNECT (status_ != OPEN) \n");
        return false;
    }
    if (!TCPSocket::connect()) {
        Tovask::writeErrorLog("Network::handleEvent() connect() == cFALSE \n");
        close();
        return false;
    }
    signalFd(recvWakeFd_);
    return true;
}

bool Network::screenNetworkEvent(Event* event) {
    uint32_t number = static_cast<uint32_t>(event->args[2]);
    if (number == 0) return false;  // not posted by a connection
    if (event->args[0] == NET_DISCONNECTED) {
        uint32_t seen = disconnectDispatched_.load();
        if (number > seen) disconnectDispatched_ = number;
        return false;
    }
    if (event->args[0] != NET_PACKET) return false;
    if (number == connection_.load()) {
        int left = outstanding_.fetch_sub(1) - 1;
        if (left <= RESUME_OUTSTANDING && recvPaused_.exchange(false)) {
            // Under the lock so that the descriptor cannot be closed and reused meanwhile.
            Tovask::CriticalSectionHolder hold(&sendLock_);
            signalFd(recvWakeFd_);
        }
    }
    if (number > disconnectDispatched_.load()) return false;
    // Posted in the moment between the close and the receive thread seeing it.
    delete event->pointerArg<Packet>(1);
    event->args[1] = 0;
    return true;
}

bool Network::close() {
    closeReporting(-1);
    return true;
}

void Network::wipeSessionLogin() {
    std::lock_guard<std::mutex> hold(sessionLock_);
    if (session_) session_->wipeLogin();
}

int Network::releaseUndelivered() {
    return Application::instance().discardNetworkEvents([](Event& event) {
        if (event.args[0] != NET_PACKET) return;
        delete event.pointerArg<Packet>(1);
        event.args[1] = 0;
    });
}

void Network::closeReporting(int reported, bool post, bool endSession, bool ahead) {
    int previous = status_.exchange(CLOSED);
    if (previous != CLOSED) {
        // A connection that ended without its login going out (refused, failed, closed by the
        // game): its password is of no further use. Only the close that ends it: a thread of an
        // earlier connection closing late must not take the next one's login.
        if (endSession) wipeSessionLogin();
        {
            std::lock_guard<std::mutex> login(loginLock_);
            if (loginState_ == LOGIN_PENDING) loginState_ = LOGIN_FAILED;
            wipeLoginFrame();
        }
        loginDone_.notify_all();
        sendRunning_ = false;
        recvRunning_ = false;
        signalStop();
        const intptr_t status = reported >= 0 ? reported : previous;
        if (post && ahead)
            outlet_.postNetworkFirst(NET_DISCONNECTED, status, connection_.load());
        else if (post)
            outlet_.postNetwork(NET_DISCONNECTED, status, connection_.load());
    }
    if (!onNetworkThread()) reap();
}

void Network::reap() {
    std::lock_guard<std::recursive_mutex> hold(lifeLock_);
    // The send thread flushes what is queued before it ends; only then does the socket go.
    if (sendThread_.isStarted()) sendThread_.join();
    if (recvThread_.isStarted()) recvThread_.join();
    TCPSocket::close();
    std::deque<Packet*> dropped;
    {
        Tovask::CriticalSectionHolder lock(&sendLock_);
        for (int* fd : {&stopFd_, &sendWakeFd_, &recvWakeFd_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        dropped.swap(sendQueue_);
        queueLength_ = 0;
    }
    for (Packet* p : dropped) delete p;
    sendLength_ = 0;
    recv_stream_size_ = 0;
    // What waited went with the connection.
    drain_.reset();
}

bool Network::send(Packet* packet) {
    if (!packet) return false;
    Network& n = instance();
    uint32_t length = packet->length();
    if (length >= NET_PACKET_HEADER_SIZE && length <= NET_PACKET_SIZE) {
        Tovask::CriticalSectionHolder hold(&n.sendLock_);
        if (n.status_.load() == CONNECTED) {
            n.sendQueue_.push_back(packet);
            n.queueLength_ = n.sendQueue_.size();
            signalFd(n.sendWakeFd_);
            return true;
        }
    }
    delete packet;
    return false;
}

void Network::setKeepAlive(Packet* packet, uint32_t seconds) {
    // In 64 bits: above 4,294,967 s the product would wrap in 32 and give a short interval.
    uint64_t ms = static_cast<uint64_t>(seconds) * 1000;
    setKeepAliveMs(packet, seconds == 0 ? KEEP_ALIVE_OFF
                                        : static_cast<uint32_t>(std::min<uint64_t>(ms, KEEP_ALIVE_MAX_MS)));
}

void Network::setKeepAliveSuspended(bool suspended) {
    Tovask::CriticalSectionHolder hold(&sendLock_);
    keepAliveSuspended_ = suspended;
}

void Network::setKeepAliveMs(Packet* packet, uint32_t milliseconds) {
    Network& n = instance();
    if (packet) {
        {
            Tovask::CriticalSectionHolder hold(&n.sendLock_);
            n.keepAlivePacket_.assign(*packet);
        }
        delete packet;
    }
    if (milliseconds == 0 || milliseconds == KEEP_ALIVE_OFF) {
        n.keepAliveIntervalMs_ = KEEP_ALIVE_OFF;
        n.keepAliveSuspended_ = true;
    } else {
        // poll takes an int: a larger interval would turn negative there and wait forever.
        n.keepAliveIntervalMs_ = std::min(milliseconds, KEEP_ALIVE_MAX_MS);
        n.keepAliveSuspended_ = false;
    }
}

bool Network::setConnection(const char* text) {
    Network& n = instance();
    std::lock_guard<std::mutex> hold(n.sessionLock_);
    n.session_.reset();
    n.session_.reset(new (std::nothrow) SessionContext);
    if (!n.session_) return false;

    std::string s = text ? text : "";
    // The copy holds the password: cleared on every way out, the refusals included.
    struct WipeOnExit {
        std::string& text;
        ~WipeOnExit() { Tovask::bigWipe(1, text.size(), static_cast<void*>(text.data())); }
    } wipe{s};
    size_t firstTab = s.find('\t');
    if (firstTab == std::string::npos) return false;
    size_t secondTab = s.find('\t', firstTab + 1);
    if (secondTab == std::string::npos) return false;
    size_t blank = s.find(' ', secondTab + 1);
    if (blank == std::string::npos) return false;
    s[firstTab] = s[secondTab] = s[blank] = '\0';
    const char* id = s.c_str();
    const char* password = s.c_str() + firstTab + 1;
    const char* host = s.c_str() + secondTab + 1;
    long port = 0;
    if (!parsePort(s.c_str() + blank + 1, &port) || !n.setAddress(host, port)) return false;
    return n.session_->buildLogin(id, password);
}

bool Network::sendLogin(uint16_t group, uint16_t type) {
    Network& n = instance();
    {
        std::lock_guard<std::mutex> session(n.sessionLock_);
        if (!n.session_ || n.status_.load() != CONNECTED) return false;
        std::lock_guard<std::mutex> login(n.loginLock_);
        const bool made = n.session_->makeLoginFrame(group, type, &n.loginFrame_);
        // The scrambled frame is all the connection needs from now on.
        n.session_->wipeLogin();
        if (!made) return false;
        n.loginState_ = LOGIN_PENDING;
        n.loginStart_ = Platform::timeGetTime();
    }
    n.wakeSender();
    // The send thread answers within its own budget; the margin covers a thread that is just
    // finishing a pass. Closing the connection answers at once.
    uint32_t wait = NetSettings::instance().loginSendTimeoutMs.load() + 1000;
    std::unique_lock<std::mutex> login(n.loginLock_);
    n.loginDone_.wait_for(login, std::chrono::milliseconds(wait),
                          [&n] { return n.loginState_ != LOGIN_PENDING; });
    bool sent = n.loginState_ == LOGIN_SENT;
    if (n.loginState_ == LOGIN_PENDING) n.loginState_ = LOGIN_FAILED;
    n.wipeLoginFrame();
    return sent;
}

void Network::wipeLoginFrame() {
    // The scrambled frame unscrambles with a key the greeting gave away: it is as good as the password.
    Tovask::bigWipe(1, sizeof loginFrame_, static_cast<void*>(&loginFrame_));
}

// ---- send thread

uint32_t Network::sendThread(void* param) {
    static_cast<Network*>(param)->runSend();
    return 0;
}

void Network::runSend() {
    currentNetworkThread = this;
    // Nothing leaves before the connection is up; the receive thread wakes this thread then.
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {sendWakeFd_, POLLIN, 0}};
        if (pollFor(fds, 2, -1) < 0 || (fds[0].revents & POLLIN)) {
            finalFlush();
            return;
        }
        if (fds[1].revents & POLLIN) drainFd(sendWakeFd_);
        if (status_.load() == CONNECTED) break;
    }
    // A pass right away: the wake that ended the wait above may also have been the login's.
    while (sendRunning_.load()) {
        bool loginPending;
        {
            std::lock_guard<std::mutex> login(loginLock_);
            loginPending = loginState_ == LOGIN_PENDING;
        }
        if (loginPending && !writeLogin()) return;
        if (!sendWork()) return;

        // Wait for a send, the socket taking more bytes, or the keep-alive interval. While bytes
        // wait to be taken, their progress is looked at every DRAIN_SAMPLE_MS as well: bytes the
        // socket holds wake nothing when the server stops reading them.
        uint32_t waitStart = Platform::timeGetTime();
        for (;;) {
            const bool waiting = sampleDrain();
            uint32_t interval = keepAliveIntervalMs_.load();
            int timeout = interval == KEEP_ALIVE_OFF ? -1 : timeLeft(waitStart, interval);
            const bool sampling = waiting && (timeout < 0 || timeout > static_cast<int>(DRAIN_SAMPLE_MS));
            if (sampling) timeout = static_cast<int>(DRAIN_SAMPLE_MS);
            pollfd fds[3] = {{stopFd_, POLLIN, 0}, {sendWakeFd_, POLLIN, 0}, {descriptor(), POLLOUT, 0}};
            nfds_t count = sendLength_ > 0 ? 3 : 2;
            int r = pollFor(fds, count, timeout);
            if (r < 0 || (fds[0].revents & POLLIN)) {
                finalFlush();
                return;
            }
            if (r > 0) {
                if (fds[1].revents & POLLIN) drainFd(sendWakeFd_);
                break;
            }
            if (sampling) continue;
            // The interval is over: the next one starts now, whether a keep-alive goes or not.
            waitStart = Platform::timeGetTime();
            // Looked at and queued under the lock the suspension takes.
            Tovask::CriticalSectionHolder hold(&sendLock_);
            if (!keepAliveSuspended_.load()) {
                Packet* p = new Packet;
                if (p) {
                    p->assign(keepAlivePacket_);
                    send(p);  // wakes this thread's next wait at once
                }
            }
        }
    }
    finalFlush();
}

void Network::fillSendBuffer() {
    Tovask::CriticalSectionHolder hold(&sendLock_);
    while (!sendQueue_.empty()) {
        Packet* p = sendQueue_.front();
        uint32_t length = p->length();
        if (length > SEND_BUFFER_SIZE - sendLength_) break;
        std::memcpy(sendBuffer_ + sendLength_, p->frame(), length);
        sendLength_ += length;
        sendQueue_.pop_front();
        queueLength_ = sendQueue_.size();
        delete p;
    }
}

bool Network::sendWork() {
    size_t queued = queueLength_.load();
    if (queued == 0 && sendLength_ == 0) return true;
    if (queued > static_cast<size_t>(WRITE_QUEUE_LIMIT)) {
        Tovask::writeErrorLog("Network::sendWork() queueSize > WRITE_QUEUE_LIMIT\n");
        setErrorStatus(SEND_ERROR);
        close();
        return false;
    }
    // Until the queue is empty or the socket would block; bytes that did not go stay in the buffer
    // for the next pass, which the socket's writability starts.
    for (;;) {
        fillSendBuffer();
        if (sendLength_ == 0) break;
        IoResult r = sendCounted();
        if (r == IO_WOULD_BLOCK) break;
        if (r != IO_OK) {
            setErrorStatus(SEND_ERROR);
            close();
            return false;
        }
    }
    sampleDrain();
    // The pass's pacing: bounds the send rate as the receive side's pause bounds that one.
    pause(10);
    return true;
}

TCPSocket::IoResult Network::sendCounted() {
    const uint32_t before = sendLength_;
    const IoResult r = TCPSocket::send();
    written_ += before - sendLength_;
    return r;
}

bool Network::sampleDrain() {
    // Bytes the socket holds that the server has not acknowledged yet: a server that stops reading
    // closes its window and they stay.
    int unacknowledged = 0;
    if (socket_ < 0 || ::ioctl(socket_, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged < 0)
        unacknowledged = 0;
    const uint64_t held = std::min<uint64_t>(static_cast<uint64_t>(unacknowledged), written_);
    const bool waiting = held > 0 || sendLength_ > 0 || queueLength_.load() > 0;
    drain_.sample(Platform::timeGetTime(), written_ - held, waiting);
    return waiting;
}

uint32_t Network::sendWaitedMs() const {
    return drain_.waitedMs(Platform::timeGetTime());
}

bool Network::sendStalled() const {
    return status_.load() == CONNECTED && sendWaitedMs() >= NetSettings::instance().sendStallMs.load();
}

bool Network::writeAll(const uint8_t* bytes, uint32_t length, uint32_t start, uint32_t budget) {
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = ::send(descriptor(), bytes + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            written_ += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        int left = timeLeft(start, budget);
        if (left == 0) return false;
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {descriptor(), POLLOUT, 0}};
        if (pollFor(fds, 2, left) < 0 || (fds[0].revents & POLLIN)) return false;
    }
    return true;
}

bool Network::writeLogin() {
    Packet frame;
    uint32_t start;
    {
        std::lock_guard<std::mutex> login(loginLock_);
        // Answered already (closed, or the caller gave up): nothing is to be sent.
        if (loginState_ != LOGIN_PENDING) return true;
        frame.assign(loginFrame_);
        wipeLoginFrame();
        start = loginStart_;
    }
    uint32_t budget = NetSettings::instance().loginSendTimeoutMs.load();
    // Bytes of an earlier pass go first so that no frame is split by the login.
    bool ok = writeAll(sendBuffer_, sendLength_, start, budget);
    if (ok) sendLength_ = 0;
    ok = ok && writeAll(frame.frame(), frame.length(), start, budget);
    Tovask::bigWipe(1, sizeof frame, static_cast<void*>(&frame));
    {
        std::lock_guard<std::mutex> login(loginLock_);
        if (loginState_ == LOGIN_PENDING) loginState_ = ok ? LOGIN_SENT : LOGIN_FAILED;
    }
    loginDone_.notify_all();
    if (!ok) {
        // A login frame cut short leaves the stream unusable.
        Tovask::writeErrorLog("Network::sendLogin() login frame not sent\n");
        setErrorStatus(SEND_ERROR);
        close();
    }
    return ok;
}

void Network::finalFlush() {
    // One pass without waiting: what the socket takes now goes, failures change nothing.
    for (;;) {
        fillSendBuffer();
        if (sendLength_ == 0 || TCPSocket::send() != IO_OK) return;
    }
}

// ---- receive thread

uint32_t Network::recvLoop(void* param) {
    static_cast<Network*>(param)->runRecv();
    return 0;
}

void Network::runRecv() {
    currentNetworkThread = this;
    waitConnect();
    if (status_.load() == CONNECTED) {
        waitEvents();
        return;
    }
    Tovask::writeErrorLog("Network::recvLoop %d\n", status_.load());
    close();
}

bool Network::waitConnect() {
    // Until the connect starts (command 2000) or the connection is closed.
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {recvWakeFd_, POLLIN, 0}};
        if (pollFor(fds, 2, -1) < 0 || (fds[0].revents & POLLIN)) return false;
        if (fds[1].revents & POLLIN) drainFd(recvWakeFd_);
        if (status_.load() == CONNECTING) break;
        if (status_.load() == CLOSED) return false;
    }
    uint32_t start = Platform::timeGetTime();
    uint32_t budget = NetSettings::instance().connectBudgetMs.load();
    bool connected = false;
    for (;;) {
        int left = timeLeft(start, budget);
        if (left == 0) return false;  // the caller logs and closes
        pollfd fds[2] = {{stopFd_, POLLIN, 0},
                         {descriptor(), static_cast<short>(connected ? POLLIN : POLLIN | POLLOUT), 0}};
        int r = pollFor(fds, 2, left);
        if (r < 0 || (fds[0].revents & POLLIN)) return false;
        if (r == 0) continue;
        short events = fds[1].revents;
        if (!connected) {
            int error = pendingError();
            if (error != 0) {
                Tovask::writeErrorLog("Network::waitConnect() connect error %d\n", error);
                setErrorStatus(RECV_ERROR);
                closeReporting(CONNECTING);
                return false;
            }
            connected = true;
        } else if (events & POLLERR) {
            if (pendingError() != 0) {
                Tovask::writeErrorLog("Network::waitConnect() iErrorCode \n");
                setErrorStatus(RECV_ERROR);
                close();
                return false;
            }
        }
        if (!(events & (POLLIN | POLLHUP | POLLERR))) continue;
        IoResult read = recv(RECV_BUFFER_SIZE);
        if (read == IO_WOULD_BLOCK) continue;
        if (read == IO_CLOSED && recv_stream_size_ == 0) {
            // The server closed before sending anything.
            close();
            return false;
        }
        bool ok = read != IO_ERROR && readGreeting();
        if (ok) {
            std::lock_guard<std::mutex> hold(sessionLock_);
            ok = session_ && session_->receiveGreeting(recvBuffer_, static_cast<size_t>(recv_stream_size_));
        }
        if (!ok) {
            Tovask::writeErrorLog("Network::waitConnect() recvWork() == cFALSE \n");
            setErrorStatus(RECV_ERROR);
            close();
            return false;
        }
        // What came behind the greeting is the start of the frames.
        recv_stream_size_ -= static_cast<int32_t>(SessionContext::GREETING_SIZE);
        std::memmove(recvBuffer_, recvBuffer_ + SessionContext::GREETING_SIZE,
                     static_cast<size_t>(recv_stream_size_));
        int expected = CONNECTING;
        if (!status_.compare_exchange_strong(expected, CONNECTED)) return false;
        wakeSender();
        outlet_.postNetwork(NET_CONNECTED, 0, connection_.load());
        return true;
    }
}

bool Network::readGreeting() {
    // The greeting has its own time from its first byte; TCP may deliver it in pieces, or together
    // with the first frames.
    uint32_t start = Platform::timeGetTime();
    uint32_t budget = NetSettings::instance().greetingTimeoutMs.load();
    while (recv_stream_size_ < static_cast<int32_t>(SessionContext::GREETING_SIZE)) {
        int left = timeLeft(start, budget);
        if (left == 0) return false;
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {descriptor(), POLLIN, 0}};
        int r = pollFor(fds, 2, left);
        if (r < 0 || (fds[0].revents & POLLIN)) return false;
        if (r == 0) return false;
        IoResult read = recv(RECV_BUFFER_SIZE);
        if (read == IO_CLOSED || read == IO_ERROR) return false;
    }
    return true;
}

void Network::waitEvents() {
    bool peerClosed = false;
    bool paced = true;
    while (recvRunning_.load()) {
        // What the buffer holds goes first (the frames behind the greeting, too). Past the bound
        // the socket stays unread until the main thread catches up: the server's further bytes
        // wait in TCP's window, not in packet blocks.
        while (recv_stream_size_ > 0) {
            CutResult cut = cutReceived();
            if (cut == CUT_ALL) break;
            if (cut == CUT_STOPPED) return;
            if (cut == CUT_FULL) {
                if (!waitForDrain()) return;
                continue;
            }
            if (!recvRunning_.load()) return;
            Tovask::writeErrorLog("Network::waitEvents() recvWork() == cFALSE \n");
            setErrorStatus(RECV_ERROR);
            close();
            return;
        }
        if (peerClosed) {
            // The server's close: the status stays 3, so the disconnect carries 3.
            close();
            return;
        }
        // The receive side's pacing, one pause per socket notification.
        if (!paced && !pause(10)) return;
        paced = true;

        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {descriptor(), POLLIN, 0}};
        if (pollFor(fds, 2, -1) < 0 || (fds[0].revents & POLLIN)) return;
        short events = fds[1].revents;
        if ((events & POLLERR) && pendingError() != 0) {
            Tovask::writeErrorLog("Network::waitEvents() iErrorCode \n");
            closeLost();
            return;
        }
        if (!(events & (POLLIN | POLLHUP | POLLERR))) continue;
        IoResult read = recv(RECV_BUFFER_SIZE);
        if (read == IO_ERROR) {
            Tovask::writeErrorLog("Network::recvWork() recv((tINT)recv_size) == cFALSE\n");
            if (!recvRunning_.load()) return;
            Tovask::writeErrorLog("Network::waitEvents() recvWork() == cFALSE \n");
            closeLost();
            return;
        }
        if (read == IO_CLOSED) peerClosed = true;
        paced = false;
    }
}

void Network::closeLost() {
    setErrorStatus(RECV_ERROR);
    // A backlog one pass of the main loop takes is handled before the disconnect, as sent; a longer
    // one would hold the news back for many frames.
    closeReporting(-1, true, true, outstanding_.load() > Application::NETWORK_EVENTS_PER_PASS);
}

bool Network::waitForDrain() {
    for (;;) {
        // Announced before the count is read again: the main thread either sees the flag and wakes
        // this thread, or has already dispatched enough for the count to show it.
        recvPaused_ = true;
        if (outstanding_.load() <= RESUME_OUTSTANDING) {
            recvPaused_ = false;
            return recvRunning_.load();
        }
        // The socket is watched for its end only (no POLLIN: its bytes stay unread). A reset shows as
        // an error and a hang-up; an orderly close shows neither and waits its turn behind the frames.
        pollfd fds[3] = {{stopFd_, POLLIN, 0}, {recvWakeFd_, POLLIN, 0}, {descriptor(), 0, 0}};
        if (pollFor(fds, 3, -1) < 0 || (fds[0].revents & POLLIN)) return false;
        if (fds[1].revents & POLLIN) drainFd(recvWakeFd_);
        if (fds[2].revents & (POLLERR | POLLHUP)) {
            recvPaused_ = false;
            if (!recvRunning_.load()) return false;
            Tovask::writeErrorLog("Network::waitForDrain() connection reset (error %d)\n", pendingError());
            closeLost();
            return false;
        }
    }
}

Network::CutResult Network::cutReceived() {
    bool noPacket = false;
    bool full = false;
    const intptr_t number = connection_.load();
    FrameCut cut = cutFrames(recvBuffer_, static_cast<size_t>(recv_stream_size_),
                             [this, &noPacket, &full, number](const uint8_t* frame, uint32_t length) {
                                 if (!recvRunning_.load()) return false;
                                 if (outstanding_.load() >= MAX_OUTSTANDING) {
                                     full = true;
                                     return false;
                                 }
                                 Packet* p = new Packet;
                                 if (!p) {
                                     noPacket = true;
                                     return false;
                                 }
                                 p->assignFrame(frame, length);
                                 // Counted before it is posted: the main thread may dispatch it at once.
                                 outstanding_.fetch_add(1);
                                 outlet_.postNetwork(NET_PACKET, reinterpret_cast<intptr_t>(p), number);
                                 return true;
                             });
    if (cut.status == FrameCut::BAD_LENGTH) {
        Tovask::writeErrorLog("Network::recvWork() packetSize (%d) (%d) (%d) (%p) \n", cut.badLength,
                              static_cast<int>(cut.badOffset), recv_stream_size_,
                              static_cast<void*>(recvBuffer_ + cut.badOffset));
        return CUT_FAILED;
    }
    if (noPacket) {
        Tovask::writeErrorLog("Network::recvWork() packet == NULL\n");
        return CUT_FAILED;
    }
    if (cut.status == FrameCut::STOPPED && !full) return CUT_STOPPED;
    recv_stream_size_ -= static_cast<int32_t>(cut.consumed);
    std::memmove(recvBuffer_, recvBuffer_ + cut.consumed, static_cast<size_t>(recv_stream_size_));
    return full ? CUT_FULL : CUT_ALL;
}

}  // namespace Vantrel
