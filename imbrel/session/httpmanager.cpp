/*
 * Runs one short job at a time on a low-priority worker thread: it opens a session record, checks
 * the endpoint, marks a connection open and closes both again, noting each step in a report.
 * Nothing is sent over a network here. start() claims busy_ and launches the worker, which clears
 * busy_ when done; lock_ guards the text, report, gate and endpoint source shared with callers. A
 * gate or endpoint source has to be set before start() to be sure of counting for that run.
 */
#include "imbrel/session/httpmanager.h"

#include <cstring>

#include "platform/registry.h"
#include "tovask/terrorlog.h"

namespace {

constexpr const char* HTTP_SETTINGS_KEY = "Software\\Quorvane\\Zerath";
constexpr const char* HTTP_ENDPOINT_VALUE = "httpendpoint";
constexpr size_t HTTP_HOST_LIMIT = 253;

// The stand-ins for the platform's session and connection objects: what they were opened with and
// whether they are still open.
struct HttpSessionHandle {
    std::string agent;
    bool open = false;
};

struct HttpConnectionHandle {
    std::string endpoint;
    int port = 0;
    bool open = false;
};

bool openHttpSession(HttpSessionHandle& session, const char* agent) {
    session.agent = agent;
    session.open = true;
    return true;
}

bool connectHttp(HttpConnectionHandle& connection, const HttpSessionHandle& session,
                 const std::string& endpoint, int port) {
    // On refusal the connection record is left untouched, and the worker's report keeps
    // `connected` false.
    if (!session.open || !httpManager::validEndpoint(endpoint)) return false;
    connection.endpoint = endpoint;
    connection.port = port;
    connection.open = true;
    return true;
}

}  // namespace

httpManager& httpManager::instance() {
    static httpManager manager;
    return manager;
}

httpManager::httpManager() : worker_(&httpManager::workerRoutine) {}

httpManager::~httpManager() {
    // The worker uses this object's members, so it has to end before they are destroyed.
    wait();
}

bool httpManager::start(const char* text) {
    int idle = 0;
    // Exchanges 0 for 1 in one step, so of two simultaneous calls only one goes on; the other
    // returns false and leaves the stored text alone.
    if (!busy_.compare_exchange_strong(idle, 1)) return false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::memset(text_, 0, sizeof text_);
        // Copies at most one byte less than the array, so the zero from memset stays as
        // terminator; a null `text` leaves an empty string.
        if (text) std::strncpy(text_, text, sizeof text_ - 1);
    }
    // The previous run has ended (busy was clear): collect it before the handle is reused.
    worker_.join();
    if (!worker_.start(this)) {
        // No worker will run to clear the flag, so without this every later start would be
        // refused.
        busy_.store(0);
        return false;
    }
    // Best effort: a normal user may not lower it on every system.
    worker_.setPriority(Tovask::THREAD_PRIORITY_LOWEST);
    return true;
}

std::string httpManager::text() const {
    std::lock_guard<std::mutex> hold(lock_);
    return text_;
}

httpManager::Report httpManager::lastReport() const {
    std::lock_guard<std::mutex> hold(lock_);
    return report_;
}

void httpManager::wait() {
    worker_.join();
}

void httpManager::setWorkerGate(std::function<void()> gate) {
    std::lock_guard<std::mutex> hold(lock_);
    gate_ = std::move(gate);
}

void httpManager::setEndpointSource(std::function<std::string()> source) {
    std::lock_guard<std::mutex> hold(lock_);
    endpointSource_ = std::move(source);
}

bool httpManager::validEndpoint(const std::string& endpoint) {
    // Accepts 1 to 253 characters. "-host" and "host." fail on their ends, "my host" on the space.
    if (endpoint.empty() || endpoint.size() > HTTP_HOST_LIMIT) return false;
    if (endpoint.front() == '.' || endpoint.front() == '-' || endpoint.back() == '.' ||
        endpoint.back() == '-')
        return false;
    for (char c : endpoint) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == ':';
        if (!allowed) return false;
    }
    return true;
}

std::string httpManager::endpoint() const {
    std::function<std::string()> source;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Copied under the lock but called after it is released, so a source may itself call
        // methods that take lock_ without deadlocking.
        source = endpointSource_;
    }
    if (source) return source();
    std::string value;
    // The default stands in only when the value cannot be read. An empty value that was read is
    // returned as it is, and connectHttp then refuses it.
    if (!Platform::Registry::instance().readString(HTTP_SETTINGS_KEY, HTTP_ENDPOINT_VALUE, value))
        return DEFAULT_ENDPOINT;
    return value;
}

uint32_t httpManager::workerRoutine(void* self) {
    auto* manager = static_cast<httpManager*>(self);
    manager->runSteps();
    // Cleared only after runSteps has stored the report. The thread may still be finishing at this
    // point, which is why start() joins it.
    manager->busy_.store(0);
    return 0;
}

void httpManager::runSteps() {
    std::function<void()> gate;
    {
        std::lock_guard<std::mutex> hold(lock_);
        gate = gate_;
        // From here until the run ends lastReport() gives a blank report, not the previous run's.
        report_ = Report();
    }
    // Called without the lock: a gate that blocks holds up only the worker, while text() and
    // lastReport() still answer.
    if (gate) gate();
    Report report;
    HttpSessionHandle session;
    if (!openHttpSession(session, AGENT)) {
        Tovask::debugTrace("httpManager session error\n");
    } else {
        report.sessionOpened = true;
        report.agent = session.agent;
        HttpConnectionHandle connection;
        if (!connectHttp(connection, session, endpoint(), PORT)) {
            Tovask::debugTrace("httpManager httpSession error\n");
        } else {
            report.connected = true;
            report.endpoint = connection.endpoint;
            report.port = connection.port;
            // Nothing uses the connection yet: it goes with the worker rather than leak.
            connection.open = false;
            report.connectionClosed = true;
        }
        session.open = false;
        report.sessionClosed = true;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // The report is built in a local and stored in one go, so a reader sees it blank or complete,
    // never half filled.
    report_ = report;
}
