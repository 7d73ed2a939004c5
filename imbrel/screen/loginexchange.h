#pragma once
// The login server's two plain-TCP answers and what the login screen makes of them: the server list
// (a signed 16-bit count, then 8-byte entries) and, on the port base plus a server's number, that
// server's "host port" text. The byte readers are pure; the fetches run on the login screen's
// workers, each with one deadline for its whole exchange.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ServerListEntry {
    int16_t serverNo = 0;
    int16_t status = 0;      // 0 open, 1 maintenance, 2 full, 3 closed until an opening time
    int16_t loadOrHour = 0;  // status 0: the load; status 3: the opening hour (24: none)
    int16_t minute = 0;      // status 3: the opening minute
};

constexpr int SERVER_LIST_FAILED = -1;
// The client's list buffer holds 4096 bytes: a larger count cannot be a list.
constexpr int SERVER_LIST_MAX = 512;
constexpr size_t SERVER_ENTRY_SIZE = 8;
constexpr size_t SERVER_ADDRESS_SIZE = 30;
constexpr size_t IP_FILE_WORD_MAX = 19;
constexpr int REALM_COUNT = 10;

// Where the login server is and how long its workers may wait; the settings hold each, with these
// defaults when unset. Realm names are CP949.
struct LoginServerSettings {
    std::string defaultAddress = "127.0.0.1";
    uint32_t portBase = 10000;
    uint32_t timeoutMs = 5000;
    std::string realms[REALM_COUNT];
    std::string ipFile = "ip.txt";

    // The values under the client's settings key, each default kept where a value is unset.
    static LoginServerSettings fromRegistry();
};

// The first blank-delimited word of an ip.txt text, cut after 19 characters; empty when it has none.
std::string ipFileAddress(const std::string& text);
// The address of ip.txt when the file opens (even an empty one), else the default of the settings.
std::string loginServerAddress(const LoginServerSettings& settings);

// A whole list answer: the count (0 to 512) when every entry is there, else SERVER_LIST_FAILED.
// Bytes past the entries are ignored.
int parseServerListAnswer(const uint8_t* bytes, size_t size, std::vector<ServerListEntry>& entries);
// The address text: up to the first zero byte, at most 30 bytes.
std::string parseServerAddress(const uint8_t* bytes, size_t size);

// The screen's texts (CP949).
const char* serverStatusText(const ServerListEntry& entry);
// Only an open server (status 0) can be chosen.
inline bool serverSelectable(const ServerListEntry& entry) {
    return entry.status == 0;
}
std::string serverNameText(int serverNo, const LoginServerSettings& settings);

struct ServerListResult {
    int count = SERVER_LIST_FAILED;
    std::vector<ServerListEntry> entries;
};
struct ServerAddressResult {
    bool ok = false;
    std::string address;  // at most 30 bytes
};

// The exchanges themselves (blocking, bounded by the settings' timeout). The list comes from the port
// base, a server's address from the port base plus its number.
ServerListResult fetchServerListFrom(const LoginServerSettings& settings);
ServerAddressResult fetchServerAddressFrom(const LoginServerSettings& settings, int serverNo);

// When a worker may publish relative to the step that started it. FREE in the game; tests force
// each order to show that the outcome does not depend on it.
enum class WorkerOrder {
    FREE,
    // The starting step waits for the worker's result before it goes on.
    WORKER_FIRST,
    // The worker holds its result until the starting step has stored its next state.
    STEP_FIRST,
};

// One kind of login-server worker: a thread that runs one exchange and publishes its result under
// the number of the request that started it. Only the main thread starts, takes and joins; the
// worker touches nothing but its own result.
template <typename Result>
class LoginWorker {
public:
    ~LoginWorker() { join(); }

    // Joins the previous run, then runs `job` for `request` on a new thread.
    void start(int request, std::function<Result()> job, WorkerOrder order = WorkerOrder::FREE) {
        join();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            published_.reset();
            released_ = order != WorkerOrder::STEP_FIRST;
        }
        thread_ = std::thread([this, request, job = std::move(job)] {
            Result result = job();
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return released_; });
            published_.emplace(request, std::move(result));
            cv_.notify_all();
        });
        if (order == WorkerOrder::WORKER_FIRST) {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return published_.has_value(); });
        }
    }
    // The starting step has stored its next state: a STEP_FIRST worker may publish.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    // The result of `request` once published; a result of another request is dropped.
    std::optional<Result> take(int request) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!published_) return std::nullopt;
        if (published_->first != request) {
            published_.reset();
            return std::nullopt;
        }
        Result r = std::move(published_->second);
        published_.reset();
        return r;
    }
    void join() {
        release();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::pair<int, Result>> published_;
    bool released_ = true;
    std::thread thread_;
};
