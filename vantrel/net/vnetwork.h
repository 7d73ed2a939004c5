#pragma once
// The one TCP connection to the game server: a send thread draining a queue of packets (and sending
// a keep-alive when the link is idle) and a receive thread that waits for the server's greeting, then
// cuts the byte stream into frames and posts each to the main thread as network event 100.
//
// Threads: `open`, `close`, `handleEvent`, `setConnection` and `sendLogin` belong to the main thread;
// `send` may be called from any thread. `close` may be called by any thread and runs once per
// connection; on a thread other than the two network threads it also joins them and releases the
// socket, so call it (and `open`) from the main loop or a frame step rather than from inside an event
// handler while the connection is carrying packets, since a network thread may be waiting to post.
//
// A connection has at most MAX_OUTSTANDING packet events posted and not yet dispatched; at the bound
// the receive thread leaves the socket unread until the main thread has dispatched down to
// RESUME_OUTSTANDING, so a server sending faster than the game handles waits in TCP's window instead
// of growing this process. The network object counts them as they pass it: it must stay the first
// handler (it registers itself so). Events 100 and 104 carry the connection's number (never 0) in
// their third argument; a 100 that reaches the network object after its connection's 104 went by is
// dropped there, its packet back in the pool, so no handler sees a packet after the disconnect.
// A reset is news the player must see at once: when more packet events wait than one pass of the
// main loop dispatches, its disconnect overtakes them (released unread as above), and frames still in
// the receive buffer go with the connection, as the reset took them on the server's side; a receive
// thread waiting at the bound watches the socket for it. An orderly close keeps the order: every frame
// sent before it is dispatched first.
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "tovask/tthread.h"
#include "vantrel/net/vdrainwatch.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/net/vsession.h"
#include "vantrel/runtime/vevent.h"

namespace Vantrel {

// A non-blocking IPv4 stream socket with its send and receive buffers.
class TCPSocket {
public:
    static constexpr uint32_t SEND_BUFFER_SIZE = NET_PACKET_SIZE;
    static constexpr uint32_t RECV_BUFFER_SIZE = 65536 + NET_PACKET_SIZE;

    enum IoResult { IO_OK, IO_WOULD_BLOCK, IO_CLOSED, IO_ERROR };

    TCPSocket();
    ~TCPSocket();
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // A new non-blocking socket with SO_LINGER 1 s, SO_SNDBUF 4096 and SO_RCVBUF 65536.
    bool open();
    void close();
    // Dotted-decimal host only (no name lookup); the port 1 to 65535.
    bool setAddress(const char* host, long port);
    // Starts the connection: true when it completed or is in progress.
    bool connect();
    // Writes from the front of the send buffer; what was written leaves it.
    IoResult send();
    // Reads up to `count` bytes behind the bytes the receive buffer holds. IO_CLOSED: the peer closed.
    IoResult recv(uint32_t count);
    // The pending socket error (SO_ERROR), cleared by reading it.
    int pendingError();

    int descriptor() const { return socket_; }

protected:
    int socket_ = -1;
    sockaddr_in address_{};
    uint8_t sendBuffer_[SEND_BUFFER_SIZE];
    uint32_t sendLength_ = 0;
    uint8_t recvBuffer_[RECV_BUFFER_SIZE];
    int32_t recv_stream_size_ = 0;
    int lastSendResult_ = 0;
    int lastRecvResult_ = 0;
};

class Network : public EventHandler, public TCPSocket {
public:
    enum Status {
        STATUS_NEW = 0,  // not opened yet (or an open in progress)
        OPEN = 1,        // socket and threads ready
        CONNECTING = 2,  // connect started, no greeting yet
        CONNECTED = 3,   // greeting received
        RECV_ERROR = 4,  // receive, greeting, frame or connect error
        SEND_ERROR = 5,  // send error or queue overflow
        CLOSED = 6,
    };
    static constexpr int WRITE_QUEUE_LIMIT = 30;
    static constexpr int MAX_OUTSTANDING = 512;
    static constexpr int RESUME_OUTSTANDING = 256;
    static constexpr uint32_t KEEP_ALIVE_OFF = 0xFFFFFFFFu;
    // The longest interval poll can wait for; longer ones are cut to it.
    static constexpr uint32_t KEEP_ALIVE_MAX_MS = 0x7FFFFFFFu;
    // While bytes wait to be taken, the send thread looks at their progress this often.
    static constexpr uint32_t DRAIN_SAMPLE_MS = 250;

    static Network& instance();
    ~Network() override;

    // Prepares a connection: socket, wake descriptors, both threads; status 1. A connection still
    // running is closed first, and its threads joined.
    bool open();
    // Command 2000 starts the connect when the status is 1. Network events are counted on their
    // way to the game's handlers; only a packet event arriving after its connection's disconnect is
    // consumed (and its packet released).
    bool handleEvent(Event* event) override;
    // Ends the connection once: status 6 and event 104 with the previous status, whoever calls.
    bool close();

    // Queues the packet while connected and wakes the send thread; otherwise the packet goes back
    // to the pool. Either way it belongs to the network afterwards.
    static bool send(Packet* packet);
    // Copies the packet's frame as the keep-alive and releases the packet (null keeps the stored
    // frame). 0 seconds: no keep-alive, and suspended; otherwise the interval (at most
    // KEEP_ALIVE_MAX_MS), not suspended.
    static void setKeepAlive(Packet* packet, uint32_t seconds);
    // The same with the interval in milliseconds (0 or KEEP_ALIVE_OFF for none).
    static void setKeepAliveMs(Packet* packet, uint32_t milliseconds);
    // "id\tpassword\thost port": a new session with its login packet, and the server's address.
    // False when a field is missing, the host is not a dotted IPv4 address or the port is not 1 to
    // 65535 (the new, empty session is kept). The plain login lives until the login frame is made
    // from it or the connection ends, whichever comes first.
    static bool setConnection(const char* text);
    // Has the send thread write the scrambled login frame ahead of the queue, whole, and waits for
    // the outcome. False without a session or connection, or when the frame could not be written
    // within its time (the link is then closed as a send error).
    static bool sendLogin(uint16_t group, uint16_t type);

