#include "ui/resources/bitmaps.h"

#include "ui/resources/resource_ids.h"

namespace resources {
namespace {

constexpr int kSize = kBitmapSize;

// Top row first, as they are seen; '#' is black, '.' the button face.
struct Art {
    int id;
    const char* rows[kSize];
};

const Art kArt[] = {
    {kPlayImage,  // play: a right-pointing triangle
     {"...........", "...#.......", "...##......", "...###.....", "...####....", "...#####...",
      "...####....", "...###.....", "...##......", "...#.......", "..........."}},
    {kPauseImage,  // pause: two vertical bars
     {"...........", "...##.##...", "...##.##...", "...##.##...", "...##.##...", "...##.##...",
      "...##.##...", "...##.##...", "...##.##...", "...##.##...", "..........."}},
    {kStepBackImage,  // step back: a bar and a left-pointing triangle
     {"...........", "..#.....#..", "..#....##..", "..#...###..", "..#..####..", "..#.#####..",
      "..#..####..", "..#...###..", "..#....##..", "..#.....#..", "..........."}},
    {kStepForwardImage,  // step forward: a right-pointing triangle and a bar
     {"...........", "..#.....#..", "..##....#..", "..###...#..", "..####..#..", "..#####.#..",
      "..####..#..", "..###...#..", "..##....#..", "..#.....#..", "..........."}},
    {kStopImage,  // stop: a filled square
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
