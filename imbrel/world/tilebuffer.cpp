/*
 * Draws the visible tile cells in batches that share a texture, built up in two fixed buffers.
 * draw comes first in a frame: it empties the shadow list, splits the cells into near and far when
 * the view is long enough, and draws the near ones. fill sets cells marked for shadow aside for
 * drawShadowPass. append adds a cell to the batch, and flush sends the batch and starts the next.
 */
#include "imbrel/world/tilebuffer.h"

#include <cstring>

#include "tovask/terrorlog.h"

TileBuffer::TileBuffer()
    : vertices_(std::make_unique<TileVertex[]>(MAX_VERTICES)),
      indices_(std::make_unique<uint16_t[]>(MAX_INDICES)) {
    shadowCells_.reserve(64);
}

void TileBuffer::draw(const TerrainDrawFrame& frame) {
    frame.device->setVertexShader(TILE_VERTEX_FORMAT);
    shadowCells_.clear();
    if (frame.viewDistance >= FAR_PASS_DISTANCE) {
        // The limit lies 16 units inside the view distance and is compared squared: at 1000 it is
        // 984 x 984 = 968,256. Height plays no part, only the box centre in x-z.
        float d = frame.viewDistance - 16.0f;
        float cutoff = d * d;
        Vantrel::Vec3 centre;
        for (TileTextureBucket* b = TileTexture::firstBucket(); b; b = b->next_) {
            for (TileCellNode* n = b->head; n; n = n->next) {
                n->cell->box.center(centre);
                n->cell->far = frame.eye.distanceSqXZ(centre) > cutoff ? 1 : 0;
            }
        }
    }
    for (TileTextureBucket* b = TileTexture::firstBucket(); b; b = b->next_) fill(frame, b->head, 0);
}

void TileBuffer::drawFar(const TerrainDrawFrame& frame) {
    if (frame.viewDistance < FAR_PASS_DISTANCE) return;
    frame.device->setVertexShader(TILE_VERTEX_FORMAT);
    for (TileTextureBucket* b = TileTexture::firstBucket(); b; b = b->next_) fill(frame, b->head, 1);
}

void TileBuffer::drawShadowPass(const TerrainDrawFrame& frame) {
    frame.device->setVertexShader(TILE_VERTEX_FORMAT);
    if (shadowCells_.empty()) return;
    // The marked cells come in the main pass's bucket order, so a texture's cells follow one
    // another: each run is one draw of its cells in list order, the triangles the separate draws
    // of one cell each gave, in the same order, with the same states.
    textureId_ = shadowCells_.front()->cell->texture;
    textureChanged_ = true;
    vertexCount_ = indexCount_ = 0;
    for (TileCellNode* n : shadowCells_) {
        const TileCell& cell = *n->cell;
        if (cell.texture != textureId_) {
            flush(frame);
            textureId_ = cell.texture;
            textureChanged_ = true;
        } else if (indexCount_ + 96 >= MAX_INDICES || vertexCount_ + 25 >= MAX_VERTICES) {
            flush(frame);
        }
        append(cell);
    }
    flush(frame);
}

void TileBuffer::fill(const TerrainDrawFrame& frame, TileCellNode* list, uint8_t far) {
    if (!list) return;
    textureId_ = list->cell->texture;
    vertexCount_ = indexCount_ = 0;
    textureChanged_ = true;
    for (TileCellNode* n = list; n; n = n->next) {
        TileCell& cell = *n->cell;
        // Cells of the other pass keep their shadow mark, since this test comes before the mark is
        // read.
        if (cell.far != far) continue;
        if (cell.shadowMark) {
            // The mark is used up here and must be set again for the next frame. The list holds
            // the node itself, which must live until the shadow pass.
            cell.shadowMark = 0;
            shadowCells_.push_back(n);
            continue;
        }
        if (indexCount_ + 96 >= MAX_INDICES || vertexCount_ + 25 >= MAX_VERTICES) {
            Tovask::debugTrace("tile buffer over draw(v:%d,i:%d)\n", vertexCount_ + 25, indexCount_ + 96);
            flush(frame);
        }
        append(cell);
    }
    flush(frame);
}

void TileBuffer::append(const TileCell& cell) {
    // Template indices count from 0, so each moves up by the vertices already batched. The largest
    // base, 1022 x 25 = 25,550, plus 24 still fits 16 bits.
    uint16_t base = static_cast<uint16_t>(vertexCount_);
    uint16_t* out = indices_.get() + indexCount_;
    for (size_t i = 0; i < tileIndexTemplate.size(); ++i)
        out[i] = static_cast<uint16_t>(tileIndexTemplate[i] + base);
    std::memcpy(vertices_.get() + vertexCount_, cell.vertices, sizeof cell.vertices);
    vertexCount_ += 25;
    indexCount_ += 96;
}

void TileBuffer::flush(const TerrainDrawFrame& frame) {
    // An empty batch leaves textureChanged_ set, so a bucket with nothing for this pass never asks
    // for its texture, a call that could load it.
    if (vertexCount_ == 0) return;
    if (textureChanged_) {
        Platform::GfxBaseTexture* t = frame.textures ? frame.textures->drawTexture(textureId_) : nullptr;
        frame.device->setTexture(0, t ? t : frame.defaultTexture);
        textureChanged_ = false;
    }
    frame.device->drawIndexedPrimitiveUP(Platform::PT_TRIANGLELIST, 0, vertexCount_, indexCount_ / 3,
                                         indices_.get(), Platform::FMT_INDEX16, vertices_.get(),
                                         sizeof(TileVertex));
    vertexCount_ = indexCount_ = 0;
}
