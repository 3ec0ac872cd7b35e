#include "ui/resources/bitmaps.h"

namespace resources {
namespace {

constexpr int kSize = kBitmapSize;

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

const char* const* BitmapRows(int id) {
    for (const Art& art : kArt) {
        if (art.id == id) {
            return art.rows;
        }
    }
    return nullptr;
}

}  // namespace resources
