/*
 * Turns a list of command-line arguments into one RenderSettings, or into a text and an exit code.
 * CLI11 only stores each option's text in RawOptions. Interpret then reads those texts in a fixed
 * order, starting from the defaults or a parameter file's scene and letting the given options
 * override it. The helpers report a bad value by throwing BadValue, which ParseRenderArguments
 * turns into exit code 2. RequestedView and RequestedDeepView compute the view from the settings,
 * and Interpret's own refusals go through them too, so the fields they read have to be set by
 * then.
 */
#include "cli/render_settings.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "core/engine/kernel.h"
#include "core/output/picture_file.h"
#include "video/video_scene.h"

namespace cli {

// Starts with a space because RefuseOverflowingView appends it straight after "place" or "places".
const char* const kViewTooLarge =
    " a view too large for double precision (its bounds or their squares overflow)";

const char* const kRenderUsage =
    "Usage: quilvane-render [options] --output FILE.bmp (--help lists the options)";

namespace {

// The help text of --threads and the message in Interpret spell this number out, so all three have
// to change together.
constexpr int kMaxThreads = 1024;
// Integer exponents cost one multiplication per unit in every step: beyond this a picture
// takes practically forever.
constexpr double kMaxExponent = 1000;

// A bad value: the message names the option.
struct BadValue : std::runtime_error {
    // Joins the two parts into the final message, for example "--zoom: '0' is not above 0".
    BadValue(const std::string& option, const std::string& what)
        : std::runtime_error(option + ": " + what) {}
};

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// True only when from_chars used up the whole text: "12px" stops at the "p" and fails, and so do a
// leading space or plus sign. Such a partial read may still have written 12 to value, so callers
// have to test the result before using it.
template <typename T>
bool ReadWhole(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Reads a whole int of at least `least`. `what` names the part of an option that has several, so a
// width of 5 gives "width '5' is below 10". It does not go through ReadWhole because it needs the
// error code to tell a number too big for int from text that is no number.
int ReadInteger(const std::string& option, const std::string& text, int least,
                const std::string& what = "") {
    const std::string subject = (what.empty() ? "" : what + " ") + Quoted(text);
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Tested before the general failure below, which would otherwise call an overflowing number
    // "not a whole number".
    if (ec == std::errc::result_out_of_range) {
        throw BadValue(option, subject + " is too large");
    }
    if (ec != std::errc() || ptr != end || text.empty()) {
        throw BadValue(option, subject + " is not a whole number");
    }
    if (value < least) {
        throw BadValue(option, subject + " is below " + std::to_string(least));
    }
    return value;
}

// from_chars accepts "inf" and "nan" as doubles, hence the isfinite test. A number outside the
// range of double, such as 1e999, already fails in ReadWhole.
double ReadReal(const std::string& option, const std::string& text) {
    double value = 0;
    if (!ReadWhole(text, value) || !std::isfinite(value)) {
        throw BadValue(option, Quoted(text) + " is not a finite number");
    }
    return value;
}

// "A<sep>B", both parts present.
std::pair<std::string, std::string> Split(const std::string& option, const std::string& text,
                                          const std::string& separators, const char* form) {
    // Any one character of separators counts, but exactly one may occur: "640x512" gives "640" and
    // "512", while "1x2x3" is refused. A part can come out empty, as in "640x"; ReadInteger and
    // ReadReal refuse an empty text.
    std::size_t at = text.find_first_of(separators);
    if (at == std::string::npos || text.find_first_of(separators, at + 1) != std::string::npos) {
        throw BadValue(option, Quoted(text) + " is not of the form " + form);
    }
    return {text.substr(0, at), text.substr(at + 1)};
}

// The braces evaluate left to right, so when both coordinates are bad the message is about X.
std::pair<double, double> ReadPoint(const std::string& option, const std::string& text) {
    auto [x, y] = Split(option, text, ",", "X,Y");
    return {ReadReal(option, x), ReadReal(option, y)};
}

// Returns the index of the exact, case-sensitive match. Callers use that index as a value (a
// FractalKind, a blur mode), so the order of names is part of their meaning.
int ReadChoice(const std::string& option, const std::string& text,
               const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) {
            return static_cast<int>(i);
        }
    }
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    throw BadValue(option, Quoted(text) + " is not one of " + list);
}

// Splits at white space into colours and returns their channels as one flat run of red, green,
// blue. A blank inside a colour therefore breaks it: "255, 0, 0" is read as three words, and the
// first is refused.
std::vector<std::uint8_t> ReadColors(const std::string& option, const std::string& text) {
    std::vector<std::uint8_t> rgb;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        std::size_t first = word.find(',');
        // Passes npos on instead of searching from npos + 1, which would wrap to 0 and search from
        // the start of the word.
        std::size_t second = first == std::string::npos ? first : word.find(',', first + 1);
        int channels[3];
        // The order matters: both commas have to be found, and a third ruled out, before their
        // positions are used to cut out the channels.
        bool ok = second != std::string::npos && word.find(',', second + 1) == std::string::npos &&
                  ReadWhole(word.substr(0, first), channels[0]) &&
                  ReadWhole(word.substr(first + 1, second - first - 1), channels[1]) &&
                  ReadWhole(word.substr(second + 1), channels[2]);
        for (int c : channels) {
            ok = ok && c >= 0 && c <= 255;
        }
        if (!ok) {
            throw BadValue(option, Quoted(word) + " is not a colour R,G,B of values 0 to 255");
        }
        // Each channel was checked to lie in 0 to 255, so the narrowing keeps its value.
        rgb.insert(rgb.end(),
                   {static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                    static_cast<std::uint8_t>(channels[2])});
    }
    // Nine bytes are three colours. A text of blanks only yields no words and ends up here as
    // well.
    if (rgb.size() < 9) {
        throw BadValue(option, "needs at least 3 colours (the last one for the inside)");
    }
    return rgb;
}

