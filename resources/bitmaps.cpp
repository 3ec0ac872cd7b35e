#include "resources/bitmaps.h"

#include <cstring>

namespace resources {
namespace {

constexpr int kSize = 11;

// Top row first, as they are seen; '#' is black, '.' the button face.
struct Art {
    int id;
    const char* rows[kSize];
};

const Art kArt[] = {
    {200,  // play: a right-pointing triangle
     {"...........", "...#.......", "...##......", "...###.....", "...####....", "...#####...",
      "...####....", "...###.....", "...##......", "...#.......", "..........."}},
    {201,  // pause: two vertical bars
     {"...........", "...##.##...", "...##.##...", "...##.##...", "...##.##...", "...##.##...",
      "...##.##...", "...##.##...", "...##.##...", "...##.##...", "..........."}},
    {202,  // step back: a bar and a left-pointing triangle
     {"...........", "..#.....#..", "..#....##..", "..#...###..", "..#..####..", "..#.#####..",
      "..#..####..", "..#...###..", "..#....##..", "..#.....#..", "..........."}},
    {203,  // step forward: a right-pointing triangle and a bar
     {"...........", "..#.....#..", "..##....#..", "..###...#..", "..####..#..", "..#####.#..",
      "..####..#..", "..###...#..", "..##....#..", "..#.....#..", "..........."}},
    {204,  // stop: a filled square
     {"...........", "...........", "..#######..", "..#######..", "..#######..", "..#######..",
      "..#######..", "..#######..", "..#######..", "...........", "..........."}},
};

}  // namespace

PixelBuffer LoadBitmapResource(int id) {
    for (const Art& art : kArt) {
        if (art.id != id) {
            continue;
        }
        PixelBuffer picture(kSize, kSize);
        for (int y = 0; y < kSize; ++y) {
            const char* row = art.rows[kSize - 1 - y];
            for (int x = 0; x < kSize; ++x) {
                std::uint8_t v = row[x] == '#' ? 0 : 240;
                std::memset(picture.data() + (y * kSize + x) * 3, v, 3);
            }
        }
        return picture;
    }
    return PixelBuffer();
}

}  // namespace resources
