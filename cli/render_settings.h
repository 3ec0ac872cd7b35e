// The command line of quilvane-render, read into the settings of one picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/deep/deep_view.h"
#include "core/engine/fractal_kind.h"

// In a namespace of its own: the explorer's dialogs have render settings too.
namespace cli {

struct RenderSettings {
    FractalKind fractal = FractalKind::Mandelbrot;
    // The view of a parameter file; --center and --zoom place one around its centre instead.
    std::optional<FractalView> baseView;
    int width = 640;
    int height = 512;
    // Either given: the view is placed from a centre and a zoom; neither: the default view.
    std::optional<double> centerX, centerY;
    std::optional<double> zoom;
    // A view past double precision (DeepPathNeeded): the centre and zoom as typed, read at the
    // precision the deep path needs; the doubles above stay unset then.
    struct DeepPlacing {
        std::string centerX, centerY, zoom;
        std::string seedX, seedY;  // a Julia seed as typed; empty: seedX and seedY below
    };
    std::optional<DeepPlacing> deep;
    int iterations = 64;
    double exponent = 2;
    double seedX = DefaultView(FractalKind::Julia).seedX;
    double seedY = DefaultView(FractalKind::Julia).seedY;
    int palette = 1;  // built-in palette, counted from 1
    // Red, green, blue per colour, the last one for the inside; empty: a built-in palette.
    std::vector<std::uint8_t> paletteColors;
    std::optional<double> intervalSize, increment;
    bool smoothColoring = false;
    int blurMode = 0;
    unsigned threads = 0;    // 0: every processor the process may use
    std::string output;      // empty only when saveParams or values is given: no picture then
    std::string saveParams;  // where to write the scene of the run, if anywhere
    std::string values;      // where to write the picture's iteration values (OpenEXR), if anywhere
};

// What the command line asks for: settings to render, or a text to print and an exit code
// (0 for --help on the standard output, 2 for a bad command line on the standard error).
struct ParseOutcome {
    std::optional<RenderSettings> settings;
    int exitCode = 0;
    std::string text;
    std::vector<std::string> warnings;  // of a parameter file read, for the standard error
};

// args without the program name.
ParseOutcome ParseRenderArguments(const std::vector<std::string>& args);

// The view the settings ask for: the fractal's default view, or one placed from the centre and
// the zoom (either may be left out), with the iteration limit, exponent and seed.
FractalView RequestedView(const RenderSettings& settings);

// The deep view of settings whose placing is deep: the centre and zoom read at their
// precision (a seed typed with them too), with the iteration limit and exponent.
DeepView RequestedDeepView(const RenderSettings& settings);

// What follows "'X' places" when a view's numbers overflow, for every option that places one.
extern const char* const kViewTooLarge;

// The one-line reminder printed after every command-line error.
extern const char* const kRenderUsage;

}  // namespace cli
