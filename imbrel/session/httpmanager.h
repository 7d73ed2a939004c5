#pragma once
// A small HTTP session opened on a worker thread. Nothing in the client starts it yet. The session
// and connection objects are our own stand-ins for the platform's: they keep the agent ("test"), the
// endpoint (the settings value "httpendpoint" under "Software\Quorvane\Zerath", "127.0.0.1" without
// one) and port 80, and open no socket, since nothing is sent before a request exists. Both are
// closed when the worker ends.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "tovask/tthread.h"

class httpManager {
public:
    static constexpr size_t TEXT_SIZE = 512;  // 511 bytes and the terminator
    static constexpr const char* AGENT = "test";
    static constexpr int PORT = 80;
    static constexpr const char* DEFAULT_ENDPOINT = "127.0.0.1";

    // What the last worker did, for the curious (tests).
    struct Report {
        bool sessionOpened = false;
        bool connected = false;
        bool connectionClosed = false;
        bool sessionClosed = false;
        std::string agent;
        std::string endpoint;
        int port = 0;
    };

    static httpManager& instance();
    httpManager();
    // Waits for a worker still running: it must not outlive what it reads.
    ~httpManager();
    httpManager(const httpManager&) = delete;
    httpManager& operator=(const httpManager&) = delete;

    // Refused (false) while a worker runs: busy from here until the worker ends. Keeps the first 511
    // bytes of `text` and starts the worker at the lowest priority.
    bool start(const char* text);
    bool busy() const { return busy_.load() != 0; }
    std::string text() const;
    Report lastReport() const;
    // Waits until no worker runs.
    void wait();

    // Called by the worker before its first step (tests hold it there); null for none.
    void setWorkerGate(std::function<void()> gate);
    // Where the endpoint comes from; null reads the settings.
    void setEndpointSource(std::function<std::string()> source);

    // A host name or address the connection step accepts: letters, digits, '.', '-' and ':' only, at
    // most 253 bytes, not empty and not starting or ending with '.' or '-'.
    static bool validEndpoint(const std::string& endpoint);

private:
    static uint32_t workerRoutine(void* self);
    void runSteps();
    std::string endpoint() const;

    std::atomic<int> busy_{0};
    Tovask::Thread worker_;
    mutable std::mutex lock_;
    char text_[TEXT_SIZE] = {};
    Report report_;
    std::function<void()> gate_;
    std::function<std::string()> endpointSource_;
};
