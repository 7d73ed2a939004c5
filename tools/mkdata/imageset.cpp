#include "tools/mkdata/imageset.h"
#include "tools/mkdata/sourcekind.h"
#include "tools/mkdata/sourcelines.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "tools/mkdata/imagewriter.h"

namespace MkData {

namespace {

struct FillRect {
    int x, y, w, h;
    uint32_t colour;
};

struct ImageSource {
    std::string path, format;
    int width = 0, height = 0;
    uint32_t background = 0;
    std::vector<FillRect> rects;
};

bool parseImageColour(const std::string& word, uint32_t& argb) {
    if (word.size() != 6 && word.size() != 8) return false;
    for (char c : word)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    argb = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
    if (word.size() == 6) argb |= 0xFF000000u;
    return true;
}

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
                const bool edge = x == r.x || y == r.y || x == r.x + r.w - 1 || y == r.y + r.h - 1;
                px[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] =
                    edge ? borderShade(r.colour) : r.colour;
            }
        }
    }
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
        } else {
            return fail("unknown word '" + word + "'");
        }
    }
    for (const ImageSource& img : images) out.push_back({img.path, paintImage(img)});
    return true;
}

}  // namespace MkData
