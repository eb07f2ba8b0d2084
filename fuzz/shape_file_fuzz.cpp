// SPDX-License-Identifier: MIT
// Any bytes as a shape file: loaded into each of the seven picture stores and
// put at the places the game uses, at the screen's edges and far off it, by
// exclusive-or and by copy. A load never writes past a store and a put never
// reads past one nor writes off the screen; what a put draws is the picture.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/base/pictures.h"
#include "pc/video/screen.h"
#include "pc/video/shape_image.h"

namespace {

namespace fs = std::filesystem;
using glyph::PutMode;
using glyph::Screen;
using glyph::ShapeImage;

constexpr const char* shapeName = "FUZZ"; // the loader completes it with .BAS

// A folder of this process's own for the one file each input is written to.
struct ScratchFolder {
    ScratchFolder() {
        folder = fs::temp_directory_path() / ("glyph-shape-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

struct Place {
    int x, y;
};

// The game's places (the cast list, the urn, the two side pictures, a carpet
// stand), the screen's far corner, just off each edge and far off, and past
// the 16-bit coordinates.
constexpr std::array places{
    Place{0, 0},       Place{200, 30},      Place{152, 19},        Place{1, 70},
    Place{220, 70},    Place{233, 147},     Place{319, 199},       Place{320, 0},
    Place{0, 200},     Place{-1, -1},       Place{-30, 60},        Place{60, -30},
    Place{-320, -200}, Place{32767, 32767}, Place{-32768, -32768}, Place{65536, 10},
};

// The checks run over every pixel of a picture many times an input; they
// are ours, not the game's, so libFuzzer need not count their branches.
#define GLYPH_UNCOUNTED __attribute__((no_sanitize("coverage")))

// An accepted put draws with the picture's top left corner at the place, moved
// onto the screen's edge when it lay above or left of it. The pixels are read
// from the stored rows here directly: four to a byte, leftmost in the high bits.
GLYPH_UNCOUNTED void expectPicture(const Screen& screen, const ShapeImage& image, Place at,
                                   bool blank) {
    const int left = std::max(at.x, 0);
    const int top = std::max(at.y, 0);
    const int width = image.widthPixels();
    const int height = image.height();
    const std::size_t rowBytes = std::size_t(image.rowBytes());
    const std::uint8_t* rows = image.store().data() + 4;
    const auto& raster = screen.raster();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rows + std::size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const int want = blank ? 0 : (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
            if (raster[std::size_t(top + y) * glyph::screenWidth + std::size_t(left + x)] != want)
                std::abort();
        }
    }
}

void putEverywhere(Screen& screen, const ShapeImage& image) {
    for (const Place at : places) {
        if (!screen.putImage(at.x, at.y, image, PutMode::copy)) {
            // Refused by copy is refused by exclusive-or: the mode is not the reason.
            if (screen.putImage(at.x, at.y, image, PutMode::exclusiveOr)) std::abort();
            continue;
        }
        if (!image.drawable()) std::abort();
        expectPicture(screen, image, at, false);
        // By exclusive-or over itself the picture goes, and comes back again.
        if (!screen.putImage(at.x, at.y, image, PutMode::exclusiveOr)) std::abort();
        expectPicture(screen, image, at, true);
        if (!screen.putImage(at.x, at.y, image, PutMode::exclusiveOr)) std::abort();
        expectPicture(screen, image, at, false);
    }
}

// The bytes a put reads: the header and the rows of a picture that fits its store.
std::vector<std::uint8_t> drawnBytes(const ShapeImage& image) {
    if (!image.drawable()) return {};
    const std::size_t used = 4 + std::size_t(image.height()) * std::size_t(image.rowBytes());
    return {image.store().begin(), image.store().begin() + std::ptrdiff_t(used)};
}

// Loads the file over what the store holds and puts the result. A picture
// already put for this input (the same file fully loaded into another store)
// is not put again; one that is not drawable costs nothing to put.
void loadAndPut(const fs::path& folder, ShapeImage& image, Screen& screen,
                std::set<std::vector<std::uint8_t>>& alreadyPut) {
    glyph::loadShapeFile(folder, shapeName, image);
    if (image.drawable() && !alreadyPut.insert(drawnBytes(image)).second) return;
    putEverywhere(screen, image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder scratch;
    static Screen screen;
    {
        std::ofstream out(scratch.folder / (std::string(shapeName) + ".BAS"),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }

    // Each store as the program starts (all zero, drawing nothing), then each
    // again over the archaeologist's picture, so that a short file leaves a mix.
    screen.setGraphicsMode(true);
    std::set<std::vector<std::uint8_t>> alreadyPut;
    for (const bool overPlayer : {false, true}) {
        glyph::Pictures p;
        for (ShapeImage* image : {&p.PlayerShape, &p.GhostShape, &p.CobraShape, &p.SideShape,
                                  &p.CarpetShape, &p.UrnShape, &p.ScorpionShape}) {
            if (overPlayer) glyph::buildPlayerShape(*image);
            loadAndPut(scratch.folder, *image, screen, alreadyPut);
        }
    }
    return 0;
}
