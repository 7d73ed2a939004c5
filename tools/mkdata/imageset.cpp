/*
 * Turns a text description of pictures into encoded image files held in memory. buildImageSet
 * reads the source line by line into ImageSource records, where a rect, grid or text line belongs
 * to the image line read last before it. Once the whole source has been accepted, paintImage fills
 * one ARGB buffer per image with the background, the fills and then the captions, and passes it to
 * the writer for the image's format through a lookup function. The parser and the painter share a
 * cache of font faces: the parser refuses a caption whose face is missing, and the painter relies
 * on that.
 */
#include "tools/mkdata/imageset.h"
#include "tools/mkdata/sourcekind.h"
#include "tools/mkdata/sourcelines.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <sstream>

#include "platform/pfont.h"
#include "tools/mkdata/imagewriter.h"

namespace MkData {

namespace {

constexpr const char* CAPTION_FAMILY = "NanumGothic";

// The colour is ARGB with alpha in the top byte. The rectangle may lie partly or wholly outside
// the image; paintImage clips it.
struct FillRect {
    int x, y, w, h;
    uint32_t colour;
};

struct Caption {
    int x, y, w, h;
    uint32_t colour;
    int pixelSize;
    std::vector<uint32_t> codepoints;
};

struct ImageSource {
    std::string path, format;
    int width = 0, height = 0;
    uint32_t background = 0;
    std::vector<FillRect> rects;
    std::vector<Caption> captions;
};

// The interface's own face, bold, one per pixel size; null when fontconfig has no such face.
const Platform::FontFace* captionFace(int pixelSize) {
    // The faces live until the program ends, so callers use the pointer without owning it. A face
    // that failed to open stays in the map too, and its size is not tried again.
    static std::map<int, std::unique_ptr<Platform::FontFace>> faces;
    auto& face = faces[pixelSize];
    if (!face) {
        face = std::make_unique<Platform::FontFace>();
        face->open(CAPTION_FAMILY, 200, pixelSize);
    }
    return face->isOpen() ? face.get() : nullptr;
}

// UTF-8 to code points; false on a malformed sequence.
bool decodeUtf8(const std::string& text, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int more = lead < 0x80             ? 0
                         : (lead & 0xE0) == 0xC0 ? 1
                         : (lead & 0xF0) == 0xE0 ? 2
                         : (lead & 0xF8) == 0xF0 ? 3
                                                 : -1;
        // A byte that cannot start a sequence gave -1 above. The last byte of the sequence sits at
        // i + more, so a sequence cut short by the end of the text is refused here, before the
        // loop reads past it.
        if (more < 0 || i + static_cast<size_t>(more) >= text.size()) return false;
        // The shifted mask strips the length bits from the lead: 0x1F, 0x0F or 0x07 for one, two
        // or three bytes to follow. ED 99 95 gives 0xD, then 0x359, then 0xD655.
        uint32_t cp = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// Blends each colour byte by a coverage from 0 (under) to 255 (over): 200 under 100 at coverage
// 128 gives 200 - 50 = 150. The bytes are held as signed ints because b - a may be negative. Alpha
// is taken whole from over.
uint32_t mixed(uint32_t under, uint32_t over, int coverage) {
    uint32_t out = over & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((under >> shift) & 0xFF), b = static_cast<int>((over >> shift) & 0xFF);
        out |= static_cast<uint32_t>(a + (b - a) * coverage / 255) << shift;
    }
    return out;
}

// Draws the caption centred in its rectangle. A DXT1 block keeps two colours, so there a texel is
// either the caption's or left as it was; elsewhere the glyphs' edges are blended.
void paintCaption(std::vector<uint32_t>& px, const ImageSource& img, const Caption& c,
                  const Platform::FontFace& face) {
    std::vector<Platform::GlyphBitmap> glyphs(c.codepoints.size());
    int width = 0;
    // The total width must be known before the first glyph can be placed, so the glyphs are
    // rendered here and drawn from these bitmaps below.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        face.render(c.codepoints[i], &glyphs[i]);
        width += glyphs[i].advance;
    }
    const bool twoColours = img.format == "dxt1";
    // In a 113-wide rectangle at x 302, a caption 28 pixels wide starts at 302 + 85 / 2 = 344. One
    // wider than its rectangle starts to the left of it and is clipped at both ends.
    int penX = c.x + (c.w - width) / 2;
    const int baseline = c.y + (c.h - face.lineHeight()) / 2 + face.ascent();
    for (const Platform::GlyphBitmap& g : glyphs) {
        for (int gy = 0; gy < g.height; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                const int x = penX + g.left + gx, y = baseline - g.top + gy;
                // Cutting to the image as well as to the caption's rectangle keeps the index into
                // px in range.
                if (x < std::max(0, c.x) || y < std::max(0, c.y) || x >= std::min(img.width, c.x + c.w) ||
                    y >= std::min(img.height, c.y + c.h))
                    continue;
                const int cover = g.coverage[static_cast<size_t>(gy) * static_cast<size_t>(g.width) +
                                             static_cast<size_t>(gx)];
                uint32_t& at =
                    px[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)];
                if (twoColours)
                    at = cover >= 112 ? c.colour : at;
                else
                    at = mixed(at, c.colour, cover);
            }
        }
        penX += g.advance;
    }
}

// Leaves argb alone on failure. The digits are checked first because stoul would accept a sign or
// an 0x prefix and throw on a word without digits. 203040 becomes FF203040.
bool parseImageColour(const std::string& word, uint32_t& argb) {
    if (word.size() != 6 && word.size() != 8) return false;
    for (char c : word)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    argb = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
    if (word.size() == 6) argb |= 0xFF000000u;
    return true;
}

