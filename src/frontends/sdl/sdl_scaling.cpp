// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_scaling.h"

#include <algorithm>
#include <cstring>

namespace glyph {

namespace {

// Fits the picture into the window at the display's aspect and scales it as if enlarged by a whole
// factor and then filtered to the final size, which keeps pixels crisp. makeTaps works out which
// two picture pixels an output column or row draws on, and in what mix. scaleRows stretches
// picture rows sideways through stretchedRow, then blends two of them with mixRows. rowsShowing
// uses the same row table to find the output rows that changed picture rows touch. The scaler
// keeps its tables until a size changes.
constexpr std::uint32_t fullWeight = 256;

// Mixes two 0xRRGGBB colours, `weight` of 256 parts of the second.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = fullWeight - weight;
    // Red and blue share one multiplication: with weights adding up to 256, blue reaches at most
    // 255 * 256 = 65280, which stays below red's bits.
    const std::uint32_t redBlue = ((a & 0xff00ff) * keep + (b & 0xff00ff) * weight) >> 8;
    const std::uint32_t green = ((a & 0x00ff00) * keep + (b & 0x00ff00) * weight) >> 8;
    return (redBlue & 0xff00ff) | (green & 0x00ff00);
}

// The same for two pixels at once, one in each half of a 64-bit word.
std::uint64_t mixPair(std::uint64_t a, std::uint64_t b, std::uint64_t weight) {
    constexpr std::uint64_t lanes = 0x00ff00ff00ff00ffULL; // red and blue, or green and padding
    const std::uint64_t keep = fullWeight - weight;
    const std::uint64_t redBlue = (((a & lanes) * keep + (b & lanes) * weight) >> 8) & lanes;
    // Green is multiplied eight bits down, so the product's high byte already sits in green's
    // place and needs no shift back.
    const std::uint64_t green = (((a >> 8) & lanes) * keep + ((b >> 8) & lanes) * weight) & ~lanes;
    return redBlue | green;
}

// Blends row b into row a by `weight` of 256. Two pixels per step; equal
// pixels, the rule on a plain background, are only copied.
void mixRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight,
             std::uint32_t* out, std::size_t width) {
    std::size_t x = 0;
    for (; x + 2 <= width; x += 2) {
        std::uint64_t first;
        std::uint64_t second;
        std::memcpy(&first, a + x, sizeof first);
        std::memcpy(&second, b + x, sizeof second);
        const std::uint64_t mixed = first == second ? first : mixPair(first, second, weight);
        std::memcpy(out + x, &mixed, sizeof mixed);
    }
    if (x < width) out[x] = mix(a[x], b[x], weight);
}

} // namespace

