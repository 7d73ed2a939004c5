#pragma once
// What the machine offers, measured once, and the helpers with which the game keeps its options in
// the settings store.
#include <cstdint>
#include <string>

namespace Vantrel {

class SystemInfo {
public:
    // The operating-system generation this reports for every system it does not know by name.
    static constexpr uint32_t SYSTEM_CODE_DEFAULT = 5;

    static SystemInfo& instance();
    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    uint32_t processorClock() const { return processorClock_; }  // MHz
    uint32_t freeMemory() const { return freeMemory_; }          // millions of bytes
    uint32_t systemCode() const { return systemCode_; }
    uint32_t videoMemory() const { return videoMemory_; }  // millions of bytes
    // The display device stores its estimate of the texture memory here.
    void setVideoMemory(uint32_t millions) { videoMemory_ = millions; }

    // The value, or `defaultValue` when the key or the value is missing.
    uint32_t readRegistryDword(const std::string& key, const std::string& name, uint32_t defaultValue);
    // Creates the key when missing. False when the store cannot be written.
    bool writeRegistryDword(const std::string& key, const std::string& name, uint32_t value);
    // At most 254 bytes of the value; empty when the key or the value is missing.
    std::string readRegistryString(const std::string& key, const std::string& name);
    // Refuses (false, nothing written) a text longer than 254 bytes: every stored text reads back
    // whole.
    bool writeRegistryString(const std::string& key, const std::string& name, const std::string& text);

private:
    SystemInfo();

    uint32_t processorClock_ = 550;
    uint32_t freeMemory_ = 128;
    uint32_t systemCode_ = SYSTEM_CODE_DEFAULT;
    uint32_t videoMemory_ = 32;
};

}  // namespace Vantrel