// Takes three fifths of each colour byte, rounded down, and keeps alpha: FF806040 becomes
// FF4C3926.
uint32_t borderShade(uint32_t argb) {
    uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) out |= (((argb >> shift) & 0xFF) * 3 / 5) << shift;
    return out;
}

std::vector<uint8_t> paintImage(const ImageSource& img) {
    std::vector<uint32_t> px(static_cast<size_t>(img.width) * static_cast<size_t>(img.height),
                             img.background);
    for (const FillRect& r : img.rects) {
        for (int y = std::max(0, r.y); y < std::min(img.height, r.y + r.h); ++y) {
            for (int x = std::max(0, r.x); x < std::min(img.width, r.x + r.w); ++x) {
                // The edge is judged on the unclipped rectangle, so a side outside the image shows
                // no border. A fill one or two pixels wide or high is all border.
                const bool edge = x == r.x || y == r.y || x == r.x + r.w - 1 || y == r.y + r.h - 1;
                px[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] =
                    edge ? borderShade(r.colour) : r.colour;
            }
        }
    }
    // The face cannot be null here: buildImageSet accepted the caption after finding a face for
    // the same size, and the cache still holds it.
    for (const Caption& c : img.captions) paintCaption(px, img, c, *captionFace(c.pixelSize));
    // Refers to px and img, so it must not outlive this call; the writers use it while they run.
    const Paint paint = [&](int x, int y) {
        return px[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)];
    };
    if (img.format == "dxt1") return ddsDxt1(img.width, img.height, paint);
    if (img.format == "tga") return tga32(img.width, img.height, paint);
    if (img.format == "bmp") return bmp24(img.width, img.height, paint);
    return ddsArgb(img.width, img.height, paint);
}

}  // namespace

bool isImageSource(const std::string& source) {
    return sourceKindWord(source) == "@images";
}

// On failure out stays as it was, since images are painted and added after the last line has
// passed.
bool buildImageSet(const std::string& source, std::vector<MapFile>& out, std::string* error) {
    SourceLines lines(source);
    std::vector<ImageSource> images;
    auto fail = [&](const std::string& why) { return lines.fail(error, why); };
    std::istringstream& words = lines.words();
    std::string word;
    while (lines.next(word)) {
        std::string colour;
        if (word == "@images") continue;
        if (word == "image") {
            ImageSource img;
            if (!(words >> img.path >> img.format >> img.width >> img.height >> colour) ||
                (img.format != "argb" && img.format != "dxt1" && img.format != "tga" &&
                 img.format != "bmp") ||
                img.width < 1 || img.height < 1 || img.width > 2048 || img.height > 2048 ||
                !parseImageColour(colour, img.background))
                return fail("image PATH argb|dxt1|tga|bmp WIDTH HEIGHT COLOUR expected");
            images.push_back(img);
        } else if (word == "rect") {
            if (images.empty()) return fail("rect before an image");
            FillRect r{};
            if (!(words >> r.x >> r.y >> r.w >> r.h >> colour) || r.w < 1 || r.h < 1 ||
                !parseImageColour(colour, r.colour))
                return fail("rect X Y WIDTH HEIGHT COLOUR expected");
            images.back().rects.push_back(r);
        } else if (word == "grid") {
            // A grid of cells, each a fill with its own border: where items go in a window.
            if (images.empty()) return fail("grid before an image");
            int x = 0, y = 0, columns = 0, rows = 0, cellW = 0, cellH = 0;
            uint32_t c = 0;
            if (!(words >> x >> y >> columns >> rows >> cellW >> cellH >> colour) || columns < 1 ||
                rows < 1 || columns > 64 || rows > 64 || cellW < 1 || cellH < 1 ||
                !parseImageColour(colour, c))
                return fail("grid X Y COLUMNS ROWS CELL_WIDTH CELL_HEIGHT COLOUR expected");
            // Cells touch without gaps and become ordinary fills. The values 6 333 8 5 38 38 add
            // 40 of them, the last at x 6 + 7 * 38 = 272, y 333 + 4 * 38 = 485.
            for (int r = 0; r < rows; ++r)
                for (int col = 0; col < columns; ++col)
                    images.back().rects.push_back({x + col * cellW, y + r * cellH, cellW, cellH, c});
        } else if (word == "text") {
            if (images.empty()) return fail("text before an image");
            Caption c{};
            std::string rest;
            if (!(words >> c.x >> c.y >> c.w >> c.h >> colour >> c.pixelSize) || c.w < 1 || c.h < 1 ||
                c.pixelSize < 6 || c.pixelSize > 64 || !parseImageColour(colour, c.colour) ||
                !std::getline(words, rest))
                return fail("text X Y WIDTH HEIGHT COLOUR SIZE \"CAPTION\" expected");
            // The caption runs from the first quote mark to the last, so it may contain quote
            // marks itself. A lone mark makes close equal open and must be refused before substr,
            // where the length would wrap around.
            const size_t open = rest.find('"'), close = rest.rfind('"');
            if (open == std::string::npos || close == open ||
                !decodeUtf8(rest.substr(open + 1, close - open - 1), c.codepoints) || c.codepoints.empty())
                return fail("text needs a caption in double quotes, in UTF-8");
            if (!captionFace(c.pixelSize))
                return fail(std::string("text needs the ") + CAPTION_FAMILY + " font (fonts-nanum)");
            images.back().captions.push_back(std::move(c));
        } else {
            return fail("unknown word '" + word + "'");
        }
    }
    for (const ImageSource& img : images) out.push_back({img.path, paintImage(img)});
    return true;
}

}  // namespace MkData
