#pragma once
// The registry's key map: every actor in the world but the local player's own, by (id, type), owned
// by the map and shown under the actor map; plus the frame clock and the last picked actor.
//
// The actor class is a parameter so the map is tested with light actors. It needs:
//   IDKey idKey() const;        the key the actor was made for
//   void applyAllStates();      applies its ten state entries, done whenever it is shown
// and must be a scene node the map owns (deleted by the map).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "imbrel/character/actormap.h"
#include "imbrel/data/charinfo.h"
#include "platform/pclock.h"

// Frame times from the shared millisecond clock; differences are unsigned, so a wrap costs nothing.
struct ActorFrameClock {
    uint32_t now = 0;
    uint32_t previous = 0;
    uint32_t elapsed = 0;
    void begin() {
        now = Platform::timeGetTime();
        elapsed = now - previous;
    }
    void end() { previous = now; }
};

template <class ActorT>
class ActorKeyMap {
public:
    // `group` draws the shown actors; `ownActor` is the local player's actor slot (it may hold null).
    ActorKeyMap(ActorMap& group, ActorT*& ownActor) : group_(group), ownActor_(ownActor) {}
    ~ActorKeyMap() { clear(); }
    ActorKeyMap(const ActorKeyMap&) = delete;
    ActorKeyMap& operator=(const ActorKeyMap&) = delete;

    // One registered actor under its key.
    using Entry = std::pair<IDKey, ActorT*>;

    // Enters and shows the actor. Another actor already under the key is detached and deleted first,
    // so the map never shows an actor it does not own; the same actor again is only shown again.
    bool addActor(int32_t id, uint8_t type, ActorT* actor) {
        if (!actor) return false;
        const IDKey key{id, type};
        auto it = lowerBound(key);
        if (it == actors_.end() || it->first != key) {
            actors_.insert(it, Entry{key, actor});
        } else if (it->second != actor) {
            ActorT* old = it->second;
            it->second = actor;
            ActorMap::detach(old);
            delete old;
        }
        return showActor(actor);
    }

    // Applies the actor's states and puts it under the actor map; an actor already there is not listed
    // twice (it would be drawn twice).
    bool showActor(ActorT* actor) {
        if (!actor) return false;
        actor->applyAllStates();
        if (group_.contains(actor)) return true;
        return group_.addNode(actor);
    }

    // The local player's own actor when the key is its, else the registered actor, else null.
    ActorT* findActor(int32_t id, uint8_t type) const {
        const IDKey key{id, type};
        if (ownActor_ && ownActor_->idKey() == key) return ownActor_;
        auto it = lowerBound(key);
        return it == actors_.end() || it->first != key ? nullptr : it->second;
    }

    // Detaches and deletes the actor under the key (the local player's included: its slot becomes null).
    // False for an unknown key.
    bool removeActor(int32_t id, uint8_t type) {
        const IDKey key{id, type};
        if (ownActor_ && ownActor_->idKey() == key) {
            ActorT* own = ownActor_;
            ownActor_ = nullptr;
            ActorMap::detach(own);
            delete own;
            return true;
        }
        auto it = lowerBound(key);
        if (it == actors_.end() || it->first != key || !it->second) return false;
        ActorT* actor = it->second;
        actors_.erase(it);
        ActorMap::detach(actor);
        delete actor;
        return true;
    }

    // Every registered actor detached and deleted (the own actor stays with its holder).
    void clear() {
        for (auto& [key, actor] : actors_) {
            ActorMap::detach(actor);
            delete actor;
        }
        actors_.clear();
    }

    size_t size() const { return actors_.size(); }
    bool contains(IDKey key) const {
        auto it = lowerBound(key);
        return it != actors_.end() && it->first == key;
    }
    // Key order, side by side in memory: the registry's walks (picks, area targets, the window's
    // drops) read it as a plain array. Adding or removing an actor moves the entries after it, so a
    // walk that may do either goes on from indexAfter(the key just visited), never by a held index or
    // iterator.
    const std::vector<Entry>& actors() const { return actors_; }
    // The index of the first entry after `key` in key order (size() when none).
    size_t indexAfter(IDKey key) const {
        auto it = std::upper_bound(actors_.begin(), actors_.end(), key,
                                   [](const IDKey& k, const Entry& e) { return compIDKey{}(k, e.first); });
        return static_cast<size_t>(it - actors_.begin());
    }

    ActorFrameClock& clock() { return clock_; }

    // Actors farther (squared x-z distance from the camera) are neither animated nor drawn.
    float viewDistanceSquared() const { return viewDistanceSquared_; }
    // The view-range option (OptionSettings::charView): 1 near, 2 nearer, anything else nearest.
    void applyViewDistanceOption(int option) {
        viewDistanceSquared_ = option == 1 ? 90000.0f : option == 2 ? 40000.0f : 22500.0f;
    }
    // A screen's own range (the select scene draws every figure) until the option is applied again.
    void setViewDistanceSquared(float squared) { viewDistanceSquared_ = squared; }

    IDKey lastPicked() const { return lastPicked_; }
    void setLastPicked(IDKey key) { lastPicked_ = key; }
    // World entry and map change forget the pick.
    void forgetLastPicked() { lastPicked_ = IDKey{}; }

private:
    auto lowerBound(IDKey key) {
        return std::lower_bound(actors_.begin(), actors_.end(), key,
                                [](const Entry& e, const IDKey& k) { return compIDKey{}(e.first, k); });
    }
    auto lowerBound(IDKey key) const {
        return std::lower_bound(actors_.begin(), actors_.end(), key,
                                [](const Entry& e, const IDKey& k) { return compIDKey{}(e.first, k); });
    }

    ActorMap& group_;
    ActorT*& ownActor_;
    // Sorted by compIDKey. The registry holds at most about a thousand: an insertion moves at most
    // 16 KB, and every walk reads one run of memory instead of chasing tree nodes.
    std::vector<Entry> actors_;
    ActorFrameClock clock_;
    IDKey lastPicked_;
    float viewDistanceSquared_ = 1'000'000.0f;
};