// Zero passes, since it has a meaning of its own for the bands (see the help of --interval).
double ReadBandSize(const std::string& option, const std::string& text) {
    double value = ReadReal(option, text);
    if (value < 0) {
        throw BadValue(option, Quoted(text) + " is negative");
    }
    return value;
}

// The option texts as given; the reading into numbers is ours, for messages that name the
// option and for rejecting infinities and trailing rubbish.
struct RawOptions {
    // An empty string means "not given" throughout Interpret. That holds because
    // RefuseEmptyAssignments and RefuseEmptyValues turn away options given with an empty value
    // before Interpret runs.
    std::string fractal, size, center, zoom, iterations, exponent, seed, palette, paletteColors,
        interval, increment, coloring, blur, threads, output, params, saveParams, values;
};

// Binds every option to a string of raw by reference, so raw has to outlive the parsing. The
// limits and defaults named in the help texts are plain words: they do not follow the constants
// and checks elsewhere and have to be kept in step by hand.
void DefineOptions(CLI::App& app, RawOptions& raw) {
    app.add_option("--params", raw.params,
                   "a parameter file (.qvp) or a PNG picture made by quilvane-render or the "
                   "explorer: its scene, which the options given beside it change")
        ->type_name("FILE");
    app.add_option("--save-params", raw.saveParams,
                   "writes the scene of the run as a parameter file; without --output, nothing "
                   "else is done")
        ->type_name("FILE.qvp");
    app.add_option("--fractal", raw.fractal, "mandelbrot or julia (default mandelbrot)")
        ->type_name("KIND");
    app.add_option("--size", raw.size,
                   "picture size in pixels, width at least 10, height at least 1 "
                   "(default 640x512)")
        ->type_name("WxH");
    app.add_option(
           "--center", raw.center,
           "centre of the view (default the fractal's own: -0.75,0 or 0,0); decimals of any length "
           "up to 10000 characters for deep views")
        ->type_name("X,Y");
    app.add_option(
           "--zoom", raw.zoom,
           "magnification, above 0: the view is 3/Z wide and 2.5/Z high (default 1); up to "
           "1e10000. Where doubles no longer set the pixels apart (from about 1e10), a "
           "deep path in arbitrary precision draws whole exponents of 2 or more (others are "
           "refused there)")
        ->type_name("Z");
    app.add_option("--iterations", raw.iterations,
                   "iteration limit, 0 or more (default 64 for mandelbrot, 128 for julia)")
        ->type_name("N");
    app.add_option("--exponent", raw.exponent,
                   "the exponent p of z <- z^p + c, -1000 to 1000 (default 2); on a deep view "
                   "a whole number 2 or more, a fractional one is refused there")
        ->type_name("P");
    app.add_option(
           "--seed", raw.seed,
           "the Julia seed c, julia only (default -0.4,0.6); decimals of any length for deep "
           "views")
        ->type_name("X,Y");
    // The pointer is kept for the excludes call below: giving both palette options makes CLI11
    // throw a ParseError, so Interpret never sees the two together.
    auto palette = app.add_option("--palette", raw.palette,
                                  "built-in palette 1, 2 or 3 (mandelbrot) or 1, 2 (julia); a "
                                  "number past the last takes the last (default 1)")
                       ->type_name("N");
    app.add_option("--palette-colors", raw.paletteColors,
                   "a custom palette of 3 or more colours, the last one for the inside; its "
                   "bands default to 20/40 (mandelbrot) or 0/0 (julia)")
        ->type_name("\"R,G,B R,G,B ...\"")
        ->excludes(palette);
    app.add_option("--interval", raw.interval,
                   "length of the first colour band in iterations, 0 or more; 0: one band "
                   "over the whole limit")
        ->type_name("I");
    app.add_option("--increment", raw.increment,
                   "how much longer each further band is, 0 or more. Without --palette-colors "
                   "these two recolour the chosen built-in palette; the one not given keeps "
                   "the palette's value")
        ->type_name("D");
    app.add_option("--coloring", raw.coloring,
                   "classic or smooth (smooth only changes pictures of exponent 2; "
                   "default classic)")
        ->type_name("METHOD");
    app.add_option("--blur", raw.blur, "none, light or strong (default none)")->type_name("AMOUNT");
    app.add_option("--threads", raw.threads,
                   "worker threads, 1 to 1024 (default: every processor the process may use)")
        ->type_name("N");
    // Checked after parsing, so that a mistyped option is the one reported.
    app.add_option("--output", raw.output,
                   "the picture to write, required unless --values or --save-params is given: a "
                   "PNG (with its parameters) when the name ends in .png, else a BMP (an "
                   "existing one is replaced)")
        ->type_name("FILE.bmp");
    app.add_option("--values", raw.values,
                   "also writes each pixel's iteration value as an OpenEXR file from the same "
                   "render (alone, without --output: only the values): channel N (uint32) the "
                   "classic count, or the smooth value's whole part, 4294967295 inside; channel "
                   "NF (float) the smooth value's fraction, only with --coloring smooth at "
                   "exponent 2; the first line is the picture's top. Pictures only, not "
                   "animations")
        ->type_name("FILE.exr");
}

