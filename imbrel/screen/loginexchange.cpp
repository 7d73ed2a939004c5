/*
 * Finds the login server, fetches its two answers over plain TCP and turns them into entries and
 * CP949 texts. Each fetch opens its own connection, works on a copy or reference of the settings
 * it is given and returns its result by value, so the two workers share no exchange state. Lengths
 * and counts from the network are checked before anything is copied or indexed by them. The
 * parsers need no connection and can be run on plain bytes.
 */
#include "imbrel/screen/loginexchange.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/pcodepage.h"
#include "tovask/tlog.h"
#include "vantrel/net/vplainsocket.h"
#include "vantrel/runtime/vsysinfo.h"

namespace {

constexpr const char* LOGIN_SETTINGS_KEY = "Software\\Quorvane\\Zerath";

const char* const DEFAULT_REALM_NAMES[REALM_COUNT] = {"청룡", "백호", "주작", "현무", "황룡",
                                                      "기린", "봉황", "해태", "비천", "운해"};

// Low byte first, then read as signed: 2C 01 gives 300, FF FF gives -1. The caller guarantees two
// readable bytes.
int16_t loginLe16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// The key is the pointer, not the characters, so pass string literals only: a reused buffer would
// get the text made for its first contents. Entries are never erased and map nodes do not move, so
// the returned reference stays valid after the lock is released.
const std::string& loginCp949Text(const char* utf8) {
    // One converted copy per literal, made on first use on whichever thread asks first.
    static std::mutex lock;
    static std::map<const char*, std::string> made;
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(utf8);
    if (it == made.end()) it = made.emplace(utf8, Platform::utf8ToCp949(utf8)).first;
    return it->second;
}

}  // namespace

LoginServerSettings LoginServerSettings::fromRegistry() {
    LoginServerSettings s;
    Vantrel::SystemInfo& info = Vantrel::SystemInfo::instance();
    const std::string address = info.readRegistryString(LOGIN_SETTINGS_KEY, "address");
    if (!address.empty()) s.defaultAddress = address;
    s.portBase = info.readRegistryDword(LOGIN_SETTINGS_KEY, "portbase", s.portBase);
    s.timeoutMs = info.readRegistryDword(LOGIN_SETTINGS_KEY, "timeout", s.timeoutMs);
    // Names count from 0 here but servers from 1, so "realm0" names server 1. A stored name is
    // used as it is; only the built-in UTF-8 default needs converting.
    for (int i = 0; i < REALM_COUNT; ++i) {
        const std::string name = info.readRegistryString(LOGIN_SETTINGS_KEY, "realm" + std::to_string(i));
        s.realms[i] = name.empty() ? Platform::utf8ToCp949(DEFAULT_REALM_NAMES[i]) : name;
    }
    return s;
}

std::string ipFileAddress(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    if (word.size() > IP_FILE_WORD_MAX) word.resize(IP_FILE_WORD_MAX);
    return word;
}

std::string loginServerAddress(const LoginServerSettings& settings) {
    std::ifstream file(settings.ipFile, std::ios::binary);
    if (!file) return settings.defaultAddress;
    // Only the first word matters; a huge file is not read whole for it.
    std::string head(256, '\0');
    // A file shorter than the buffer makes the read fail at its end, yet gcount() still tells how
    // many bytes came. An empty file therefore gives an empty address, not the default one.
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    return ipFileAddress(head);
}

int parseServerListAnswer(const uint8_t* bytes, size_t size, std::vector<ServerListEntry>& entries) {
    entries.clear();
    if (size < 2) return SERVER_LIST_FAILED;
    const int count = loginLe16(bytes);
    if (count < 0 || count > SERVER_LIST_MAX) return SERVER_LIST_FAILED;
    // Subtracting 2 cannot wrap after the size check above, and a negative count is already gone
    // before the cast. Three entries need 2 + 3 * 8 = 26 bytes.
    if (size - 2 < static_cast<size_t>(count) * SERVER_ENTRY_SIZE) return SERVER_LIST_FAILED;
    entries.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 2 + static_cast<size_t>(i) * SERVER_ENTRY_SIZE;
        entries[static_cast<size_t>(i)] = {loginLe16(p), loginLe16(p + 2), loginLe16(p + 4),
                                           loginLe16(p + 6)};
    }
    return count;
}

