/*
 * Keeps one atomic pointer to the installed options and falls back to a constant all-zero object
 * while it is null, so optionSettings() has a valid default to return.
 */
#include "imbrel/session/optionsettings.h"

#include <atomic>

namespace {

class DefaultOptionSettings : public OptionSettings {
public:
    int getCharacterTextureDetail() const override { return 0; }
    int getCharacterTextureDetail2() const override { return 0; }
};

const DefaultOptionSettings defaultOptions;
std::atomic<const OptionSettings*> installedOptions{nullptr};

}  // namespace

void setOptionSettings(const OptionSettings* settings) {
    // Only the pointer is stored, so the object must outlive its use here.
    installedOptions.store(settings);
}

const OptionSettings& optionSettings() {
    const OptionSettings* s = installedOptions.load();
    return s ? *s : defaultOptions;
}