// A view whose numbers overflow would come out blank: refused, naming what placed it.
void RefuseOverflowingView(const RenderSettings& s, const RawOptions& raw) {
    // Goes through RequestedView, so outside deep views a centre given alone is judged together
    // with the zoom of the base view, and a zoom given alone with its centre.
    if (FitsDoubles(RequestedView(s))) {
        return;
    }
    const bool center = !raw.center.empty(), zoom = !raw.zoom.empty();
    const std::string options = center && zoom ? "--center and --zoom"
                                : center       ? "--center"
                                               : "--zoom";
    // One option reads "'1e300' places a view too large ...", two read "... and ... place".
    const std::string placing = center && zoom
                                    ? Quoted(raw.center) + " and " + Quoted(raw.zoom) + " place"
                                    : Quoted(center ? raw.center : raw.zoom) + " places";
    throw BadValue(options, placing + kViewTooLarge);
}

// Longer numbers than this are taken for a mistake: a zoom of 1e10000 needs some 10000 digits.
constexpr std::size_t kMaxNumberLength = 10000;

// A text of exactly 10000 characters still passes. The message states the limit instead of quoting
// the text, which would flood the terminal.
void RefuseLongNumber(const std::string& option, const std::string& text) {
    if (text.size() > kMaxNumberLength) {
        throw BadValue(option,
                       "a number of more than " + std::to_string(kMaxNumberLength) + " characters");
    }
}