PictureLayout layoutPicture(int outputWidth, int outputHeight, int pictureWidth,
                            int pictureHeight) {
    PictureLayout layout;
    if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return layout;
    int width = outputWidth;
    int height = outputWidth * displayAspectHeight / displayAspectWidth;
    if (height > outputHeight) {
        height = outputHeight;
        width = outputHeight * displayAspectWidth / displayAspectHeight;
    }
    layout.area = {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
    // A 1000-wide area and a 320-wide picture give 3 * 320 = 960; an area smaller than the picture
    // still gets factor 1.
    layout.scaledWidth = pictureWidth * std::max(1, width / pictureWidth);
    layout.scaledHeight = pictureHeight * std::max(1, height / pictureHeight);
    return layout;
}

bool isWholeMultiple(const PictureLayout& layout) {
    return layout.area.w > 0 && layout.area.w == layout.scaledWidth &&
           layout.area.h == layout.scaledHeight;
}

// Fills the table for one direction; both sizes must be above zero, which the callers check. Two
// picture pixels over five outputs make a factor of 2 and an enlargement of 4: outputs 0 and 1
// show the first pixel, 3 and 4 the second, and output 2, at 384, mixes them with weight 128. At a
// whole multiple the weights are all 0.
void SharpScaler::makeTaps(Taps& taps, int outputSize, int pictureSize) {
    if (taps.outputSize == outputSize && taps.pictureSize == pictureSize) return;
    taps.outputSize = outputSize;
    taps.pictureSize = pictureSize;
    const int factor = std::max(1, outputSize / pictureSize);
    const std::int64_t enlarged = std::int64_t(pictureSize) * factor;
    taps.first.resize(std::size_t(outputSize));
    taps.second.resize(std::size_t(outputSize));
    taps.weight.resize(std::size_t(outputSize));
    for (int i = 0; i < outputSize; ++i) {
        // The sample point in the enlargement, in 256ths of its pixels, as a
        // filtering texture unit takes it: pixel centres at half-way.
        const std::int64_t at = (2 * std::int64_t(i) + 1) * enlarged * 128 / outputSize - 128;
        const std::int64_t left = std::clamp<std::int64_t>(at >> 8, 0, enlarged - 1);
        const std::int64_t right = std::min(left + 1, enlarged - 1);
        const std::size_t n = std::size_t(i);
        taps.first[n] = int(left / factor);
        taps.second[n] = int(right / factor);
        // Before the first pixel's centre the point is negative and its low byte is no weight:
        // three outputs over two pixels start at -43, which would read as 213.
        const bool between = at >= 0 && taps.first[n] != taps.second[n];
        taps.weight[n] = between ? std::uint32_t(at & 0xff) : 0;
    }
}

void SharpScaler::scale(const RgbImage& picture, int width, int height, std::uint32_t* out,
                        int pitch) {
    scaleRows(picture, width, height, 0, height, out, pitch);
}

// Returns a picture row stretched to the output width, from a store of two. It relies on scaleRows
// having set up columns_ and stretched_ first.
const std::uint32_t* SharpScaler::stretchedRow(const RgbImage& picture, int y, int keep) {
    const std::size_t w = std::size_t(columns_.outputSize);
    for (int slot = 0; slot < 2; ++slot)
        if (held_[slot] == y) return stretched_.data() + std::size_t(slot) * w;
    // Rows come in order: the lower-numbered one is done with.
    int slot = held_[0] < held_[1] ? 0 : 1;
    // The pair's other row must survive: overwriting it would spoil the pointer that scaleRows is
    // about to hand to mixRows.
    if (held_[slot] == keep) slot = 1 - slot;
    held_[slot] = y;
    std::uint32_t* row = stretched_.data() + std::size_t(slot) * w;
    const std::uint32_t* in = picture.pixels.data() + std::size_t(y) * std::size_t(picture.width);
    for (std::size_t x = 0; x < w; ++x) {
        const std::uint32_t a = in[columns_.first[x]];
        row[x] = columns_.weight[x] == 0 ? a : mix(a, in[columns_.second[x]], columns_.weight[x]);
    }
    return row;
}

// out points at row 0 of the whole output, not at top, and pitch counts pixels, not bytes. A
// picture with too few pixels leaves out untouched.
void SharpScaler::scaleRows(const RgbImage& picture, int width, int height, int top, int bottom,
                            std::uint32_t* out, int pitch) {
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < std::size_t(picture.width) * std::size_t(picture.height))
        return;
    makeTaps(columns_, width, picture.width);
    makeTaps(rows_, height, picture.height);
    top = std::max(top, 0);
    bottom = std::min(bottom, height);

    const std::size_t w = std::size_t(width);
    stretched_.resize(2 * w);
    held_[0] = held_[1] = -1; // the picture may have changed since the last call
    for (int y = top; y < bottom; ++y) {
        const std::size_t n = std::size_t(y);
        const std::uint32_t* a = stretchedRow(picture, rows_.first[n], rows_.second[n]);
        std::uint32_t* row = out + n * std::size_t(pitch);
        const std::uint32_t weight = rows_.weight[n];
        if (weight == 0) {
            std::memcpy(row, a, w * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* b = stretchedRow(picture, rows_.second[n], rows_.first[n]);
        mixRows(a, b, weight, row, w);
    }
}

// changed holds one byte per picture row. With {0, 1} and a height of 5, outputs 2, 3 and 4 show
// the second row, giving the one span 2 to 5, its bottom excluded.
void SharpScaler::rowsShowing(const std::vector<std::uint8_t>& changed, int height,
                              std::vector<RowSpan>& spans) {
    spans.clear();
    if (height <= 0 || changed.empty()) return;
    // This is the table scaleRows blends by, so both agree on which rows mix as long as the sizes
    // match.
    makeTaps(rows_, height, int(changed.size()));
    for (int y = 0; y < height; ++y) {
        const std::size_t n = std::size_t(y);
        // A row of weight 0 is its first picture row alone.
        const bool shows = changed[std::size_t(rows_.first[n])] != 0 ||
                           (rows_.weight[n] != 0 && changed[std::size_t(rows_.second[n])] != 0);
        if (!shows) continue;
        if (!spans.empty() && spans.back().bottom == y)
            spans.back().bottom = y + 1;
        else
            spans.push_back({y, y + 1});
    }
}

} // namespace glyph
