// SPDX-License-Identifier: MIT
// Scaling the PC's picture onto the real display: the 4:3 area it fills and
// "sharp bilinear" (whole-multiple blocks, then a filtered stretch of less than
// one block), so that pixels stay crisp at any window size.
#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <vector>

#include "pc/video/screen.h"

namespace glyph {

// A CRT shows 320 x 200 on a 4:3 tube: each pixel is 1.2 times taller than wide.
constexpr int displayAspectWidth = 4;
constexpr int displayAspectHeight = 3;

// The picture's place in an output of the given size, and the size of the
// whole-multiple enlargement it is first scaled to without filtering.
struct PictureLayout {
    SDL_Rect area{};     // the 4:3 picture, centred; empty when nothing fits
    int scaledWidth = 0; // picture width times the largest whole factor that fits
    int scaledHeight = 0;
};
PictureLayout layoutPicture(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight);
// True when the picture's area is the whole-multiple enlargement itself (as
// 1600 x 1200 is for 320 x 200): then every pixel is an exact block, unfiltered.
bool isWholeMultiple(const PictureLayout& layout);

// A run of output rows, [top, bottom).
struct RowSpan {
    int top = 0;
    int bottom = 0;
};

// Sharp bilinear on the processor, for renderers that filter slowly: the
// picture scaled to width x height into `out` (rows `pitch` pixels apart),
// the same as a linear stretch of the whole-multiple enlargement would give.
class SharpScaler {
  public:
    void scale(const RgbImage& picture, int width, int height, std::uint32_t* out, int pitch);
    // Only output rows [top, bottom) of that scaling, exactly as `scale` makes
    // them; `out` still points at output row 0 (a pitch of 0 puts every row
    // into the same place, for converting one row at a time).
    void scaleRows(const RgbImage& picture, int width, int height, int top, int bottom,
                   std::uint32_t* out, int pitch);
    // The output rows, out of `height`, that show a picture row marked in
    // `changed` (one flag per picture row), as runs in order.
    void rowsShowing(const std::vector<std::uint8_t>& changed, int height,
                     std::vector<RowSpan>& spans);

  private:
    // For each output column (row): the two picture columns (rows) it lies
    // between and the weight of the second, 0-256.
    struct Taps {
        int outputSize = 0; // what they were made for
        int pictureSize = 0;
        std::vector<int> first;
        std::vector<int> second;
        std::vector<std::uint32_t> weight;
    };
    static void makeTaps(Taps& taps, int outputSize, int pictureSize);
    // Picture row `y` stretched to the output width, kept in one of two
    // slots; the slot holding row `keep` is not given up for it.
    const std::uint32_t* stretchedRow(const RgbImage& picture, int y, int keep);

    Taps columns_;
    Taps rows_;
    // Output rows go down the picture, each mixing two neighbouring picture
    // rows: two stretched rows at a time are all it takes.
    std::vector<std::uint32_t> stretched_;
    int held_[2] = {-1, -1}; // the picture row in each slot
};

} // namespace glyph
