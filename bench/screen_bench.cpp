// SPDX-License-Identifier: MIT
// How long the emulated adapter takes over the drawing the game does most:
// whole boards of lines and face fills, and one large flood fill.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "game/base/pyramid.h"
#include "pc/video/screen.h"
#include "pc/video/shape_image.h"

namespace {

using glyph::PutMode;
using glyph::Screen;
using glyph::ShapeImage;

// The board's pyramid: six rows of cubes, ten edge lines and two face fills
// each, then the ground under it.
void drawPyramid(Screen& screen) {
    constexpr int edge = 2;
    for (int r = 0, y = 197; y >= 47; ++r, y -= 26)
        for (int x = 82 + 15 * r; x <= 232 - 15 * r; x += 30) drawCube(screen, x, y);
    screen.drawLine(0, 180, 66, 180, edge);
    screen.drawLine(247, 180, 319, 180, edge);
    screen.paint(2, 185, 3, edge);
}

void boardDraw(benchmark::State& state) {
    Screen screen;
    screen.setGraphicsMode(true);
    for (auto _ : state) {
        screen.clearScreen();
        screen.fillBox(0, 0, 319, 20, 2);
        screen.drawBox(0, 0, 319, 199, 2);
        drawPyramid(screen);
        benchmark::DoNotOptimize(screen.raster().data());
    }
}
BENCHMARK(boardDraw)->Unit(benchmark::kMicrosecond);

// The 42 face fills of a board alone, on a screen with its edges drawn.
void boardFaceFills(benchmark::State& state) {
    Screen edges;
    edges.setGraphicsMode(true);
    for (int r = 0, y = 197; y >= 47; ++r, y -= 26)
        for (int x = 82 + 15 * r; x <= 232 - 15 * r; x += 30) drawCube(edges, x, y);
    // Each pass paints every face in the other colour, so every pass fills
    // each face whole.
    Screen screen = edges;
    int colour = 1;
    for (auto _ : state) {
        colour ^= 2; // 1 and 3
        for (int r = 0, y = 197; y >= 47; ++r, y -= 26)
            for (int x = 82 + 15 * r; x <= 232 - 15 * r; x += 30) {
                screen.paint(x + 7, y - 9, colour, 2);
                screen.paint(x - 7, y - 9, colour ^ 2, 2);
            }
        benchmark::DoNotOptimize(screen.raster().data());
    }
}
BENCHMARK(boardFaceFills)->Unit(benchmark::kMicrosecond);

// The 210 edge lines of a board alone.
void boardEdgeLines(benchmark::State& state) {
    Screen screen;
    screen.setGraphicsMode(true);
    for (auto _ : state) {
        for (int r = 0, y = 197; y >= 47; ++r, y -= 26)
            for (int x = 82 + 15 * r; x <= 232 - 15 * r; x += 30) drawCubeEdges(screen, x, y);
        benchmark::DoNotOptimize(screen.raster().data());
    }
}
BENCHMARK(boardEdgeLines)->Unit(benchmark::kMicrosecond);

// A fill of nearly the whole screen inside the frame, around a few obstacles
// that split and rejoin its runs.
void paintLargeArea(benchmark::State& state) {
    Screen screen;
    screen.setGraphicsMode(true);
    for (auto _ : state) {
        state.PauseTiming();
        screen.clearScreen();
        screen.drawBox(0, 0, 319, 199, 2);
        for (int x = 20; x < 300; x += 40) screen.drawBox(x, 30, x + 15, 170, 2);
        state.ResumeTiming();
        screen.paint(10, 10, 1, 2);
        benchmark::DoNotOptimize(screen.raster().data());
    }
}
BENCHMARK(paintLargeArea)->Unit(benchmark::kMicrosecond);

void manyLines(benchmark::State& state) {
    Screen screen;
    screen.setGraphicsMode(true);
    for (auto _ : state) {
        for (int i = 0; i < 320; i += 4) {
            screen.drawLine(i, 0, 319 - i, 199, i & 3);
            screen.drawLine(0, i * 199 / 320, 319, 199 - i * 199 / 320, (i >> 2) & 3);
        }
        benchmark::DoNotOptimize(screen.raster().data());
    }
}
BENCHMARK(manyLines)->Unit(benchmark::kMicrosecond);

// A figure's move: taken off by an exclusive-or put and put again beside,
// as the ghost (55 x 25 pixels, its body in the middle of each row) hops.
void figureMove(benchmark::State& state) {
    constexpr int width = 55;
    constexpr int height = 25;
    constexpr int rowBytes = (2 * width + 7) / 8;
    ShapeImage ghost(4 + rowBytes * height);
    auto store = ghost.store();
    store[0] = 2 * width;
    store[2] = height;
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < rowBytes; ++b) {
            const int fromMiddle = std::abs(2 * b - rowBytes);
            store[std::size_t(4 + y * rowBytes + b)] =
                fromMiddle < rowBytes - 2 * std::abs(y - 12) / 3 ? std::uint8_t(0x9C + b + y) : 0;
        }
    Screen screen;
    screen.setGraphicsMode(true);
    int x = 100;
    for (auto _ : state) {
        screen.putImage(x, 60, ghost, PutMode::exclusiveOr);
        x = x == 100 ? 108 : 100;
        screen.putImage(x, 60, ghost, PutMode::exclusiveOr);
        benchmark::DoNotOptimize(screen.raster().data());
    }
}
BENCHMARK(figureMove);

} // namespace