// to_chars writes the shortest text that reads back as the same double, at most 24 characters, so
// 32 are enough. It adds no terminating zero; the returned ptr marks the end.
std::string Decimal(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The centre and zoom as typed when they are decimals that place a view past double precision;
// none when the doubles place it (read as ever, with their own complaints).
std::optional<RenderSettings::DeepPlacing> DeepPlacingOf(const RawOptions& raw,
                                                         const RenderSettings& s) {
    // Supplies whatever the options leave out: with --zoom alone, the centre is the middle of this
    // view.
    const FractalView base = s.baseView.value_or(DefaultView(s.fractal));
    // Around a parameter file's deep centre, with every digit it has.
    RenderSettings::DeepPlacing placing =
        s.deep ? *s.deep
               : RenderSettings::DeepPlacing{Decimal((base.xMin + base.xMax) / 2),
                                             Decimal((base.yMin + base.yMax) / 2),
                                             Decimal(base.zoom),
                                             {},
                                             {}};
    if (!raw.center.empty()) {
        std::tie(placing.centerX, placing.centerY) = Split("--center", raw.center, ",", "X,Y");
    }
    if (!raw.zoom.empty()) {
        placing.zoom = raw.zoom;
    }
    // Checked before ReadDeepView, so that an overlong text is never converted at high precision.
    RefuseLongNumber("--center", placing.centerX);
    RefuseLongNumber("--center", placing.centerY);
    RefuseLongNumber("--zoom", placing.zoom);
    // A trial view that serves only the decision below. What is returned stays text, and
    // RequestedDeepView reads it again.
    DeepView v;
    v.kind = s.fractal;
    v.exponent = s.exponent;
    mpfr_set_d(v.seedX.get(), s.seedX, MPFR_RNDN);
    mpfr_set_d(v.seedY.get(), s.seedY, MPFR_RNDN);
    // The reading has to succeed before the sign of the zoom is looked at. An unreadable number or
    // a zoom of 0 or less also gives none here, so that Interpret falls back to ReadPoint and
    // ReadReal and their messages: --zoom 0 ends as "'0' is not above 0".
    if (!ReadDeepView(placing.centerX, placing.centerY, placing.zoom, s.height, v) ||
        mpfr_sgn(v.zoom.get()) <= 0 || !DeepPathNeeded(v, s.width, s.height)) {
        return std::nullopt;
    }
    return placing;
}

// A deep placing's numbers as doubles too, where they are finite doubles: the settings then
// read as those of any view.
void KeepDoubles(const RenderSettings::DeepPlacing& placing, const RawOptions& raw,
                 RenderSettings& s) {
    // Only values typed on the command line are copied, and the centre only when both coordinates
    // fit. A zoom of 1e20 is kept as text and as a double; 1e400 does not fit a double, so s.zoom
    // stays unset. RequestedView looks at s.deep first, so these copies do not change the view it
    // returns.
    double x = 0, y = 0, zoom = 0;
    if (!raw.center.empty() && ReadWhole(placing.centerX, x) && ReadWhole(placing.centerY, y) &&
        std::isfinite(x) && std::isfinite(y)) {
        s.centerX = x;
        s.centerY = y;
    }
    if (!raw.zoom.empty() && ReadWhole(placing.zoom, zoom) && std::isfinite(zoom)) {
        s.zoom = zoom;
    }
}

// What the deep path cannot draw, and what cannot keep a deep view yet, refused by option.
void RefuseUndrawableDeepView(const RenderSettings& s, const RawOptions& raw) {
    // An empty text from DeepProblem means that the view can be drawn.
    if (const std::string problem = DeepProblem(RequestedDeepView(s)); !problem.empty()) {
        // Under the Polar rule the exponent is blamed instead of the zoom. It may come from a
        // parameter file rather than the command line, so its value is written out when no text
        // was typed.
        if (PowerRuleFor(s.exponent) == PowerRule::Polar) {
            throw BadValue("--exponent",
                           Quoted(raw.exponent.empty() ? Decimal(s.exponent) : raw.exponent) +
                               " at this depth: " + problem);
        }
        throw BadValue("--zoom", problem);
    }
}

// A parameter file's view at a picture size of another shape: widened around its centre (never
// cut) so that the picture is not stretched; its zoom stays.
FractalView WidenedToAspect(FractalView v, int width, int height) {
    // The cast keeps the fraction: 640 / 512 in integers would be 1 instead of 1.25.
    const double aspect = static_cast<double>(width) / height;
    const double w = v.xMax - v.xMin, h = v.yMax - v.yMin;
    const double cx = v.xMin + w / 2, cy = v.yMin + h / 2;
    // Only the side that is too short grows. A view 3 wide and 2.5 high has the ratio 1.2. For a
    // 1000x500 picture (aspect 2) the width becomes 2.5 * 2 = 5; for 500x1000 (aspect 0.5) the
    // height becomes 3 / 0.5 = 6.
    if (w / h < aspect) {
        v.xMin = cx - h * aspect / 2;
        v.xMax = cx + h * aspect / 2;
    } else {
        v.yMin = cy - w / aspect / 2;
        v.yMax = cy + w / aspect / 2;
    }
    return v;
}

// The settings a parameter file's scene stands for, before the options change them.
RenderSettings FromScene(const Scene& scene) {
    // Leaves centerX, centerY and zoom unset, so that RequestedView takes the file's own bounds,
    // or its deep placing, until an option places the view anew. Threads and output names keep
    // their defaults, as they are not taken from the scene.
    const RendererSettings& picture = scene.picture;
    const FractalView& view = picture.view;
    RenderSettings s;
    s.fractal = picture.kind;
    s.width = picture.width;
    s.height = picture.height;
    s.baseView = view;
    s.iterations = view.iterations;
    s.exponent = view.exponent;
    s.seedX = view.seedX;
    s.seedY = view.seedY;
    const Coloring& coloring = picture.coloring;
    if (scene.customPalette()) {
        // Relies on customPalette() being true only when the table has colours, because the
        // pointer is followed without a test.
        s.paletteColors = *coloring.customTable.colors;
        s.intervalSize = coloring.customTable.intervalSize;
        s.increment = coloring.customTable.increment;
    } else {
        // The scene counts built-in palettes from 0, the settings from 1.
        s.palette = coloring.paletteIndex + 1;
    }
    s.smoothColoring = coloring.smoothColoring != 0;
    s.blurMode = coloring.blurMode;
    if (scene.deep) {
        const SceneDeepPlacing& d = *scene.deep;
        s.deep = RenderSettings::DeepPlacing{d.centerX, d.centerY, d.zoom, d.seedX, d.seedY};
    }
    return s;
}

// Reads the options in an order that matters: the scene first, then the kind (it selects the
// default view), the size (it can widen the view), the placing, and the rest. The first bad value
// ends the reading by throwing BadValue.
RenderSettings Interpret(const RawOptions& raw, std::vector<std::string>& warnings) {
    RenderSettings s;
    if (!raw.params.empty()) {
        SceneRead read = ReadSceneOfFile(raw.params);
        if (!read.scene) {
            throw BadValue("--params", read.problem);
        }
        // Stored in the caller's outcome before any further option is read, so the warnings are
        // still there if a later option is refused.
        warnings = std::move(read.warnings);
        s = FromScene(*read.scene);
    }
    const bool given = !raw.params.empty();
    // Without a parameter file this also runs when --fractal is missing, to set the default kind
    // and its iteration limit. With a file it runs only when the option was typed.
    if (!raw.fractal.empty() || !given) {
        // The index becomes the FractalKind, so the names have to stand in the order of the enum's
        // values.
        const FractalKind kind = static_cast<FractalKind>(
            ReadChoice("--fractal", raw.fractal.empty() ? "mandelbrot" : raw.fractal,
                       {"mandelbrot", "julia"}));
        // Naming the kind the file already has keeps the file's view and iteration limit; another
        // kind replaces both with its defaults.
        if (!given || kind != s.fractal) {
            s.fractal = kind;
            s.baseView.reset();
            s.iterations = DefaultView(kind).iterations;
        }
    }
    const bool julia = s.fractal == FractalKind::Julia;
    if (!raw.size.empty()) {
        auto [w, h] = Split("--size", raw.size, "xX", "WxH");
        const int sceneWidth = s.width, sceneHeight = s.height;
        s.width = ReadInteger("--size", w, 10, "width");
        s.height = ReadInteger("--size", h, 1, "height");
        // Compares the two shapes by cross products, which is exact where a quotient would round,
        // and in long long so that the products do not overflow an int. Going from 640x512 to
        // 1280x1024 gives 655360 on both sides, so the view stays as it is.
        if (s.baseView && static_cast<long long>(s.width) * sceneHeight !=
                              static_cast<long long>(s.height) * sceneWidth) {
            s.baseView = WidenedToAspect(*s.baseView, s.width, s.height);
        }
    }
    if (!raw.center.empty() || !raw.zoom.empty()) {
        // Replaces the file's deep placing too: when the new centre and zoom fit doubles the
        // result is none, and the plain reading below takes over. Needs the final size and base
        // view, hence its place after --size.
        s.deep = DeepPlacingOf(raw, s);
    }
    if (s.deep) {
        KeepDoubles(*s.deep, raw, s);
    }
    if (!raw.center.empty() && !s.deep) {
        std::tie(s.centerX, s.centerY) = ReadPoint("--center", raw.center);
    }
    if (!raw.zoom.empty() && !s.deep) {
        s.zoom = ReadReal("--zoom", raw.zoom);
        if (*s.zoom <= 0) {
            throw BadValue("--zoom", Quoted(raw.zoom) + " is not above 0");
        }
    }
    if (!raw.iterations.empty()) {
        s.iterations = ReadInteger("--iterations", raw.iterations, 0);
    }
    // A view taken unchanged from the defaults or from a file's bounds is not tested here.
    if (s.centerX || s.zoom || s.deep) {
        RefuseOverflowingView(s, raw);
    }
    if (!raw.exponent.empty()) {
        s.exponent = ReadReal("--exponent", raw.exponent);
        // Both ends are allowed: -1000 and 1000 pass.
        if (std::fabs(s.exponent) > kMaxExponent) {
            throw BadValue("--exponent", Quoted(raw.exponent) + " lies outside -1000 to 1000");
        }
    }
    if (!raw.seed.empty()) {
        // Depends on the kind settled above, so --seed also works with the parameter file of a
        // Julia set and no --fractal.
        if (!julia) {
            throw BadValue("--seed", "applies to --fractal julia only");
        }
        const auto [x, y] = Split("--seed", raw.seed, ",", "X,Y");
        RefuseLongNumber("--seed", x);
        RefuseLongNumber("--seed", y);
        // Also the check on x and y: what goes into the deep placing below has already been read
        // as finite numbers.
        std::tie(s.seedX, s.seedY) = ReadPoint("--seed", raw.seed);
        if (s.deep) {
            // Digits past a double's move a deep Julia set.
            s.deep->seedX = x;
            s.deep->seedY = y;
        }
    }
    if (!raw.palette.empty()) {
        s.palette = ReadInteger("--palette", raw.palette, 1);
    }
    if (!raw.palette.empty()) {
        // A built-in palette instead of the parameter file's own, with its own bands.
        s.paletteColors.clear();
        // Has to happen before --interval and --increment are read, or it would discard the values
        // typed for them.
        s.intervalSize.reset();
        s.increment.reset();
    }
    if (!raw.paletteColors.empty()) {
        s.paletteColors = ReadColors("--palette-colors", raw.paletteColors);
    }
    if (!raw.interval.empty()) {
        s.intervalSize = ReadBandSize("--interval", raw.interval);
    }
    if (!raw.increment.empty()) {
        s.increment = ReadBandSize("--increment", raw.increment);
    }
    if (!raw.coloring.empty()) {
        // Index 1 of the list is "smooth".
        s.smoothColoring = ReadChoice("--coloring", raw.coloring, {"classic", "smooth"}) == 1;
    }
    if (!raw.blur.empty()) {
        // The index is the blur mode itself: 0 none, 1 light, 2 strong.
        s.blurMode = ReadChoice("--blur", raw.blur, {"none", "light", "strong"});
    }
    if (!raw.threads.empty()) {
        int threads = ReadInteger("--threads", raw.threads, 1);
        if (threads > kMaxThreads) {
            throw BadValue("--threads", Quoted(raw.threads) + " is above 1024");
        }
        // ReadInteger has ruled out values below 1, so 0 keeps its meaning of every processor and
        // cannot be typed.
        s.threads = static_cast<unsigned>(threads);
    }
    if (raw.output.empty() && raw.saveParams.empty() && raw.values.empty()) {
        throw BadValue("--output", "the BMP file to write is missing");
    }
    if (!raw.values.empty()) {
        if (!HasEnding(raw.values, ".exr")) {
            throw BadValue("--values", Quoted(raw.values) + " is not an OpenEXR file name (.exr)");
        }
        if (raw.values == raw.output) {
            throw BadValue("--values", Quoted(raw.values) + " is the picture of --output too");
        }
    }
    s.output = raw.output;
    s.saveParams = raw.saveParams;
    s.values = raw.values;
    if (s.deep) {
        // Comes last because the answer depends on the final size, exponent, iteration limit and
        // seed.
        RefuseUndrawableDeepView(s, raw);
    }
    return s;
}

// An empty value is a bad value, not one left out, in either spelling: "--zoom=" before
// parsing (the parser would take it for a missing value), "--zoom ''" after.
void RefuseEmptyAssignments(const CLI::App& app, const std::vector<std::string>& args) {
    // For "--zoom=" the name is "--zoom", which the app knows, so it is refused here. An unknown
    // name is left for CLI11 to report, and an argument of three characters or fewer, such as
    // "--=", is passed over.
    for (const std::string& arg : args) {
        const std::string name = arg.substr(0, arg.size() - 1);
        if (arg.size() > 3 && arg.rfind("--", 0) == 0 && arg.back() == '=' &&
            app.get_option_no_throw(name) != nullptr) {
            throw BadValue(name, "the value is empty");
        }
    }
}

// Has to run after the parsing, which fills results(), and before Interpret, which would take an
// empty text for an option not given.
void RefuseEmptyValues(const CLI::App& app) {
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& value : option->results()) {
            if (value.empty()) {
                throw BadValue(option->get_name(), "the value is empty");
            }
        }
    }
}

