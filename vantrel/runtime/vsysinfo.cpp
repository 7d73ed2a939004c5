/*
 * Probes memory and processor speed once, when instance() is first called, and forwards option
 * reads and writes to the platform registry; the readers hide a failed lookup behind a default or
 * an empty string, while the writers pass the store's success flag back.
 */
#include "vantrel/runtime/vsysinfo.h"

#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace Vantrel {

SystemInfo& SystemInfo::instance() {
    static SystemInfo info;
    return info;
}

SystemInfo::SystemInfo() {
    // No Windows generation applies here: the code keeps its default, as on any newer system.
    const uint64_t memory = Platform::availableMemoryBytes();
    // A result of zero keeps the member's initial 128; otherwise only whole millions count, so
    // 536870912 bytes become 536.
    if (memory > 0) freeMemory_ = static_cast<uint32_t>(memory / 1000000u);
    const uint32_t mhz = Platform::processorMhz();
    if (mhz > 0) processorClock_ = mhz;
}

uint32_t SystemInfo::readRegistryDword(const std::string& key, const std::string& name,
                                       uint32_t defaultValue) {
    uint32_t value = 0;
    // A false return selects the default, whatever `value` holds by then.
    return Platform::Registry::instance().readDword(key, name, value) ? value : defaultValue;
}

bool SystemInfo::writeRegistryDword(const std::string& key, const std::string& name, uint32_t value) {
    return Platform::Registry::instance().writeDword(key, name, value);
}

std::string SystemInfo::readRegistryString(const std::string& key, const std::string& name) {
    std::string value;
    if (!Platform::Registry::instance().readString(key, name, value, Platform::Registry::STRING_LIMIT))
        return std::string();
    return value;
}

bool SystemInfo::writeRegistryString(const std::string& key, const std::string& name,
                                     const std::string& text) {
    return Platform::Registry::instance().writeString(key, name, text);
}

}  // namespace Vantrel
