#include "imbrel/tools/toolfiles.h"

#include <memory>

#include "imbrel/tools/toolfx.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/tilelightmap.h"
#include "vantrel/io/vtoolfile.h"

namespace {

// The light-map save writes through C-library-like files: "wb" a new file, "rb+" a patch of the
// existing one, which for a block packed in the archive starts from its archive copy, so the whole
// patched ".ted" comes out.
class ToolLightMapFile : public LightMapFile {
public:
    explicit ToolLightMapFile(std::unique_ptr<Vantrel::ToolFile> file) : file_(std::move(file)) {}
    ~ToolLightMapFile() override { file_->close(); }
    bool write(const uint8_t* data, size_t size) override {
        return size <= UINT32_MAX && file_->rawWrite(data, static_cast<uint32_t>(size));
    }
    bool seek(long offset) override {
        return offset >= 0 && offset <= INT32_MAX && file_->seek(static_cast<int32_t>(offset), 0);
    }

private:
    std::unique_ptr<Vantrel::ToolFile> file_;
};

class ToolLightMapFiles : public LightMapFiles {
public:
    void setRoot(const std::string& root) { root_ = root; }
    std::unique_ptr<LightMapFile> open(const std::string& path, const char* mode) override {
        const std::string m = mode ? mode : "";
        int fileMode = 0;
        if (m == "wb")
            fileMode = Vantrel::FILE_WRITE;
        else if (m == "rb+" || m == "r+b")
            fileMode = Vantrel::FILE_READ | Vantrel::FILE_WRITE;
        else
            return nullptr;
        auto file = std::make_unique<Vantrel::ToolFile>(root_, path.c_str(), fileMode);
        // A patch needs something to patch: like fopen's "rb+", a file found nowhere is no file.
        if (!file->isOpen() || (m != "wb" && file->size() == 0)) {
            if (file->isOpen()) file->abandon();
            return nullptr;
        }
        return std::make_unique<ToolLightMapFile>(std::move(file));
    }

private:
    std::string root_;
};

ToolLightMapFiles& toolLightMapFiles() {
    static ToolLightMapFiles files;
    return files;
}

}  // namespace

void installToolFiles(const std::string& root) {
    if (root.empty()) {
        LightMapManager::instance().setSaveFileOpener(nullptr);
        SkyMaterialTable::setSaveFileOpener(nullptr);
        TileLightMap::setFiles(nullptr);
        ToolFx::instance().setFileRoot("");
        return;
    }
    auto opener = [root](const char* path) -> std::unique_ptr<Vantrel::File> {
        return std::make_unique<Vantrel::ToolFile>(root, path, Vantrel::FILE_WRITE);
    };
    LightMapManager::instance().setSaveFileOpener(opener);
    SkyMaterialTable::setSaveFileOpener(opener);
    toolLightMapFiles().setRoot(root);
    TileLightMap::setFiles(&toolLightMapFiles());
    ToolFx::instance().setFileRoot(root);
}
