#pragma once
// The demo server's memory of its characters. What play changes is written back into each
// character's records, the ones the character list and the world entry send: the level, job, rank,
// faction and fame of the 336-byte record, the stats, experience and points of the 44-byte one, the
// money, bag, quick slots, storage, held and finished quests with their counters and the learned
// skills of the world-entry blocks, and the worn items. Leaving the world and entering again then goes
// on where the player was. The accounts' records are kept in a file too, written whole after every
// change (a new file renamed over the old, so a stop at any moment leaves one or the other), which
// the next run reads: a file it cannot trust is named with the reason and the demo starts afresh.
#include <string>

#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peercombat.h"
#include "tools/testserver/peersocial.h"

namespace TestServer {

class PeerItems;

// The named world-entry block of the character at its full size, made when the records had none
// (a shorter one is filled up with zeros, as the entry's zeroed layout shows it).
Bytes& recordBlock(DemoCharacter& character, const std::string& name);

// The progress the social rules keep, read from the character's records into `player` (its name,
// parties, lists and pools stay), and written back. A held quest's counters lie where the quest's
// progress slots put them in the stored block; a quest the rules do not know keeps no counters.
void progressFromRecord(const DemoCharacter& character, const PeerSocial& rules, SocialPlayer& player);
void progressToRecord(const SocialPlayer& player, const PeerSocial& rules, DemoCharacter& character);
// What the item rules keep: money, bag, storage and worn items. A quick slot linking a bag slot left
// empty loses its link, as the client drops it.
void itemsToRecord(const PeerItems& items, DemoCharacter& character);
// The pools the fighting rules keep go into the record (56, 58), where the character list and the
// next entry read them, and their maxima into the character's full pools; a fallen player's pools
// are its full ones, as it comes back whole at its next entry.
void poolsToRecord(const PeerFighter& player, DemoCharacter& character);
// A quick-slot link the peer accepted (slot 0-20; kind 0 empties it).
void quickSlotToRecord(uint8_t slot, uint8_t kind, uint8_t value, DemoCharacter& character);

// The record file: every account's characters (records, deletion mark, world-entry blocks and full
// pools) by account id, sealed with a checksum. A file of the first version, without the full pools,
// is read too (the records' pools are then the full ones).
Bytes encodeRecords(const DemoScript& script);
// The file's characters in place of the script's, for each account it names; the accounts it does
// not name keep the script's. False with the reason, the script untouched, when the file is not a
// record file, is damaged (any length, count, size, block name or mark out of place, or bytes that no
// longer match the checksum) or names an account the script does not have.
bool decodeRecords(const Bytes& file, DemoScript& script, std::string* error);
// Writes the bytes to a new file beside `path` and renames it over `path`.
bool writeRecordFile(const std::string& path, const Bytes& bytes, std::string* error);
// Where a record file that cannot be trusted is kept aside: `path`.bad, or the first of `path`.bad.1,
// `path`.bad.2, ... that does not exist yet, so that an earlier one is never written over.
std::string asidePath(const std::string& path);

// The record file's lock, `path`.lock beside it, held while this lives: a second server started on
// the same file is refused instead of each writing over the other's saves.
class RecordLock {
public:
    RecordLock() = default;
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    ~RecordLock();
    // False with the reason when another holds it or the lock file cannot be made.
    bool take(const std::string& path, std::string* error);

private:
    int fd_ = -1;
};

}  // namespace TestServer