    int status() const { return status_.load(); }
    bool keepAliveSuspended() const { return keepAliveSuspended_.load(); }
    // Once a suspension returns, no keep-alive joins the queue until the resumption: one the send
    // thread was about to queue is queued before it returns.
    void setKeepAliveSuspended(bool suspended);
    uint32_t keepAliveInterval() const { return keepAliveIntervalMs_.load(); }
    size_t queueLength() const { return queueLength_.load(); }
    // Packet events of the current connection posted and not yet dispatched.
    int outstanding() const { return outstanding_.load(); }
    // Releases the packets of every network event still queued, unread (the end of the program runs
    // it: nobody dispatches them any more); how many events went.
    int releaseUndelivered();
    // How long bytes sent on this connection have waited without the server taking any (0 when
    // nothing waits): a server that stops reading leaves every later send in this process.
    uint32_t sendWaitedMs() const;
    // Connected, and bytes have waited NetSettings::sendStallMs or longer.
    bool sendStalled() const;

private:
    Network();

    static uint32_t sendThread(void* param);
    static uint32_t recvLoop(void* param);
    void runSend();
    void runRecv();
    bool waitConnect();
    void waitEvents();
    bool sendWork();
    enum CutResult {
        CUT_ALL,      // every complete frame was posted
        CUT_FULL,     // stopped at MAX_OUTSTANDING; the rest waits in the buffer
        CUT_FAILED,   // a bad length or no packet block: logged
        CUT_STOPPED,  // the connection is closing
    };
    CutResult cutReceived();
    // Until the main thread has dispatched down to RESUME_OUTSTANDING; false when stopped.
    bool waitForDrain();
    // A network event on its way through the main thread's dispatch; true to consume it.
    bool screenNetworkEvent(Event* event);
    bool readGreeting();
    bool writeLogin();
    bool writeAll(const uint8_t* bytes, uint32_t length, uint32_t start, uint32_t budget);
    void finalFlush();
    // Clears the scrambled login frame; the caller holds loginLock_.
    void wipeLoginFrame();

    // Takes queued frames into the send buffer while they fit.
    void fillSendBuffer();
    // The socket's send with the bytes it took counted.
    IoResult sendCounted();
    // Tells the drain watch what the server has taken and whether anything waits; true when it does.
    bool sampleDrain();
    // Sets an error status unless the connection is already closed.
    void setErrorStatus(int status);
    // Closes, reporting `reported` instead of the previous status when it is not negative; `post`
    // false at exit. `endSession`: the session's plain login goes too (false only for the close that
    // `open` makes of an earlier connection, whose successor's login is already prepared). `ahead`:
    // the disconnect overtakes the packet events still queued, which then reach this object after it
    // and are released unread.
    void closeReporting(int reported, bool post = true, bool endSession = true, bool ahead = false);
    // The receive side's close on a reset or a read error: status RECV_ERROR, and the disconnect ahead
    // of the packets still queued when more wait than one pass of the main loop dispatches.
    void closeLost();
    void wipeSessionLogin();
    // Joins the threads and releases the socket, the wake descriptors and queued packets.
    void reap();
    bool onNetworkThread() const;
    void signalStop();
    void wakeSender();
    // Waits up to `ms` unless the connection is stopped; false when stopped.
    bool pause(uint32_t ms);

    std::atomic<int> status_{STATUS_NEW};
    // The current connection's number, counted up by every open; 0 before the first.
    std::atomic<uint32_t> connection_{0};
    // The newest connection whose disconnect event has been dispatched.
    std::atomic<uint32_t> disconnectDispatched_{0};
    std::atomic<int> outstanding_{0};
    // Set by the receive thread while it waits for a drain, taken by whoever wakes it.
    std::atomic<bool> recvPaused_{false};
    std::deque<Packet*> sendQueue_;
    Tovask::CriticalSection sendLock_;
    std::atomic<size_t> queueLength_{0};
    SendDrainWatch drain_;
    // Bytes the socket took from this connection's sends, the login's included (send thread).
    uint64_t written_ = 0;
    int stopFd_ = -1;
    int sendWakeFd_ = -1;
    int recvWakeFd_ = -1;
    EventOutlet outlet_;
    Tovask::Thread sendThread_;
    std::atomic<bool> sendRunning_{true};
    Tovask::Thread recvThread_;
    std::atomic<bool> recvRunning_{true};
    std::atomic<uint32_t> keepAliveIntervalMs_{KEEP_ALIVE_OFF};
    std::atomic<bool> keepAliveSuspended_{true};
    Packet keepAlivePacket_;  // under sendLock_

    std::mutex sessionLock_;
    std::unique_ptr<SessionContext> session_;

    enum LoginState { LOGIN_NONE, LOGIN_PENDING, LOGIN_SENT, LOGIN_FAILED };
    std::mutex loginLock_;
    std::condition_variable loginDone_;
    LoginState loginState_ = LOGIN_NONE;
    Packet loginFrame_;  // only while a login waits to be written
    uint32_t loginStart_ = 0;

    std::recursive_mutex lifeLock_;
};

}  // namespace Vantrel
