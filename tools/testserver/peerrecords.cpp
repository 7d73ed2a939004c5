/*
 * Moves a character between the fixed-offset byte records in a DemoCharacter and the live values
 * of the social, item and fighting rules. The ToRecord functions write live values into those
 * bytes, and progressFromRecord reads the progress back; named blocks are reached through
 * recordBlock, which creates or grows them. encodeRecords packs a script's accounts into one
 * checksummed byte string, and decodeRecords checks such a string to its end before it replaces
 * any account's characters. The remaining functions handle the file on disk: replacing it, naming
 * a place for a bad one, and locking out a second process.
 */
#include "tools/testserver/peerrecords.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "tools/testserver/peerbytes.h"
#include "tools/testserver/peeritems.h"

namespace TestServer {

namespace {

// The 336-byte record and the 44-byte stats.
constexpr size_t INFO_FACTION = 34, INFO_FAME = 36, INFO_JOB = 48, INFO_RANK = 52, INFO_LEVEL = 54;
constexpr size_t INFO_WORN = 76, WORN_SIZE = 12, INFO_OUTER = 56, INFO_INNER = 58;
constexpr size_t STATS_STAGE = 12, STATS_EXPERIENCE = 16, STATS_POINTS = 20, STATS_SKILL_POINTS = 22;
// The stored block: storage after a first word, then the quests.
constexpr size_t STORED_STORAGE = 4, STORED_HELD = 1524, STORED_COMPLETED = 1536, STORED_PROGRESS = 1548,
                 STORED_KARMA = 1600;
// The stored block's ranges touch: six two-byte ids run from 1524 to 1536 and six more from 1536
// to 1548, then 52 progress bytes end at 1600, where the karma starts. A progress index of 52 or
// more would land in the karma, so both directions test against PROGRESS_BYTES.
constexpr size_t QUEST_SLOTS = 6, PROGRESS_BYTES = 52;
constexpr size_t SLOT_SIZE = 12, SKILL_ENTRY = 8, SKILL_VALUE = 4, SKILL_ENTRIES = 50;

// The file: a mark, its version, the accounts; a checksum of everything before it closes it.
constexpr char FILE_MARK[8] = {'Z', 'R', 'R', 'E', 'C', 'O', 'R', 'D'};
// Version 2 closes each character with its full pools.
constexpr uint16_t FILE_VERSION = 2, FILE_VERSION_WITHOUT_POOLS = 1;
// encodeRecords cuts an id to MAX_ID, while decodeRecords refuses a longer one. Lowering a limit
// here therefore makes files written under the old limit unreadable.
constexpr size_t MAX_ID = 64, MAX_BLOCKS = 16, MAX_NAME = 16, CHECKSUM = 4;
constexpr size_t MAX_ACCOUNTS = 1024;

// FNV-1a over 32 bits: each byte is mixed in before the multiplication, so the order of the bytes
// matters too. It detects accidental damage; an empty input gives the starting value.
uint32_t checksum(const uint8_t* bytes, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// Low byte first, whatever the host's byte order: 0x1234 is written as 34 12, which
// FileReader::u16 puts together again.
void putU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// One length byte and then the characters, without a terminator. The length byte limits the text
// to 255 bytes, and FileReader::text refuses a length of 0.
void putText(Bytes& out, const std::string& text) {
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the file front to back; every read checks what is left first.
class FileReader {
public:
    // Keeps a reference to the bytes, so they must outlive the reader. `end` may lie before their
    // real end, which is how the closing checksum is kept out of reach.
    FileReader(const Bytes& bytes, size_t end) : bytes_(bytes), end_(end) {}
    bool take(size_t n, Bytes& out) {
        // at_ never passes end_, so the subtraction cannot wrap; testing at_ + n instead could
        // overflow for a huge n. On failure neither the position nor `out` changes.
        if (n > end_ - at_) return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return true;
    }
    bool u8(size_t& v) {
        if (at_ >= end_) return false;
        v = bytes_[at_++];
        return true;
    }
    bool u16(size_t& v) {
        size_t lo = 0, hi = 0;
        // If only the second byte is missing, the first is already consumed. That does no harm as
        // long as the caller gives up at the first failed read, as decodeRecords does.
        if (!u8(lo) || !u8(hi)) return false;
        v = lo | hi << 8;
        return true;
    }
    bool text(size_t limit, std::string& out) {
        size_t n = 0;
        Bytes raw;
        // Fails on an empty text as well as on one over the limit, and checks the limit before any
        // character is copied.
        if (!u8(n) || n == 0 || n > limit || !take(n, raw)) return false;
        out.assign(raw.begin(), raw.end());
        return true;
    }
    size_t at() const { return at_; }
    bool done() const { return at_ == end_; }

private:
    const Bytes& bytes_;
    size_t end_;
    size_t at_ = 0;
};

}  // namespace

// The returned reference points into character.worldBlocks, and a later call may add a block and
// move the others. Finish with one block before asking for the next, as the functions below do. A
// block that is already longer than its place is not cut, and a name without a place gets a block
// of size 0 if it had none.
Bytes& recordBlock(DemoCharacter& character, const std::string& name) {
    const WorldBlockPlace* place = worldBlockPlace(name);
    const size_t size = place ? place->size : 0;
    // The entry lays the blocks in order, so the last of a name is the one the client sees.
    auto found = std::find_if(character.worldBlocks.rbegin(), character.worldBlocks.rend(),
                              [&](const auto& block) { return block.first == name; });
    Bytes& block = found != character.worldBlocks.rend()
                       ? found->second
                       : character.worldBlocks.emplace_back(name, Bytes()).second;
    if (block.size() < size) block.resize(size, 0);
    return block;
}

void progressFromRecord(const DemoCharacter& character, const PeerSocial& rules, SocialPlayer& p) {
    const Bytes& info = character.info;
    const Bytes& stats = character.stats;
    // Records too short for the fixed offsets leave `p` exactly as it was, without any sign to the
    // caller.
    if (info.size() < CHAR_INFO_BYTES || stats.size() < CHAR_STATS_BYTES) return;
    p.level = std::max<uint8_t>(info[INFO_LEVEL], 1);
    p.job = peerGetI16(info, INFO_JOB);
    p.jobRank = info[INFO_RANK];
    p.faction = info[INFO_FACTION];
    p.fame = peerGetF32(info, INFO_FAME);
    for (size_t i = 0; i < 5; ++i) p.stats[i] = peerGetI16(stats, 2 * i);
    p.stage = stats[STATS_STAGE];
    p.experience = peerGetI32(stats, STATS_EXPERIENCE);
    p.statPoints = peerGetI16(stats, STATS_POINTS);
    p.skillPoints = peerGetI16(stats, STATS_SKILL_POINTS);
    // The blocks as the world entry lays them: the last of a name counts, a missing one is empty.
    DemoCharacter blocks;
    // recordBlock may add or lengthen blocks, but the character is const here, so a scratch
    // character holding a copy of its blocks takes those changes.
    blocks.worldBlocks = character.worldBlocks;
    const Bytes& skills = recordBlock(blocks, "skills");
    // Reads the first four bytes of each 8-byte entry. The 16-bit value at offset 4 belongs to the
    // item rules and is written by itemsToRecord.
    for (size_t i = 0; i < SKILL_ENTRIES; ++i) p.learned[i] = peerGetI32(skills, SKILL_ENTRY * i);
    p.money = peerGetI32(recordBlock(blocks, "money"), 0);
    const Bytes& stored = recordBlock(blocks, "stored");
    p.quests.assign(QUEST_SLOTS, 0);
    p.questValues.clear();
    p.completed.clear();
    for (size_t slot = 0; slot < QUEST_SLOTS; ++slot) {
        const int16_t id = peerGetI16(stored, STORED_HELD + 2 * slot);
        p.quests[slot] = id;
        const PeerQuest* q = id != 0 ? rules.quest(id) : nullptr;
        if (q == nullptr) continue;
        // The map's operator[] makes the six counters zero, so a counter whose slot is out of
        // range stays 0. A quest the rules do not know has already been skipped and gets no entry.
        std::array<uint8_t, 6>& values = p.questValues[id];
        for (int k = 0; k < q->values && k < 6; ++k) {
            // q->slots maps the quest's k-th counter to a byte of the progress area: a slot of 10
            // means byte 1558 of the stored block.
            const size_t at = q->slots[static_cast<size_t>(k)];
            if (at < PROGRESS_BYTES) values[static_cast<size_t>(k)] = stored[STORED_PROGRESS + at];
        }
    }
    // The finished list fills from its end: the newest last.
    for (size_t slot = 0; slot < QUEST_SLOTS; ++slot)
        if (const int16_t id = peerGetI16(stored, STORED_COMPLETED + 2 * slot); id != 0)
            p.completed.push_back(id);
    p.karmaStage = peerGetI32(stored, STORED_KARMA);
}

// The counterpart of progressFromRecord, except for the money, which is read there but written by
// itemsToRecord.
void progressToRecord(const SocialPlayer& p, const PeerSocial& rules, DemoCharacter& character) {
    Bytes& info = character.info;
    Bytes& stats = character.stats;
    if (info.size() < CHAR_INFO_BYTES || stats.size() < CHAR_STATS_BYTES) return;
    info[INFO_LEVEL] = p.level;
    peerPutI16(info, INFO_JOB, p.job);
    info[INFO_RANK] = p.jobRank;
    info[INFO_FACTION] = p.faction;
    peerPutF32(info, INFO_FAME, p.fame);
    for (size_t i = 0; i < 5; ++i) peerPutI16(stats, 2 * i, p.stats[i]);
    stats[STATS_STAGE] = p.stage;
    peerPutI32(stats, STATS_EXPERIENCE, p.experience);
    peerPutI16(stats, STATS_POINTS, p.statPoints);
    peerPutI16(stats, STATS_SKILL_POINTS, p.skillPoints);
    Bytes& skills = recordBlock(character, "skills");
    for (size_t i = 0; i < SKILL_ENTRIES; ++i) peerPutI32(skills, SKILL_ENTRY * i, p.learned[i]);
    Bytes& stored = recordBlock(character, "stored");
    for (size_t slot = 0; slot < QUEST_SLOTS; ++slot) {
        // A held list shorter than six writes 0 into the remaining slots, so a quest that was
        // given up does not linger in the record.
        const int16_t id = slot < p.quests.size() ? p.quests[slot] : 0;
        peerPutI16(stored, STORED_HELD + 2 * slot, id);
        const PeerQuest* q = id != 0 ? rules.quest(id) : nullptr;
        auto values = p.questValues.find(id);
        if (q == nullptr || values == p.questValues.end()) continue;
        for (int k = 0; k < q->values && k < 6; ++k) {
            const size_t at = q->slots[static_cast<size_t>(k)];
            if (at < PROGRESS_BYTES) stored[STORED_PROGRESS + at] = values->second[static_cast<size_t>(k)];
        }
    }
    // The finished list's last slot holds the newest, as the client shifts it.
    for (size_t slot = 0; slot < QUEST_SLOTS; ++slot) {
        // With two finished quests, 7 then 9, slots 0 to 3 get 0, slot 4 (back 2) gets 7 and slot
        // 5 (back 1) gets 9. With more than six, the oldest are left out of the record.
        const size_t back = QUEST_SLOTS - slot;  // 1 for the last slot
        peerPutI16(stored, STORED_COMPLETED + 2 * slot,
                   back <= p.completed.size() ? p.completed[p.completed.size() - back] : 0);
    }
    peerPutI32(stored, STORED_KARMA, p.karmaStage);
}

// The info size is tested before anything is written, so a character without full records keeps
// its money and bag blocks unchanged too.
void itemsToRecord(const PeerItems& items, DemoCharacter& character) {
    if (character.info.size() < CHAR_INFO_BYTES) return;
    peerPutI32(recordBlock(character, "money"), 0, items.money());
    Bytes& bag = recordBlock(character, "bag");
    for (int i = 0; i < PeerItems::BAG_SLOTS; ++i) {
        // Clears all 12 bytes before putPeerSlot runs, so nothing of the slot's former item can
        // remain in bytes that call leaves alone.
        std::fill_n(bag.begin() + static_cast<std::ptrdiff_t>(SLOT_SIZE * static_cast<size_t>(i)), SLOT_SIZE,
                    0);
        putPeerSlot(bag, SLOT_SIZE * static_cast<size_t>(i), items.bag(i));
    }
    Bytes& stored = recordBlock(character, "stored");
    for (int i = 0; i < PeerItems::STORAGE_SLOTS; ++i) {
        const size_t at = STORED_STORAGE + SLOT_SIZE * static_cast<size_t>(i);
        std::fill_n(stored.begin() + static_cast<std::ptrdiff_t>(at), SLOT_SIZE, 0);
        putPeerSlot(stored, at, items.storage(i));
    }
    // Only the first four bytes of each 12-byte worn entry are replaced; part 1, for instance,
    // goes to byte 88. The other eight keep what the record had.
    for (int part = 0; part < PeerItems::PARTS; ++part)
        peerPutI32(character.info, INFO_WORN + WORN_SIZE * static_cast<size_t>(part), items.equipment(part));
    Bytes& skills = recordBlock(character, "skills");
    for (size_t i = 0; i < SKILL_ENTRIES; ++i)
        peerPutI16(skills, SKILL_ENTRY * i + SKILL_VALUE, items.learned().values[i]);
    Bytes& quick = recordBlock(character, "quick");
    // `slot` is a byte offset here, not a slot number: each link is a pair of kind and value. The
    // test on slot + 1 keeps an odd last byte from being read as half a pair.
    for (size_t slot = 0; slot + 1 < quick.size(); slot += 2) {
        // Kind 1 links a bag slot. The value is compared with BAG_SLOTS first, so items.bag is not
        // asked for a slot outside the bag. This must run with the same items the bag block was
        // just written from.
        if (quick[slot] == 1 &&
            (quick[slot + 1] >= PeerItems::BAG_SLOTS || items.bag(quick[slot + 1]).itemId == 0))
            quick[slot] = quick[slot + 1] = 0;
    }
}

void poolsToRecord(const PeerFighter& player, DemoCharacter& character) {
    if (character.info.size() < CHAR_INFO_BYTES) return;
    // The maxima are kept beside the record because its two pool fields hold current values. A
    // living player at 40 of 100 stores 40 in the record and 100 here; a dead one stores 100 in
    // both.
    character.fullOuter = player.maxOuter;
    character.fullInner = player.maxInner;
    peerPutI16(character.info, INFO_OUTER, player.dead ? player.maxOuter : player.outer);
    peerPutI16(character.info, INFO_INNER, player.dead ? player.maxInner : player.inner);
}

void quickSlotToRecord(uint8_t slot, uint8_t kind, uint8_t value, DemoCharacter& character) {
    Bytes& quick = recordBlock(character, "quick");
    // Slot 3 uses bytes 6 and 7. A slot beyond the block is ignored without a report; size_t keeps
    // the doubling out of narrower arithmetic.
    if (2 * size_t{slot} + 1 >= quick.size()) return;
    quick[2 * size_t{slot}] = kind;
    quick[2 * size_t{slot} + 1] = kind == 0 ? 0 : value;
}

Bytes encodeRecords(const DemoScript& script) {
    Bytes out(FILE_MARK, FILE_MARK + sizeof FILE_MARK);
    putU16(out, FILE_VERSION);
    // The count is capped by the same limit as the loop below. If the two ever differed, the
    // reader would take the checksum's place for an account or find bytes left over.
    putU16(out, static_cast<uint16_t>(std::min(script.accounts.size(), MAX_ACCOUNTS)));
    for (size_t a = 0; a < script.accounts.size() && a < MAX_ACCOUNTS; ++a) {
        const DemoAccount& account = script.accounts[a];
        putText(out, account.id.substr(0, MAX_ID));
        out.push_back(static_cast<uint8_t>(std::min<size_t>(account.characters.size(), 5)));
        for (size_t c = 0; c < account.characters.size() && c < 5; ++c) {
            const DemoCharacter& character = account.characters[c];
            // Works on copies, since the script is const, and forces both records to their exact
            // size: the file stores no length for them, so the reader relies on fixed widths.
            Bytes info = character.info, stats = character.stats;
            info.resize(CHAR_INFO_BYTES, 0);
            stats.resize(CHAR_STATS_BYTES, 0);
            out.insert(out.end(), info.begin(), info.end());
            out.insert(out.end(), stats.begin(), stats.end());
            out.push_back(character.deletionMark);
            // One block a name, the one the entry shows.
            std::vector<std::pair<std::string, Bytes>> blocks;
            // Walking backwards meets the last block of a name first, and inserting at the front
            // restores the original order.
            for (auto it = character.worldBlocks.rbegin(); it != character.worldBlocks.rend(); ++it) {
                const WorldBlockPlace* place = worldBlockPlace(it->first);
                const bool seen = std::any_of(blocks.begin(), blocks.end(),
                                              [&](const auto& b) { return b.first == it->first; });
                // Unknown, empty and oversized blocks are left out because decodeRecords would
                // refuse the whole file over any one of them.
                if (place && !seen && !it->second.empty() && it->second.size() <= place->size)
                    blocks.insert(blocks.begin(), *it);
            }
            out.push_back(static_cast<uint8_t>(blocks.size()));
            for (const auto& [name, bytes] : blocks) {
                putText(out, name);
                putU16(out, static_cast<uint16_t>(bytes.size()));
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
            // A negative maximum is written as 0. Cast directly, -1 would become 65535, which the
            // reader refuses as above INT16_MAX.
            putU16(out, static_cast<uint16_t>(std::max<int16_t>(character.fullOuter, 0)));
            putU16(out, static_cast<uint16_t>(std::max<int16_t>(character.fullInner, 0)));
        }
    }
    const uint32_t sum = checksum(out.data(), out.size());
    // The sum covers everything written so far and must be appended last, low byte first.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return out;
}

// Works in two phases: everything is parsed into `read`, and only when the last byte has been
// accounted for are the characters moved into the script. Any early return thus leaves the script
// as it was.
bool decodeRecords(const Bytes& file, DemoScript& script, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (file.size() < sizeof FILE_MARK || !std::equal(FILE_MARK, FILE_MARK + sizeof FILE_MARK, file.begin()))
        return fail("not a record file of the demo server");
    if (file.size() < sizeof FILE_MARK + 4 + CHECKSUM) return fail("cut short before its accounts");
    const int16_t version = peerGetI16(file, sizeof FILE_MARK);
    if (version != FILE_VERSION && version != FILE_VERSION_WITHOUT_POOLS)
        return fail("a record file of another version (" + std::to_string(version) + ")");
    const size_t end = file.size() - CHECKSUM;
    // Checked before parsing, so that damage is reported as such and not as some odd count. The
    // parsing still checks every length, because a matching sum does not prove that the contents
    // make sense.
    if (static_cast<uint32_t>(peerGetI32(file, end)) != checksum(file.data(), end))
        return fail("damaged: its bytes do not match its checksum");
    FileReader in(file, end);
    Bytes skip;
    size_t accounts = 0;
    // The result can be ignored: the size test above guarantees at least 16 bytes, and this takes
    // the first 10.
    in.take(sizeof FILE_MARK + 2, skip);
    if (!in.u16(accounts) || accounts > MAX_ACCOUNTS) return fail("damaged: the account count");
    std::vector<std::pair<DemoAccount*, std::vector<DemoCharacter>>> read;
    std::set<std::string> ids;
    for (size_t a = 0; a < accounts; ++a) {
        std::string id;
        size_t count = 0;
        const std::string where = "account " + std::to_string(a + 1);
        if (!in.text(MAX_ID, id)) return fail("damaged: " + where + "'s id");
        if (!ids.insert(id).second) return fail("damaged: account '" + id + "' twice");
        // The pointer is kept until the final loop, which works because nothing changes the
        // script's list of accounts in between.
        DemoAccount* account = script.find(id);
        if (account == nullptr) return fail("of another demo: it names account '" + id + "'");
        if (!in.u8(count) || count > 5) return fail("damaged: account '" + id + "''s character count");
        std::vector<DemoCharacter> characters(count);
        for (size_t c = 0; c < count; ++c) {
            DemoCharacter& character = characters[c];
            const std::string who = "account '" + id + "' character " + std::to_string(c);
            size_t mark = 0, blocks = 0;
            if (!in.take(CHAR_INFO_BYTES, character.info) || !in.take(CHAR_STATS_BYTES, character.stats) ||
                !in.u8(mark) || !in.u8(blocks))
                return fail("damaged: " + who + " cut short");
            if (mark > 1) return fail("damaged: " + who + "'s deletion mark " + std::to_string(mark));
            if (blocks > MAX_BLOCKS)
                return fail("damaged: " + who + "'s block count " + std::to_string(blocks));
            character.deletionMark = static_cast<uint8_t>(mark);
            for (size_t b = 0; b < blocks; ++b) {
                std::string name;
                size_t size = 0;
                Bytes bytes;
                if (!in.text(MAX_NAME, name)) return fail("damaged: " + who + "'s block name");
                const WorldBlockPlace* place = worldBlockPlace(name);
                if (place == nullptr) return fail("damaged: " + who + " has a block '" + name + "'");
                if (!in.u16(size) || size == 0 || size > place->size || !in.take(size, bytes))
                    return fail("damaged: " + who + "'s block '" + name + "' size");
                character.worldBlocks.emplace_back(name, std::move(bytes));
            }
            // A file of version 1 has no pools here, so both stay 0 and the next character starts
            // right after the blocks.
            size_t fullOuter = 0, fullInner = 0;
            if (version == FILE_VERSION &&
                (!in.u16(fullOuter) || !in.u16(fullInner) || fullOuter > INT16_MAX || fullInner > INT16_MAX))
                return fail("damaged: " + who + "'s full pools");
            character.fullOuter = static_cast<int16_t>(fullOuter);
            character.fullInner = static_cast<int16_t>(fullInner);
        }
        read.emplace_back(account, std::move(characters));
    }
    if (!in.done()) return fail("damaged: " + std::to_string(end - in.at()) + " bytes after its accounts");
    for (auto& [account, characters] : read) account->characters = std::move(characters);
    return true;
}

bool writeRecordFile(const std::string& path, const Bytes& bytes, std::string* error) {
    const std::string fresh = path + ".new";
    {
        // The inner scope closes the stream before the rename, so the file that takes the old
        // one's place is complete.
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail only when they are flushed. Without this the error would surface
        // in the destructor, after the test, and a short file could replace a good one.
        out.flush();
        if (!out) {
            if (error) *error = "cannot write " + fresh;
            std::remove(fresh.c_str());
            return false;
        }
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot rename " + fresh + " to " + path;
        std::remove(fresh.c_str());
        return false;
    }
    return true;
}

// Only picks a name and moves nothing. symlink_status does not follow links, so even a dangling
// link counts as taken; a failed lookup counts as free and ends the search.
std::string asidePath(const std::string& path) {
    std::string aside = path + ".bad";
    std::error_code failed;
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(aside, failed)); ++n)
        aside = path + ".bad." + std::to_string(n);
    return aside;
}

RecordLock::~RecordLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool RecordLock::take(const std::string& path, std::string* error) {
    // An object that already holds a lock reports success without looking at `path`, so one
    // RecordLock serves one file.
    if (fd_ >= 0) return true;
    const std::string lockPath = path + ".lock";
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and holding
    // the lock on after the server has ended.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open
    // descriptor, so it ends when that is closed, even by a crash; a leftover .lock file by itself
    // blocks nobody.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        const int why = errno;
        ::close(fd);
        if (error)
            *error = why == EWOULDBLOCK ? path + " is in use by another test server (its lock " + lockPath +
                                              " is held); stop that one or name another file"
                                        : "cannot lock " + lockPath + ": " + std::strerror(why);
        return false;
    }
    // Stored only once the lock is held, so the destructor and a later take see either a held lock
    // or -1.
    fd_ = fd;
    return true;
}

}  // namespace TestServer
