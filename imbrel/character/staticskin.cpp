/*
 * Builds a table from item id to mesh id, texture id and scale, filled from the item table or a
 * script, and draws single items with it. A StaticSkin looks those ids up once, in its
 * constructor, so meshes and textures must be loaded before it is built. Rest positions sit in the
 * shared mesh's weights, while each skin has its own vertex copy that a transform call rewrites
 * and draw sends to the device. A changed position or rotation therefore shows only after the next
 * transform.
 */
#include "imbrel/character/staticskin.h"

#include <cctype>
#include <cstdlib>

#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/pose.h"
#include "imbrel/character/skin.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/world/skymaterial.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "vantrel/render/vtexture.h"

using namespace Vantrel;

namespace {

// The item skin script's tokens: blank-separated words, quoted texts (quotes dropped), "#" comments.
class ItemScriptTokens {
public:
    // Keeps only a view, and the tokens handed out are views into the same text, so the text must
    // outlive both.
    explicit ItemScriptTokens(std::string_view text) : text_(text) {}

    // False at the end of the text.
    bool next(std::string_view& token) {
        // Loops because a comment may be followed by more blanks or by another comment; it ends
        // with pos_ on a token's first character.
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (pos_ >= text_.size()) return false;
            if (text_[pos_] != '#') break;
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        }
        size_t start = pos_;
        // For "a b" starting at 0 the closing quote is at 4, so the token is the 3 characters from
        // 1, blank included. Without a closing quote the token runs to the end of the text and
        // pos_ stops there.
        if (text_[pos_] == '"') {
            size_t end = text_.find('"', start + 1);
            if (end == std::string_view::npos) end = text_.size();
            token = text_.substr(start + 1, end - start - 1);
            pos_ = end < text_.size() ? end + 1 : end;
            return true;
        }
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        token = text_.substr(start, pos_ - start);
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The view has no terminating zero, so strtol needs a copy. Text that does not begin with a number
// gives 0, and "12x" gives 12.
int32_t scriptInt(std::string_view token) {
    return static_cast<int32_t>(std::strtol(std::string(token).c_str(), nullptr, 10));
}

float scriptFloat(std::string_view token) {
    return std::strtof(std::string(token).c_str(), nullptr);
}

}  // namespace

StaticSkinDataManager& StaticSkinDataManager::instance() {
    static StaticSkinDataManager manager;
    return manager;
}

bool StaticSkinDataManager::loadSkins() {
    forEachItem([this](const ItemData& item) {
        if (item.id() == 0) return true;
        std::string path = "data/item/skin/gi" + std::to_string(item.skin()) + ".skn";
        // An item whose mesh does not load gets no entry here.
        if (CoreStaticSkinManager::instance().load(path) == -1) return true;
        StaticSkinData data;
        data.itemId = item.id();
        data.textureId = item.texture();
        data.staticSkinId = item.skin();
        const ExtraItemData* extra = findExtraItem(item.id());
        data.scale = extra ? extra->defaultScale() : ExtraItemData::SCALE_WITHOUT_RECORD;
        add(data);
        return true;
    });
    return true;
}

bool StaticSkinDataManager::loadScript(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) return false;
    parseScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

// Nothing is rolled back when reading stops early: the meshes, textures and entries taken up to
// that point stay.
void StaticSkinDataManager::parseScript(std::string_view text) {
    ItemScriptTokens tokens(text);
    std::string_view t;
    if (!tokens.next(t) || t != "ITEM" || !tokens.next(t) || t != "{") return;
    while (tokens.next(t) && t != "}") {
        if (t == "SKIN") {
            if (!tokens.next(t) || t != "{") return;
            while (tokens.next(t) && t != "}") CoreStaticSkinManager::instance().load(std::string(t));
        } else if (t == "TEXTURES") {
            if (!tokens.next(t) || t != "{") return;
            std::string_view path;
            // The path is read before the id is checked, so a skipped id drops its whole pair and
            // the next read starts at an id again.
            while (tokens.next(t) && t != "}" && tokens.next(path)) {
                int32_t id = scriptInt(t);
                if (id < 1) continue;
                GTextureManager::instance().getTexture(id, std::string(path), Platform::FMT_A8R8G8B8, 0, 0,
                                                       0);
            }
        } else if (t == "NAME") {
            // The first read takes the section's name, which is not used, and the second its
            // brace.
            if (!tokens.next(t) || !tokens.next(t) || t != "{") return;
            std::string_view fields[4];
            for (;;) {
                if (!tokens.next(fields[0]) || fields[0] == "}") break;
                // The record 5 12 30 1.5 gives item 5 mesh 12, texture 30 and scale 1.5. Reading
                // all four fields before checking the item id keeps later records aligned when one
                // is skipped.
                if (!tokens.next(fields[1]) || !tokens.next(fields[2]) || !tokens.next(fields[3])) return;
                StaticSkinData data;
                data.itemId = scriptInt(fields[0]);
                if (data.itemId < 1) continue;
                data.staticSkinId = scriptInt(fields[1]);
                data.textureId = scriptInt(fields[2]);
                data.scale = scriptFloat(fields[3]);
                add(data);
            }
        } else {
            // The token is not zero-terminated, so its length is passed, held to 64 bytes because
            // an unclosed quote can make it as long as the rest of the script.
            tableLog("item skin script: unexpected \"%.*s\"",
                     static_cast<int>(std::min<size_t>(t.size(), 64)), t.data());
            return;
        }
    }
}

const StaticSkinData* StaticSkinDataManager::find(int32_t itemId) const {
    auto it = data_.find(itemId);
    return it == data_.end() ? nullptr : &it->second;
}

const StaticSkinData* StaticSkinDataManager::first() const {
    return data_.empty() ? nullptr : &data_.begin()->second;
}

// ---- StaticSkin

StaticSkin::StaticSkin(const StaticSkinData& data) : itemId_(data.itemId), baseScale_(data.scale) {
    setName(data.name);
    // Raises the texture's use count; the destructor gives that use back.
    texture_ = holdTexture(nullptr, GTextureManager::instance().find(data.textureId));
    setCoreStaticSkin(CoreStaticSkinManager::instance().get(data.staticSkinId));
}

StaticSkin::~StaticSkin() {
    texture_ = holdTexture(texture_, nullptr);
}

void StaticSkin::setCoreStaticSkin(CoreStaticSkin* core) {
    core_ = core;
    // Cleared before the null test, so unlinking a mesh leaves no old vertices behind.
    vertices_.clear();
    if (!core) return;
    vertices_ = core->vertices();
    // The weights belong to the shared mesh, so every skin linked to it writes them. The values
    // agree because they come from the mesh's own vertices, not from a transformed copy.
    for (CoreStaticSkin::Weight& w : core->weights())
        w.position = vertices_[static_cast<size_t>(w.vertex)].position;
}

void StaticSkin::transform() {
    transformAxisScaled(Vec3(1.0f, 1.0f, 1.0f));
}

void StaticSkin::transformScaled(float scale) {
    transformAxisScaled(Vec3(scale, scale, scale));
}

// Starts from the weights' stored positions, so repeated calls do not add up. The scale acts after
// the rotation, along the axes of the space the item stands in: a point turned to (1, 0, 0) with
// scale (2, 1, 1) and position (10, 0, 0) lands at (12, 0, 0).
void StaticSkin::transformAxisScaled(const Vec3& scale) {
    if (!core_) return;
    for (const CoreStaticSkin::Weight& w : core_->weights()) {
        Vec3 turned;
        rotation.rotate(turned, w.position);
        Vec3& v = vertices_[static_cast<size_t>(w.vertex)].position;
        v.set(turned.x * scale.x + position.x, turned.y * scale.y + position.y,
              turned.z * scale.z + position.z);
    }
}

void StaticSkin::setupStates() {
    const SkyMaterialTable::States* s = SkyMaterialTable::states();
    // Without the sky material table's states no group is added, not even one with the texture.
    if (!s) return;
    std::vector<GRenderState*> list;
    if (texture_) {
        texture_->setName("gtex");
        list.push_back(texture_);
    }
    for (GRenderState* state :
         {static_cast<GRenderState*>(s->lightingOn), static_cast<GRenderState*>(s->depthWriteOn),
          static_cast<GRenderState*>(SkyMaterialTable::dayMaterial(SkyMaterialTable::CHARACTER)),
          static_cast<GRenderState*>(s->cullClockwise)})
        list.push_back(state);
    addState(0, list.data(), static_cast<int>(list.size()));
}

void StaticSkin::print(std::ostream& out, const char* indent) const {
    GGeometry::print(out, indent);
    out << indent << "item " << itemId_ << " glint " << glint_ << " scale " << baseScale_ << " vertices "
        << vertices_.size() << '\n';
}

void StaticSkin::draw() {
    Platform::GfxDevice* device = GRenderState::device();
    if (!device || !core_ || core_->getFaceCount() == 0) return;
    device->setVertexShader(SKIN_VERTEX_FORMAT);
    if (texture_) {
        GHTex* handle = texture_->getHandle();
        device->setTexture(0, handle ? handle->getTexture() : nullptr);
        // At clock 12030 the remainder is 30, so the triangles go out untextured; at 12050 the
        // texture is back. The test comes after the normal binding because it has to override it.
        if (glint_ >= 0 && Platform::timeGetTime() % 1000 < 50) device->setTexture(0, nullptr);
    }
    device->drawIndexedPrimitiveUP(Platform::PT_TRIANGLELIST, 0,
                                   static_cast<uint32_t>(core_->getVertexCount()),
                                   static_cast<uint32_t>(core_->getFaceCount()), core_->indices().data(),
                                   Platform::FMT_INDEX16, vertices_.data(), sizeof(SkinVertex));
}

void StaticSkin::computeBox() {
    const Vec3& at = owner_ ? owner_->getCarrierPosition() : position;
    box_ = GBoundingBox(at, at);
    clearBoxChanged();
}

void ItemAttachment::update() {
    if (!skin || !pose) return;
    Pose::Joint* joint = pose->getJoint(jointId);
    // A joint the pose lacks leaves the skin and the world values as the last update left them.
    if (!joint) return;
    offset = Vec3();
    skin->position = joint->worldPosition;
    joint->worldRotation.multiply(skin->rotation, localRotation);
    // Must follow both assignments, since transform reads the skin's position and rotation.
    skin->transform();
    worldPosition = skin->position;
    worldRotation = skin->rotation;
}
