/*
 * Generates sky files for one map, packs them into an archive and routes the device's picture
 * reads through it. The constructor adds the files chosen in SkyFiles, opens the archive and then
 * installs a reader that logs cloud pictures before fetching them. That reader holds a pointer to
 * the SkyArchive, so the object must stay in place until its destructor removes the reader.
 */
#include "skyfixture.h"

#include "vantrel/io/vvfs.h"
#include "vantrel/runtime/vgdevice.h"

uint32_t skyTestColour(int slot, int k) {
    return (static_cast<uint32_t>(slot * 5) << 16) | (static_cast<uint32_t>(k * 5) << 8) |
           static_cast<uint32_t>(255 - slot - k);
}

uint32_t cloudLayerColour(int layer, int slot, int k) {
    // Red stays positive: slot 47 of layer 1 gives 200 - 141 - 20 = 39.
    return (static_cast<uint32_t>(200 - slot * 3 - layer * 20) << 16) |
           (static_cast<uint32_t>(k * 4 + layer) << 8) | static_cast<uint32_t>(slot + k + 10 * layer);
}

uint32_t cloudPictureColour(int n) {
    return 0xFF000000u | (static_cast<uint32_t>(20 + n * 20) << 16) | static_cast<uint32_t>(n);
}

SkyArchive::SkyArchive(const SkyFiles& f) {
    std::string map = std::to_string(f.map);
    if (f.stars)
        archive_.addText("data/sky/map/stardome" + map + ".txt", MkData::starDomeText(skyTestColour));
    if (f.clouds)
        archive_.addText("data/sky/map/clouddome" + map + ".txt",
                         MkData::cloudDomeText([](int s, int k) { return cloudLayerColour(0, s, k); },
                                               [](int s, int k) { return cloudLayerColour(1, s, k); }));
    if (f.pattern) {
        // Speed must not be 0. Speed 48 gives e = 1, so 10 and 20 entries; speed 16 gives 3, so 30
        // and 60.
        int e = static_cast<int>(48 / f.speed);
        std::vector<int> c1 = f.cloud1, c2 = f.cloud2;
        if (c1.empty())
            for (int i = 0; i < e * 10; ++i) c1.push_back(i % 10);
        if (c2.empty())
            for (int i = 0; i < e * 20; ++i) c2.push_back((i + 5) % 10);
        archive_.addText("data/sky/map/cloudpattern" +
                             std::to_string(f.patternMap < 0 ? f.map : f.patternMap) + "_" +
                             std::to_string(f.speed) + ".txt",
                         MkData::cloudPatternText(f.daySpeeds, c1, c2));
    }
    if (f.fog)
        archive_.addText("data/sky/map/fog" + map + ".txt", MkData::fogText("0.5", "0.9", 1, skyTestColour));
    for (int n = 0; n < 10; ++n) {
        uint32_t c = cloudPictureColour(n);
        archive_.add("data/sky/texture/cloud" + std::to_string(n) + ".dds",
                     MkData::encodeDds(4, 4, [c](int, int) { return c; }));
    }
    archive_.open();
    Vantrel::GDevice::instance().setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
        std::string n = name;
        // Drops the 17-character folder and the 4-character extension, leaving "cloud3", for
        // example.
        if (n.rfind("data/sky/texture/cloud", 0) == 0) pictureReads.push_back(n.substr(17, n.size() - 21));
        return Vantrel::CVFSManager::instance().readVector(name, *bytes);
    });
}

SkyArchive::~SkyArchive() {
    Vantrel::GDevice::instance().setArchiveReader(nullptr);
}
