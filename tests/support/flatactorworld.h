#pragma once
// The world an actor stands in when a test, a benchmark or a fuzz target has no terrain: the player's
// data of its own and flat ground at height 0 everywhere, with nothing to recentre. Free of gtest and
// of libFuzzer, so the benchmarks and the fuzz targets include it as well as the tests.
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"

class FlatActorWorld : public ProgramActorWorld {
public:
    PlayerData& playerData() override { return player; }
    bool groundHeight(float, float, float& height) override {
        height = 0.0f;
        return true;
    }
    void recentreTerrain(float, float) override {}

    PlayerData player;
};
