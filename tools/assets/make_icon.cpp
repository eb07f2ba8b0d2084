// SPDX-License-Identifier: MIT
// Writes the program's icon (game/base/icon.h) as PNG files at the usual
// icon sizes, and the same pictures as one Windows .ico (PNG-compressed
// entries, as Windows Vista and later read them); with --web, the web
// page's icons (192 and 512 pixels, and a maskable one: the icon within the
// middle of an opaque square, where a phone's mask of any shape leaves it whole).
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/base/icon.h"

namespace {

bool writeRgba(const std::filesystem::path& file, int size,
               const std::vector<std::uint32_t>& rgba) {
    FILE* out = std::fopen(file.string().c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t at = std::size_t(x) * 4;
            const std::uint32_t p = rgba[std::size_t(y * size + x)];
            row[at + 0] = png_byte(p >> 24);
            row[at + 1] = png_byte(p >> 16);
            row[at + 2] = png_byte(p >> 8);
            row[at + 3] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

void put16(std::string& out, unsigned value) {
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void put32(std::string& out, std::size_t value) {
    put16(out, unsigned(value & 0xffff));
    put16(out, unsigned((value >> 16) & 0xffff));
}

// An .ico of the PNG files, each given with its size: a 6-byte header, a
// 16-byte entry an image, then the images.
bool writeIco(const std::filesystem::path& file,
              const std::vector<std::pair<int, std::filesystem::path>>& pngs) {
    std::string head;
    std::string images;
    put16(head, 0);
    put16(head, 1);
    put16(head, unsigned(pngs.size()));
    std::size_t offset = 6 + 16 * pngs.size();
    for (const auto& [size, png] : pngs) {
        std::ifstream in(png, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (!in.good() && !in.eof()) return false;
        head += char(size >= 256 ? 0 : size); // 0 stands for 256
        head += char(size >= 256 ? 0 : size);
        head += '\0'; // no palette
        head += '\0';
        put16(head, 1);  // planes
        put16(head, 32); // bits a pixel
        put32(head, bytes.size());
        put32(head, offset);
        offset += bytes.size();
        images += bytes;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << head << images;
    out.close();
    return bool(out);
}

// The icon at `inner` pixels, centred on an opaque `size` square of `background` (0xRRGGBB).
std::vector<std::uint32_t> onSquare(int size, int inner, std::uint32_t background) {
    std::vector<std::uint32_t> out(std::size_t(size) * std::size_t(size), background << 8 | 0xFF);
    const std::vector<std::uint32_t> icon = glyph::drawIcon(inner);
    const int at = (size - inner) / 2;
    for (int y = 0; y < inner; ++y)
        for (int x = 0; x < inner; ++x) {
            const std::uint32_t p = icon[std::size_t(y * inner + x)];
            if ((p & 0xFF) != 0) out[std::size_t((at + y) * size + at + x)] = p | 0xFF;
        }
    return out;
}

int writeWebIcons(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    struct Icon {
        const char* name;
        int size;
        std::vector<std::uint32_t> rgba;
    };
    // The maskable one keeps the icon within the inner 70 %: the safe circle is 80 %.
    const Icon icons[] = {{"icon-192.png", 192, glyph::drawIcon(192)},
                          {"icon-512.png", 512, glyph::drawIcon(512)},
                          {"icon-maskable-512.png", 512, onSquare(512, 358, 0x000000)}};
    for (const Icon& icon : icons) {
        if (!writeRgba(dir / icon.name, icon.size, icon.rgba)) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", (dir / icon.name).c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--web") return writeWebIcons(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTDIR | make_icon --web OUTDIR\n");
        return 2;
    }
    std::vector<std::pair<int, std::filesystem::path>> pngs;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::vector<std::uint32_t> rgba = glyph::drawIcon(size);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) /
                                          (std::to_string(size) + "x" + std::to_string(size)) /
                                          "apps";
        std::filesystem::create_directories(dir);
        if (!writeRgba(dir / "glyph-leaps.png", size, rgba)) {
            std::fprintf(stderr, "make_icon: cannot write %s\n",
                         (dir / "glyph-leaps.png").string().c_str());
            return 1;
        }
        pngs.emplace_back(size, dir / "glyph-leaps.png");
    }
    const std::filesystem::path ico = std::filesystem::path(argv[1]) / "glyph-leaps.ico";
    if (!writeIco(ico, pngs)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", ico.string().c_str());
        return 1;
    }
    return 0;
}