// Replaces only the usage line of the help; the rest comes from CLI::Formatter.
class UsageFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: quilvane-render [options] --output FILE.bmp\n";
    }
};

}  // namespace

// Never returns both settings and an error: settings are set only when every step succeeded.
// Exceptions other than CLI11's parse errors and BadValue pass through to the caller.
ParseOutcome ParseRenderArguments(const std::vector<std::string>& args) {
    CLI::App app{"Renders a Mandelbrot or Julia set picture to a 24-bit BMP file.",
                 "quilvane-render"};
    app.footer(
        "Without --center and --zoom the picture shows the fractal's own view (3 wide, 2.5 "
        "high).\nExit codes: 0 written, 1 the picture or its values could not be made or written, "
        "2 a bad "
        "command line.\nProgress is shown on the standard error when it is a terminal.");
    app.formatter(std::make_shared<UsageFormatter>());
    RawOptions raw;
    DefineOptions(app, raw);

    // CLI11 takes the first entry for the program name and skips it, so one is put in front. The
    // other pointers borrow from args, which outlives the parsing.
    std::vector<const char*> argv{"quilvane-render"};
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    ParseOutcome outcome;
    try {
        RefuseEmptyAssignments(app, args);
        app.parse(static_cast<int>(argv.size()), argv.data());
        RefuseEmptyValues(app);
        outcome.settings = Interpret(raw, outcome.warnings);
        return outcome;
    } catch (const CLI::CallForHelp&) {
        outcome.exitCode = 0;
        outcome.text = app.help();
        return outcome;
    } catch (const CLI::ParseError& e) {
        outcome.text = e.what();
    } catch (const BadValue& e) {
        outcome.text = e.what();
    }
    // Reached from both error handlers, which have left only the bare message in outcome.text.
    outcome.exitCode = 2;
    outcome.text = "quilvane-render: " + outcome.text + "\n" + kRenderUsage + "\n";
    return outcome;
}