std::string parseServerAddress(const uint8_t* bytes, size_t size) {
    // The bytes need not end in a zero: the size and the 30-byte limit stop the scan too.
    size_t n = 0;
    while (n < size && n < SERVER_ADDRESS_SIZE && bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The pointer for status 3 is good until the next such call on the same thread; copy the text
// before asking again.
const char* serverStatusText(const ServerListEntry& entry) {
    switch (entry.status) {
        case 0:
            // A load of 600 still reads as plain open, 601 as busy; both can be chosen.
            return loginCp949Text(entry.loadOrHour < 601 ? "사용가능" : "사용가능(Busy)").c_str();
        case 1:
            return loginCp949Text("점검중").c_str();
        case 2:
            return loginCp949Text("서버가 꽉 찼습니다.").c_str();
        case 3: {
            if (entry.loadOrHour == 24) return loginCp949Text("점검중").c_str();
            // Per thread: the two workers never ask, but a second screen thread may.
            thread_local char text[64];
            // The digits are written one by one to keep leading zeros: hour 9, minute 5 gives
            // OPEN(09:05).
            std::snprintf(text, sizeof text, "%sOPEN(%d%d:%d%d)", loginCp949Text("점검중 ").c_str(),
                          entry.loadOrHour / 10, entry.loadOrHour % 10, entry.minute / 10, entry.minute % 10);
            return text;
        }
        default:
            // A status the screen does not know: no text, and the row cannot be chosen.
            return "";
    }
}

std::string serverNameText(int serverNo, const LoginServerSettings& settings) {
    // Server 3 becomes "3. " and realms[2]; a number outside 1 to 10 has no realm and gets the
    // generic text below.
    if (serverNo >= 1 && serverNo <= REALM_COUNT)
        return std::to_string(serverNo) + ". " + settings.realms[serverNo - 1];
    char text[32];
    std::snprintf(text, sizeof text, "%s%5d", loginCp949Text("서버 ").c_str(), serverNo);
    return text;
}

ServerListResult fetchServerListFrom(const LoginServerSettings& settings) {
    ServerListResult result;
    Vantrel::PlainConnection connection;
    const std::string host = loginServerAddress(settings);
    if (!connection.connect(host, static_cast<long>(settings.portBase), settings.timeoutMs)) {
        Tovask::logWrite("login", Tovask::LOG_WARNING, ("no login server at " + host).c_str(), -1);
        return result;
    }
    // Room for the largest list allowed, 2 + 512 * 8 = 4098 bytes. The count is checked before the
    // second receive, which relies on it to stay inside.
    uint8_t answer[2 + SERVER_LIST_MAX * SERVER_ENTRY_SIZE];
    if (connection.receiveExact(answer, 2) != Vantrel::PlainConnection::OK) return result;
    const int count = loginLe16(answer);
    if (count < 0 || count > SERVER_LIST_MAX) {
        const std::string line = "server list count out of range: " + std::to_string(count);
        Tovask::logWrite("login", Tovask::LOG_WARNING, line.c_str(), -1);
        return result;
    }
    // A close before every entry arrived is a failure, not a shorter list.
    if (connection.receiveExact(answer + 2, static_cast<size_t>(count) * SERVER_ENTRY_SIZE) !=
        Vantrel::PlainConnection::OK)
        return result;
    result.count =
        parseServerListAnswer(answer, 2 + static_cast<size_t>(count) * SERVER_ENTRY_SIZE, result.entries);
    return result;
}

ServerAddressResult fetchServerAddressFrom(const LoginServerSettings& settings, int serverNo) {
    ServerAddressResult result;
    Vantrel::PlainConnection connection;
    // With the default base 10000, server 3 is asked on port 10003.
    const long port = static_cast<long>(settings.portBase) + serverNo;
    if (!connection.connect(loginServerAddress(settings), port, settings.timeoutMs)) return result;
    uint8_t buffer[SERVER_ADDRESS_SIZE] = {};
    size_t done = 0;
    while (done < sizeof buffer) {
        size_t n = 0;
        const Vantrel::PlainConnection::Result r =
            connection.receiveSome(buffer + done, sizeof buffer - done, &n);
        // The server closing the connection is a normal end of the text, so what has arrived
        // counts; 30 bytes end it without a close. A close before the first byte gives ok with an
        // empty address, which the login window refuses later.
        if (r == Vantrel::PlainConnection::CLOSED) break;
        if (r == Vantrel::PlainConnection::FAILED) return result;
        done += n;
    }
    result.ok = true;
    result.address = parseServerAddress(buffer, done);
    return result;
}