// Meant for settings with a deep placing: without one, only the kind, seed, iteration limit and
// exponent are filled in.
DeepView RequestedDeepView(const RenderSettings& s) {
    DeepView v;
    v.kind = s.fractal;
    mpfr_set_d(v.seedX.get(), s.seedX, MPFR_RNDN);
    mpfr_set_d(v.seedY.get(), s.seedY, MPFR_RNDN);
    if (s.deep) {
        ReadDeepView(s.deep->centerX, s.deep->centerY, s.deep->zoom, s.height, v);
        // seedX answers for both coordinates, as Interpret sets them together. The typed digits
        // then replace the rounded seed set above.
        if (!s.deep->seedX.empty()) {
            v.seedX.Read(s.deep->seedX);
            v.seedY.Read(s.deep->seedY);
        }
    }
    v.iterations = s.iterations;
    v.exponent = s.exponent;
    return v;
}

// A deep placing takes precedence over the centre and zoom in doubles, and those over the base
// view, which is the parameter file's or else the default of the kind.
FractalView RequestedView(const RenderSettings& s) {
    FractalView v = s.baseView.value_or(DefaultView(s.fractal));
    if (s.deep) {
        // The deep view rounded, for what keeps a view in doubles.
        const DeepView deep = RequestedDeepView(s);
        // The cap keeps the zoom finite when the deep zoom lies beyond the largest double.
        v = PlacedView(deep.centerX.ToDouble(), deep.centerY.ToDouble(),
                       std::min(deep.zoom.ToDouble(), std::numeric_limits<double>::max()),
                       s.iterations, s.exponent);
    } else if (s.centerX || s.zoom) {
        // Whatever was not given is taken from the base view: its middle for the centre, its own
        // zoom.
        v = PlacedView(s.centerX.value_or((v.xMin + v.xMax) / 2),
                       s.centerY.value_or((v.yMin + v.yMax) / 2), s.zoom.value_or(v.zoom),
                       s.iterations, s.exponent);
    }
    // Set again for every path, because a base view used as it is still carries the file's values,
    // which options such as --iterations may have changed.
    v.iterations = s.iterations;
    v.exponent = s.exponent;
    v.seedX = s.seedX;
    v.seedY = s.seedY;
    return v;
}

}  // namespace cli
