/*
 * Turns the arguments of an animation command into checked AnimationSettings, or into an exit code
 * and a text to print. Separate splits them into animation options, kept as raw text, and picture
 * options, which go to ParseRenderArguments; Interpret merges both with the animation of a
 * --params file, if there is one, and checks the result. A bad value is reported by throwing
 * BadValue, which ParseAnimationArguments turns into exit code 2. Order matters in Interpret: the
 * kind decides which options apply, the picture is parsed before the inputs that draw on it, and
 * the frame range comes last.
 */
#include "cli/animation_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "core/anim/frame_rules.h"
#include "core/deep/deep_view.h"
#include "core/engine/kernel.h"
#include "video/video_scene.h"

namespace cli {

namespace {

// The shared limit in the unsigned 64-bit type of ReadFps's parts, so that its comparisons do not
// mix signed and unsigned values.
constexpr std::uint64_t kMaxFps = kMaxFramesPerSecond;
// The widest padding a frame number may be given in a file name; it does not limit the number
// itself, which FrameFile writes whole.
constexpr int kMaxPatternWidth = 20;
// The least of a count that the shared validation bounds: any whole number is read.
constexpr int kValidated = INT_MIN;
const char* const kAnimationUsage =
    "Usage: quilvane-render --animation exponent|julia|zoom|dive [options] --output FILE "
    "(--help lists the options)";

// Its text is the option, a colon and the reason, as in "--frames: '0' is below 1". Being an
// exception, it can leave the readers at any depth without their passing error results upwards.
struct BadValue : std::runtime_error {
    BadValue(const std::string& option, const std::string& what)
        : std::runtime_error(option + ": " + what) {}
};

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Splits at runs of white space, so leading, trailing and repeated blanks give no empty words, and
// an empty text gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Splits at every comma and keeps empty fields, so that callers can rely on the count: "1,,2" is
// three fields and "" is one empty field. The number readers then refuse the empty ones.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For the last field comma is npos, and npos - start is still at least the length that is
        // left, so substr takes the rest.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// True only when the whole text is one number of type T. from_chars skips no white space and takes
// no leading '+', and ptr has to reach the end, so " 12", "+12" and "12x" all fail; an unsigned T
// refuses a minus sign too. A number out of T's range is an error and does not wrap. After a
// failure value may already have changed: "12x" leaves 12 in it.
template <typename T>
bool ReadWhole(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

double ReadReal(const std::string& option, const std::string& text) {
    double value = 0;
    // from_chars accepts "inf" and "nan" as numbers, hence the separate test for a finite value.
    if (!ReadWhole(text, value) || !std::isfinite(value)) {
        throw BadValue(option, Quoted(text) + " is not a finite number");
    }
    return value;
}

// Reads a long long first, so that a number somewhat beyond int gets the message about its size
// and not the one about its form. With least at kValidated only the range of int is checked here,
// and zero or a negative count passes on to ValidateAnimation.
int ReadCount(const std::string& option, const std::string& text, int least) {
    long long value = 0;
    if (!ReadWhole(text, value)) {
        throw BadValue(option, Quoted(text) + " is not a whole number");
    }
    if (value < least) {
        throw BadValue(option, Quoted(text) + " is below " + std::to_string(least));
    }
    if (value > INT_MAX) {
        throw BadValue(option, Quoted(text) + " is too large");
    }
    return static_cast<int>(value);
}

// "24", "29.97" or "30000/1001": exact, reduced, at most kMaxFps (0 is the validation's). Read as
// unsigned 64-bit parts and compared by division, so no rate typed overflows.
FrameRate ReadFps(const std::string& text) {
    const std::string option = "--fps";
    std::uint64_t rate = 0, scale = 1;
    const std::size_t slash = text.find('/');
    const std::size_t point = text.find('.');
    bool ok;
    // The slash is looked for before the point, so both parts of a ratio must be whole numbers:
    // "29.97/1" is refused.
    if (slash != std::string::npos) {
        ok = ReadWhole(text.substr(0, slash), rate) && ReadWhole(text.substr(slash + 1), scale);
    } else if (point != std::string::npos) {
        const std::string whole = text.substr(0, point), fraction = text.substr(point + 1);
        std::uint64_t digits = 0;
        // At most six digits and a whole part within kMaxFps keep rate * scale + digits far inside
        // 64 bits. ".5" is taken with a whole part of 0, while "24." fails because an empty
        // fraction is not a number.
        ok = fraction.size() <= 6 && ReadWhole(fraction, digits) &&
             std::all_of(fraction.begin(), fraction.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
             (whole.empty() || ReadWhole(whole, rate)) && rate <= kMaxFps;
        for (std::size_t i = 0; ok && i < fraction.size(); ++i) {
            scale *= 10;
        }
        // "29.97" gives 29 * 100 + 97 = 2997 over 100. Zeros at the start of the fraction count
        // through scale: "24.05" is 2405 over 100.
        rate = rate * scale + digits;
    } else {
        ok = ReadWhole(text, rate);
    }
    if (!ok || scale == 0) {
        throw BadValue(option, Quoted(text) + " is not a frame rate (24, 29.97 or 30000/1001)");
    }
    // With a limit of 1000, 2000/2 passes (quotient 1000, remainder 0) and 2001/2 is refused
    // (quotient 1000, remainder 1).
    if (rate / scale > kMaxFps || (rate / scale == kMaxFps && rate % scale != 0)) {
        throw BadValue(option, Quoted(text) + " is above " + std::to_string(kMaxFps));
    }
    // scale is not 0 here, so neither is d, and a rate of 0 becomes 0/1. "23.976" arrives as
    // 23976/1000 and leaves as 2997/125. The 32-bit test comes after the reduction, so a long
    // ratio that reduces far enough is still accepted.
    const std::uint64_t d = std::gcd(rate, scale);
    rate /= d;
    scale /= d;
    if (rate > INT_MAX || scale > INT_MAX) {
        throw BadValue(option, Quoted(text) + " has too many digits (rate/scale in 32 bits each)");
    }
    return {static_cast<int>(rate), static_cast<int>(scale)};
}

// Blanks separate the points, so none may follow a comma: "0.1, 0.2" yields the word "0.1,", whose
// second field is empty and is refused. The number of points is not checked here; an empty text
// gives an empty path.
std::vector<PlanePoint> ReadSeedPath(const std::string& text) {
    std::vector<PlanePoint> points;
    for (const std::string& word : Words(text)) {
        const std::vector<std::string> f = Fields(word);
        if (f.size() != 2) {
            throw BadValue("--seed-path", Quoted(word) + " is not a point X,Y");
        }
        points.push_back({ReadReal("--seed-path", f[0]), ReadReal("--seed-path", f[1])});
    }
    return points;
}

// The keys' views; an exponent left out is defaultExponent.
std::vector<PathKey> ReadKeys(const std::string& text, double defaultExponent, double maxExponent) {
    const std::string option = "--keys";
    std::vector<PathKey> keys;
    for (const std::string& word : Words(text)) {
        const std::vector<std::string> f = Fields(word);
        if (f.size() != 4 && f.size() != 5) {
            throw BadValue(option, Quoted(word) + " is not a key X,Y,ZOOM,ITERATIONS[,EXPONENT]");
        }
        const double x = ReadReal(option, f[0]), y = ReadReal(option, f[1]);
        const double zoom = ReadReal(option, f[2]);
        if (!(zoom > 0)) {
            throw BadValue(option, "the zoom of " + Quoted(word) + " is not above 0");
        }
        const int iterations = ReadCount(option, f[3], 0);
        const double exponent = f.size() == 5 ? ReadReal(option, f[4]) : defaultExponent;
        // The bound is the caller's maxExponent, but the message spells out 1000, the value
        // Interpret passes; the two have to change together.
        if (std::fabs(exponent) > maxExponent) {
            throw BadValue(option,
                           "the exponent of " + Quoted(word) + " lies outside -1000 to 1000");
        }
        const FractalView key = PlacedView(x, y, zoom, iterations, exponent);
        // The check --center and --zoom get: a key past double precision renders blank.
        if (!FitsDoubles(key)) {
            throw BadValue(option, Quoted(word) + " places" + kViewTooLarge);
        }
        keys.push_back(key);
    }
    return keys;
}

// The position of a name in kZoomSpeedNames is cast to the enum, so the table must keep the order
// of ZoomSpeed's values. The names in the message are written out by hand and must follow the
// table.
ZoomSpeed ReadZoomSpeed(const std::string& text) {
    for (std::size_t i = 0; i < std::size(kZoomSpeedNames); ++i) {
        if (text == kZoomSpeedNames[i]) {
            return static_cast<ZoomSpeed>(i);
        }
    }
    throw BadValue("--zoom-speed", Quoted(text) + " is not one of curve, constant");
}

// Ignores the case of text only, so end must be given in lower case. text is taken by value
// because it is lowered in place.
bool EndsWith(std::string text, const std::string& end) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Tells the two forms of output apart. A path with a video ending is returned at once, and any
// percent sign in it is left as it is. Any other path must be a pattern, which is cut around its
// number field: "frames/f%05d.bmp" gives before "frames/f", width 5, zero padding and after
// ".bmp".
FrameOutput ReadOutput(const std::string& path) {
    FrameOutput out;
    out.path = path;
    if (EndsWith(path, ".avi") || EndsWith(path, ".mp4") || EndsWith(path, ".mkv")) {
        return out;
    }
    const std::string what =
        "must end in .avi, .mp4 or .mkv, or be a pattern with one %d field ending in .bmp "
        "(frames/f%05d.bmp), not " +
        Quoted(path);
    std::size_t field = std::string::npos;
    // Collects the plain characters, with "%%" reduced to a single '%'. It becomes before when the
    // field is met, is emptied, and what follows the field becomes after.
    std::string literal;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            literal += path[i];
            continue;
        }
        if (i + 1 < path.size() && path[i + 1] == '%') {
            literal += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // A leading 0 asks for zero padding and is read as part of the width too: the digits "05"
        // give 5.
        const bool zero = j < path.size() && path[j] == '0';
        while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) {
            ++j;
        }
        // Refuses a second field, and a '%' whose digits are not followed by 'd', whether the path
        // ends there or another character stands in its place.
        if (field != std::string::npos || j >= path.size() || path[j] != 'd') {
            throw BadValue("--output", what);
        }
        const std::string digits = path.substr(i + 1, j - i - 1);
        int width = 0;
        // A plain "%d" keeps width 0, which means no padding. Digits too large for an int fail in
        // ReadWhole and get the same message as a width above the limit.
        if (!digits.empty() && (!ReadWhole(digits, width) || width > kMaxPatternWidth)) {
            throw BadValue("--output", "the field of " + Quoted(path) + " is wider than " +
                                           std::to_string(kMaxPatternWidth));
        }
        field = i;
        out.before = literal;
        literal.clear();
        out.width = width;
        out.zeroPadded = zero;
        // j stands on the 'd'; the loop's own step moves past it.
        i = j;
    }
    // The ending is tested on the path as typed. The field ends in 'd', a letter that ".bmp"
    // lacks, so the ending lies wholly behind the field and after holds at least those four
    // characters; SceneFileOfPattern cuts them off without looking.
    if (field == std::string::npos || !EndsWith(path, ".bmp")) {
        throw BadValue("--output", what);
    }
    out.after = literal;
    out.bmpPattern = true;
    return out;
}

// The options of the animations, as given; "" when left out.
struct RawAnimation {
    std::map<std::string, std::string> values;
    bool printFrameCount = false;
    bool given(const std::string& option) const { return values.count(option) != 0; }
    // Throws std::out_of_range for an option that is not in the map; Required is the lookup that
    // reports a missing option to the user.
    const std::string& operator[](const std::string& option) const { return values.at(option); }
};

const char* const kFrameCountFlag = "--frame-count";

// The options with a value that Separate keeps away from the picture's parser. One that is not
// listed goes to ParseRenderArguments as a picture option, so a new animation option has to be
// added here as well as where it is read. --frame-count takes no value and is matched apart.
const std::vector<std::string>& AnimationOptions() {
    static const std::vector<std::string> options{
        "--animation",  "--frames",          "--exponents", "--seed-path", "--frames-per-segment",
        "--keys",       "--frames-per-step", "--fps",       "--output",    "--frame-range",
        "--zoom-speed", "--zoom-from",       "--zoom-to"};
    return options;
}

// Takes the animation options out of args; the rest are the picture's.
RawAnimation Separate(const std::vector<std::string>& args, std::vector<std::string>& rest) {
    RawAnimation raw;
    const auto& options = AnimationOptions();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == kFrameCountFlag) {
            raw.printFrameCount = true;
            continue;
        }
        // Without a '=' eq is npos and name is the whole argument. An argument that is not an
        // animation option goes to rest by itself; the separate value of a picture option then
        // follows it in a later turn, so their order is kept.
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (std::find(options.begin(), options.end(), name) == options.end()) {
            rest.push_back(a);
            continue;
        }
        if (raw.given(name)) {
            throw BadValue(name, "is given twice");
        }
        if (eq != std::string::npos) {
            raw.values[name] = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, even when it starts
            // with "--"; moving i past it keeps it from being read as an option.
            raw.values[name] = args[++i];
        } else {
            throw BadValue(name, "needs a value");
        }
    }
    return raw;
}

// The '=' belongs to the prefix compared, so that --zoom does not match --zoom-from, nor
// --exponent match --exponents.
bool Names(const std::vector<std::string>& args, const std::string& option) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
        return a == option || a.rfind(option + "=", 0) == 0;
    });
}

// Refuses options of another kind of animation, which would otherwise be dropped without a word.
// It does nothing when kind is among owners; if not, the first of options that was given is named
// with its owners: --frames in a zoom animation "applies to --animation exponent or dive only".
void OnlyFor(const RawAnimation& raw, const std::string& kind,
             std::initializer_list<const char*> owners,
             std::initializer_list<const char*> options) {
    if (std::find(owners.begin(), owners.end(), kind) != owners.end()) {
        return;
    }
    std::string names;
    for (const char* owner : owners) {
        names += std::string(names.empty() ? "" : " or ") + owner;
    }
    for (const char* option : options) {
        if (raw.given(option)) {
            throw BadValue(option, "applies to --animation " + names + " only");
        }
    }
}

// The reference returned points into raw.values and lives as long as raw does. An option given
// with an empty value counts as given, so whoever reads the value has to refuse it.
const std::string& Required(const RawAnimation& raw, const std::string& option,
                            const std::string& what) {
    if (!raw.given(option)) {
        throw BadValue(option, what + " is missing");
    }
    return raw[option];
}

// A path of n points has n - 1 spans: 3 points at 60 frames each make 2 * 60 = 120 frames. The
// product is formed in 64 bits and refused above INT_MAX, since frame numbers and counts are held
// in an int.
int ProductFrames(const std::string& option, std::size_t points, std::int64_t each,
                  const char* what) {
    const long long frames = (static_cast<long long>(points) - 1) * each;
    if (frames > INT_MAX) {
        throw BadValue(option, std::to_string(points) + " " + what + " of " + std::to_string(each) +
                                   " frames each make more than " + std::to_string(INT_MAX) +
                                   " frames");
    }
    return static_cast<int>(frames);
}

// How the command line words a problem of the shared validation: the option, then the typed
// value quoted (when quoted) and the words.
struct InputWords {
    AnimationInput input;
    const char* option;
    bool quoted;
    const char* words;
};

// Rows are found by their input, so their order does not matter. The words of quoted rows start
// with a space or a colon because the typed value is put right before them, as in "'0' is below
// 1".
constexpr InputWords kInputWords[] = {
    {AnimationInput::Frames, "--frames", true, " is below 1"},
    {AnimationInput::FramesPerSecond, "--fps", true, " is not above 0"},
    {AnimationInput::InitialExponent, "--exponents", true,
     ": the exponents must lie from 1 to 1000"},
    {AnimationInput::FinalExponent, "--exponents", true, ": the exponents must lie from 1 to 1000"},
    {AnimationInput::FramesPerStep, "--frames-per-step", true, " is below 1"},
    {AnimationInput::Steps, "--keys", false, "needs at least two keys"},
    {AnimationInput::FramesPerSegment, "--frames-per-segment", true, " is below 1"},
    {AnimationInput::Iterations, "--iterations", false,
     "a Julia animation needs 1 or more iterations"},
    {AnimationInput::PathPoints, "--seed-path", false, "needs at least two points"},
};

// Ends in a throw on every path, so the caller does not go on after it.
void RefuseProblem(const AnimationProblem& problem, const RawAnimation& raw) {
    for (const InputWords& w : kInputWords) {
        if (w.input == problem.input) {
            throw BadValue(w.option, w.quoted ? Quoted(raw[w.option]) + w.words : w.words);
        }
    }
    throw BadValue("--animation", problem.message);  // every input has its words
}

// "FIRST-LAST" or "FIRST" of an animation of count frames.
FrameRange ReadFrameRange(const std::string& text, int count) {
    const std::string option = "--frame-range";
    const std::size_t dash = text.find('-');
    long long first = 0, last = 0;
    // Without a dash the whole text is read as first and again as last, so "7" means frame 7
    // alone. A leading dash leaves the first part empty, which ReadWhole refuses, and "5-" fails
    // in the same way on its second part.
    if (!ReadWhole(text.substr(0, dash), first) ||
        !(dash == std::string::npos ? ReadWhole(text, last)
                                    : ReadWhole(text.substr(dash + 1), last))) {
        throw BadValue(option, Quoted(text) + " is not a range FIRST-LAST or one frame FIRST");
    }
    if (first > last) {
        throw BadValue(option, Quoted(text) + " ends before it starts");
    }
    if (first < 0 || last >= count) {
        throw BadValue(option, Quoted(text) + " lies outside the animation's frames 0-" +
                                   std::to_string(count - 1));
    }
    // Both ends are included: "10-19" gives first 10 and a count of 19 - 10 + 1 = 10. The casts
    // lose nothing, as both ends lie between 0 and count - 1 by now.
    return {static_cast<int>(first), static_cast<int>(last - first + 1)};
}

// The dive's two keys: the centre at --zoom-from and at --zoom-to, each read at the precision
// its zoom needs, with the picture's limit and exponent.
std::vector<PathKey> DiveKeys(const std::string& center, const RawAnimation& raw,
                              const RenderSettings& picture) {
    // The coordinates stay text until ReadDeepPlace reads them, so no digits are lost by way of a
    // double.
    const std::vector<std::string> xy = Fields(center);
    std::vector<PathKey> keys;
    for (const char* option : {"--zoom-from", "--zoom-to"}) {
        const std::string& zoom = Required(raw, option, "the zoom");
        // A fresh place for each key, as it is moved into the key below.
        DeepPlace place;
        // The picture's options have read the centre and zoom.
        if (xy.size() != 2 || !ReadDeepPlace(xy[0], xy[1], zoom, picture.height, place)) {
            throw BadValue("--center", Quoted(center) + " is not a point X,Y");
        }
        keys.push_back(PathKey::AtPlace(std::move(place), picture.iterations, picture.exponent));
    }
    return keys;
}

// Why the deep path cannot draw the dive's deepest frame, named by the option at fault.
void RefuseUndrawableDive(const std::vector<PathKey>& keys, FractalKind kind) {
    // A dive may also run outwards, with --zoom-from above --zoom-to, and then its first key is
    // the deeper one. Both keys are read without a check, so there must be two of them and each
    // must hold a deep place.
    const bool out = mpfr_cmp(keys[0].deep->zoom.get(), keys[1].deep->zoom.get()) > 0;
    const PathKey& deepest = keys[out ? 0 : 1];
    DeepView view;
    view.kind = kind;
    view.zoom = deepest.deep->zoom;
    // Tried first without the dive's own exponent: a problem found at this point comes from the
    // zoom, so the option of the deeper end is named. If there is none, it is the exponent set
    // next that brings the problem, and --exponent is named.
    const bool zoomAtFault = !DeepProblem(view).empty();  // at exponent 2
    view.exponent = deepest.view.exponent;
    throw BadValue(zoomAtFault ? (out ? "--zoom-from" : "--zoom-to") : "--exponent",
                   "past double precision " + DeepProblem(view));
}

// The exponents "FROM,TO".
void ReadExponents(const RawAnimation& raw, AnimationDescription& a) {
    const std::vector<std::string> f =
        Fields(Required(raw, "--exponents", "the first and last exponent"));
    if (f.size() != 2) {
        throw BadValue("--exponents", Quoted(raw["--exponents"]) + " is not FROM,TO");
    }
    // Only finiteness is checked here. The bounds of 1 and 1000 are tested in Interpret, after the
    // values of a file and of the options have come together.
    a.initialExponent = ReadReal("--exponents", f[0]);
    a.finalExponent = ReadReal("--exponents", f[1]);
}

// The value of an option in args ("--x V" or "--x=V"), or "".
std::string ValueOf(const std::vector<std::string>& args, const std::string& option) {
    // The first mention that has a value wins. An absent option, one that stands last without a
    // value and one given as "--x=" all yield "", so a caller cannot tell them apart.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option && i + 1 < args.size()) {
            return args[i + 1];
        }
        if (args[i].rfind(option + "=", 0) == 0) {
            return args[i].substr(option.size() + 1);
        }
    }
    return "";
}

// The animation of the scene a --params file holds, if it holds one (the picture options report
// a file that cannot be read).
std::optional<SceneAnimation> ParamsAnimation(const std::vector<std::string>& args) {
    const std::string file = ValueOf(args, "--params");
    if (file.empty()) {
        return std::nullopt;
    }
    SceneRead read = ReadSceneOfFile(file);
    return read.scene ? read.scene->animation : std::nullopt;
}

// An exponent animation of a deep view draws every frame by the deep path: each frame's exponent
// must be one it takes. Between two whole exponents the frames' steps are whole when the
// number of frames less one divides their distance.
void RefuseUndrawableDeepFrames(const AnimationDescription& a, const RawAnimation& raw) {
    // When both ends are equal the frames share one exponent, so looking at frame 0 is enough.
    const int frames = a.initialExponent == a.finalExponent ? 1 : static_cast<int>(a.frames);
    for (int k = 0; k < frames; ++k) {
        DeepView frame;
        frame.exponent =
            ExponentOfFrame(a.initialExponent, a.finalExponent, static_cast<int>(a.frames), k);
        const std::string problem = DeepProblem(frame);
        if (problem.empty()) {
            continue;
        }
        std::string hint;
        const double distance = std::fabs(a.finalExponent - a.initialExponent);
        if (PowerRuleFor(a.initialExponent) != PowerRule::Polar &&
            PowerRuleFor(a.finalExponent) != PowerRule::Polar) {
            // Looks for the largest number of steps, no more than asked for, that divides the
            // distance; more steps than the distance would make each smaller than 1. For
            // --exponents 2,8 with --frames 5 the distance is 6 and steps starts at 4: 6 mod 4 is
            // 2, 6 mod 3 is 0, so the hint is --frames 4, which gives 2, 4, 6 and 8.
            int steps = static_cast<int>(std::min<double>(distance, a.frames - 1));
            while (std::fmod(distance, steps) != 0) {
                --steps;
            }
            hint = "; --frames " + std::to_string(steps + 1) + " gives whole ones";
        }
        char exponent[32];
        // to_chars without a format writes the shortest text that reads back as the same double,
        // so 3.5 does not appear as the 3.500000 of std::to_string. It adds no terminating zero,
        // hence the string is built from the two pointers.
        const std::string shortest(
            exponent, std::to_chars(exponent, exponent + sizeof exponent, frame.exponent).ptr);
        throw BadValue("--exponents", Quoted(raw["--exponents"]) + ": frame " + std::to_string(k) +
                                          " has the exponent " + shortest + ", and at this depth " +
                                          problem + hint);
    }
}

// The settings returned are complete only if picture.settings is set as well: when the picture's
// options are refused, this comes back early and the caller takes the exit code and the text from
// picture. Its own refusals are thrown as BadValue. pictureArgs is a copy because options are
// added to it on the way.
AnimationSettings Interpret(const RawAnimation& raw, std::vector<std::string> pictureArgs,
                            ParseOutcome& picture) {
    AnimationSettings s;
    AnimationDescription& a = s.animation;
    // A parameter file's animation: its inputs stand where the options leave them out.
    const std::optional<SceneAnimation> scene = ParamsAnimation(pictureArgs);
    const char* sceneKind = nullptr;
    if (scene) {
        for (const auto& [name, value] :
             {std::pair{"exponent", AnimationKind::Exponent},
              std::pair{"julia", AnimationKind::Julia}, std::pair{"zoom", AnimationKind::Zoom}}) {
            sceneKind = value == scene->description.kind ? name : sceneKind;
        }
    }
    // An --animation option outranks the kind in the file; with neither, Required reports the
    // missing option.
    const std::string kind = raw.given("--animation") || !scene
                                 ? Required(raw, "--animation", "the kind of animation")
                                 : std::string(sceneKind);
    // A file lends its inputs only to an animation of its own kind. "dive" is not among the kinds
    // a file can yield here, so a dive takes no inputs from a file's animation, not even from a
    // zoom.
    const bool fromScene = scene && kind == sceneKind;
    if (fromScene) {
        // Copies the whole description, including the frame rate, which --fps may replace further
        // down.
        a = scene->description;
        s.keys = scene->keys;
        for (const auto& [x, y] : scene->seedPoints) {
            s.seedPath.push_back({x, y});
        }
    }
    // A dive is a flight of two keys about one centre at constant zoom speed.
    const bool dive = kind == "dive";
    if (kind == "exponent") {
        a.kind = AnimationKind::Exponent;
    } else if (kind == "julia") {
        a.kind = AnimationKind::Julia;
    } else if (kind == "zoom" || dive) {
        a.kind = AnimationKind::Zoom;
    } else {
        throw BadValue("--animation", Quoted(kind) + " is not one of exponent, julia, zoom, dive");
    }
    // Comes after the kind has been recognised, so that a misspelt kind is reported as such and
    // not as an option that does not apply.
    OnlyFor(raw, kind, {"exponent", "dive"}, {"--frames"});
    OnlyFor(raw, kind, {"exponent"}, {"--exponents"});
    OnlyFor(raw, kind, {"julia"}, {"--seed-path", "--frames-per-segment"});
    OnlyFor(raw, kind, {"zoom"}, {"--keys", "--frames-per-step", "--zoom-speed"});
    OnlyFor(raw, kind, {"dive"}, {"--zoom-from", "--zoom-to"});
    std::string diveCenter;
    if (dive) {
        // The dive adds a --zoom of its own below, so a typed one would compete with it.
        if (Names(pictureArgs, "--zoom")) {
            throw BadValue("--zoom", "the dive zooms from --zoom-from to --zoom-to");
        }
        diveCenter = ValueOf(pictureArgs, "--center");
        if (diveCenter.empty()) {
            throw BadValue("--center", "the point the dive zooms into is missing");
        }
        for (const char* option : {"--zoom-from", "--zoom-to"}) {
            MpReal zoom(64);
            const std::string& text = Required(raw, option, "the zoom");
            // The length is tested first, so an overlong text is refused before it is parsed, and
            // zero is refused along with the negative zooms. The number read here serves this
            // check alone; DiveKeys reads the same text again at the precision its depth needs.
            if (text.size() > static_cast<std::size_t>(kDeepestZoomDigits) || !zoom.Read(text) ||
                !zoom.IsFinite() || mpfr_sgn(zoom.get()) <= 0) {
                throw BadValue(option, Quoted(text) + " is not a zoom above 0");
            }
        }
        // The source picture is the first frame.
        pictureArgs.insert(pictureArgs.end(),
                           {"--zoom", Required(raw, "--zoom-from", "the first frame's zoom")});
    }
    if (a.kind == AnimationKind::Exponent && Names(pictureArgs, "--exponent")) {
        throw BadValue("--exponent", "the exponent animation takes its exponents from --exponents");
    }
    if (a.kind == AnimationKind::Julia) {
        if (Names(pictureArgs, "--seed")) {
            throw BadValue("--seed", "the Julia animation takes its seeds from --seed-path");
        }
        // Lets --fractal be left out of a Julia animation. One that was typed is kept, and the
        // parsed picture is checked for its kind afterwards.
        if (!Names(pictureArgs, "--fractal")) {
            pictureArgs.insert(pictureArgs.end(), {"--fractal", "julia"});
        }
    }
    if (!raw.given("--output")) {
        // A mistyped option (--outpu) is the fault to name, not the output it leaves out.
        std::vector<std::string> probe = pictureArgs;
        // The name only satisfies the picture's parser. If that accepts the other options, control
        // falls through to Required, which reports the missing --output.
        probe.insert(probe.end(), {"--output", "probe.bmp"});
        picture = ParseRenderArguments(probe);
        if (!picture.settings) {
            return s;
        }
    }
    s.output = ReadOutput(Required(raw, "--output", "the video or frame pattern to write"));
    if (raw.given("--fps")) {
        a.fps = ReadFps(raw["--fps"]);
    }

    // Separate has taken --output out of these arguments, so it is put back for the picture's
    // parser.
    pictureArgs.insert(pictureArgs.end(), {"--output", s.output.path});
    picture = ParseRenderArguments(pictureArgs);
    if (!picture.settings) {
        return s;
    }
    s.picture = *picture.settings;
    if (!s.picture.values.empty()) {
        throw BadValue("--values", "writes the iteration values of a picture, not of animations");
    }
    if (a.kind == AnimationKind::Julia && s.picture.fractal != FractalKind::Julia) {
        throw BadValue("--fractal", "the Julia animation draws Julia sets");
    }
    if (EndsWith(s.output.path, ".mp4") &&
        (s.picture.width % 2 != 0 || s.picture.height % 2 != 0)) {
        throw BadValue("--size", "an .mp4 video needs an even width and height (4:2:0), not " +
                                     std::to_string(s.picture.width) + "x" +
                                     std::to_string(s.picture.height));
    }

    // Fills in the inputs of the chosen kind. Without a file's animation each of these options is
    // required, save those with a default; with one, an option given replaces just the value it
    // names. The counts are read with kValidated, which leaves their lower bounds to later checks.
    switch (a.kind) {
        case AnimationKind::Exponent:
            if (!fromScene || raw.given("--frames")) {
                a.frames = ReadCount("--frames", Required(raw, "--frames", "the number of frames"),
                                     kValidated);
            }
            if (!fromScene || raw.given("--exponents")) {
                ReadExponents(raw, a);
            }
            break;
        case AnimationKind::Julia:
            // The parsed picture holds an iteration limit whether or not one was typed, so the
            // arguments themselves are searched to learn if the file's limit is to be replaced.
            if (!fromScene || Names(pictureArgs, "--iterations")) {
                a.iterations = s.picture.iterations;
            }
            if (!fromScene || raw.given("--seed-path")) {
                s.seedPath = ReadSeedPath(Required(raw, "--seed-path", "the seed path"));
            }
            // Counted from the path now in use, because --seed-path may have replaced the file's
            // points.
            a.points = static_cast<std::int64_t>(s.seedPath.size());
            if (!fromScene || raw.given("--frames-per-segment")) {
                a.framesPerSegment = ReadCount(
                    "--frames-per-segment",
                    Required(raw, "--frames-per-segment", "the frames per segment"), kValidated);
            }
            break;
        case AnimationKind::Zoom:
            if (dive) {
                s.keys = DiveKeys(diveCenter, raw, s.picture);
                a.zoomSpeed = ZoomSpeed::Constant;
                // Two keys have one span between them, and the dive's N frames all go into it: (2
                // - 1) * N = N.
                a.steps = 2;
                a.framesPerStep = ReadCount(
                    "--frames", Required(raw, "--frames", "the number of frames"), kValidated);
                // Checked here and not left to the shared validation, whose problem with
                // framesPerStep is worded for --frames-per-step, an option that a dive refuses.
                if (a.framesPerStep < 2) {
                    throw BadValue("--frames", Quoted(raw["--frames"]) + " is below 2");
                }
                break;
            }
            if (raw.given("--zoom-speed")) {
                a.zoomSpeed = ReadZoomSpeed(raw["--zoom-speed"]);
            }
            if (!fromScene || raw.given("--keys")) {
                s.keys = ReadKeys(Required(raw, "--keys", "the keys"), s.picture.exponent, 1000);
            }
            a.steps = static_cast<std::int64_t>(s.keys.size());
            if (!fromScene || raw.given("--frames-per-step")) {
                a.framesPerStep = ReadCount(
                    "--frames-per-step", Required(raw, "--frames-per-step", "the frames per step"),
                    kValidated);
            }
            break;
    }
    // The explorer's rules, then what only the command line bounds.
    if (const std::optional<AnimationProblem> problem = ValidateAnimation(a)) {
        // Throws, so the checks below see only descriptions that the shared rules accept.
        RefuseProblem(*problem, raw);
    }
    switch (a.kind) {
        case AnimationKind::Exponent:
            for (double e : {a.initialExponent, a.finalExponent}) {
                if (e > 1000) {
                    throw BadValue("--exponents", Quoted(raw["--exponents"]) +
                                                      ": the exponents must lie from 1 to 1000");
                }
            }
            if (s.picture.deep) {
                RefuseUndrawableDeepFrames(a, raw);
            }
            break;
        case AnimationKind::Julia:
            // Called for its refusal alone; the product is not kept. The zoom case below does the
            // same with its keys.
            ProductFrames("--frames-per-segment", s.seedPath.size(), a.framesPerSegment, "points");
            break;
        case AnimationKind::Zoom: {
            ProductFrames("--frames-per-step", s.keys.size(), a.framesPerStep, "keys");
            ZoomPath path;
            for (const PathKey& key : s.keys) {
                path.AddKey(key);
            }
            if (const std::string problem =
                    FlightProblem(path, static_cast<int>(a.steps), s.picture.fractal,
                                  s.picture.width, s.picture.height);
                !problem.empty()) {
                // Nobody typed --keys for a dive, so the fault is traced back to the dive's own
                // options. The call throws, and the line after it is reached by a keyed zoom only.
                if (dive) {
                    RefuseUndrawableDive(s.keys, s.picture.fractal);
                }
                throw BadValue("--keys", problem);
            }
            break;
        }
    }
    // What the container cannot hold is refused before any frame renders.
    if (VideoCodec codec; !s.output.bmpPattern && VideoCodecForPath(s.output.path, false, codec)) {
        if (const std::string problem = VideoRateProblem(codec, a.fps); !problem.empty()) {
            throw BadValue("--fps", Quoted(raw["--fps"]) + ": " + problem);
        }
    }
    s.printFrameCount = raw.printFrameCount;
    // Set last, since a range is checked against the frame count, which rests on the inputs
    // settled above. Without the option the range is the whole animation.
    s.range = raw.given("--frame-range") ? ReadFrameRange(raw["--frame-range"], s.FrameCount())
                                         : FrameRange{0, s.FrameCount()};
    return s;
}

}  // namespace

std::string FrameOutput::FrameFile(std::int64_t k) const {
    std::string number = std::to_string(k);
    // Pads as printf does for such a field: frame 42 becomes "   42" under %5d and "00042" under
    // %05d. A number longer than the width is not cut, so under %03d frame 1000 is "1000".
    if (static_cast<int>(number.size()) < width) {
        number.insert(0, static_cast<std::size_t>(width) - number.size(), zeroPadded ? '0' : ' ');
    }
    return before + number + after;
}

bool AsksForAnimation(const std::vector<std::string>& args) {
    // A --params file that holds an animation asks for one even when --animation is not typed. The
    // call may therefore read that file, and Interpret reads it again.
    return Names(args, "--animation") || ParamsAnimation(args).has_value();
}

AnimationParseOutcome ParseAnimationArguments(const std::vector<std::string>& args) {
    AnimationParseOutcome outcome;
    // Help goes before all other arguments, none of which is checked. settings stays empty, which
    // is the caller's sign to print the text and stop.
    if (Names(args, "--help") || Names(args, "-h")) {
        outcome.text = ProgramHelp();
        return outcome;
    }
    try {
        std::vector<std::string> pictureArgs;
        RawAnimation raw = Separate(args, pictureArgs);
        // An --output that was given is kept, so its form and the limits of its container are
        // still checked when only a count is wanted.
        if (raw.printFrameCount && !raw.given("--output")) {
            // Counting writes nothing: any pattern stands in for the output.
            raw.values["--output"] = "frame%d.bmp";
        }
        ParseOutcome picture;
        AnimationSettings s = Interpret(raw, pictureArgs, picture);
        // Here s is only partly filled in, so it is dropped and the picture parser's own verdict
        // is passed on.
        if (!picture.settings) {
            outcome.exitCode = picture.exitCode;
            outcome.text = picture.text;
            return outcome;
        }
        outcome.settings = std::move(s);
        outcome.warnings = std::move(picture.warnings);
        return outcome;
    } catch (const BadValue& e) {
        // Only BadValue becomes a message; any other exception, such as std::bad_alloc, goes on to
        // the caller.
        outcome.exitCode = 2;
        outcome.text = std::string("quilvane-render: ") + e.what() + "\n" + kAnimationUsage + "\n";
        return outcome;
    }
}

std::string AnimationHelp() {
    // Written by hand, so the kinds, bounds and defaults named in it have to follow the readers
    // and Interpret when those change. The text is printed as it stands and is not a format
    // string, so its percent signs are not doubled.
    return R"(Animations:
  quilvane-render --animation exponent --frames N --exponents FROM,TO [picture options]
                  [--fps F] --output FILE
  quilvane-render --animation julia --seed-path "X,Y X,Y ..." --frames-per-segment S
                  [picture options] [--fps F] --output FILE
  quilvane-render --animation zoom --keys "X,Y,ZOOM,ITERATIONS[,EXPONENT] ..."
                  --frames-per-step S [--zoom-speed curve|constant] [picture options]
                  [--fps F] --output FILE
  quilvane-render --animation dive --center X,Y --zoom-from A --zoom-to B --frames N
                  [picture options] [--fps F] --output FILE

  The picture options above make the source of the frames; each frame is that picture with
  what its animation changes (deep views too; --values is refused).
  --animation KIND        exponent, julia, zoom or dive
  --frames N              exponent: the number of frames, 1 or more; dive: 2 or more
  --exponents FROM,TO     exponent: the exponent of the first and of the last frame (1 to
                          1000), in equal steps between; --exponent is refused. On a deep
                          view (past double precision) every frame's exponent must be a
                          whole number 2 or more
  --seed-path "X,Y ..."   julia: two or more control points of the seed's curve on the
                          Mandelbrot plane; the seed travels from the first towards the last
  --frames-per-segment S  julia: frames between two points, 1 or more; (points - 1) x S
                          frames. --fractal is julia, --seed is refused; with no other
                          option the frames are the explorer's (Julia defaults, 128
                          iterations; --iterations 1 keeps 128, as the explorer does)
  --keys "X,Y,Z,N[,P] ..." zoom: two or more views to fly along, each placed like --center
                          X,Y and --zoom Z (3/Z wide, 2.5/Z high) with its iteration limit N
                          and exponent P (default --exponent, else 2); the bounds and limits
                          follow a smooth curve steered by the keys, the exponent goes
                          straight from key to key. --fractal julia --seed X,Y flies over a
                          Julia set
  --frames-per-step S     zoom: frames between two keys, 1 or more; (keys - 1) x S frames
  --zoom-speed RULE       zoom: curve (the default) or constant: the zoom grows by one
                          factor every frame and the centre moves at one speed in screen
                          widths, from key to key
  --center X,Y            dive: the point zoomed into, decimals of any length
  --zoom-from A, --zoom-to B
                          dive: the first and the last frame's zoom; frame k of N has zoom
                          A x (B/A)^(k/(N-1)) (N 2 or more, from --frames), deep frames drawn
                          in arbitrary precision from one reference orbit
  --fps F                 frames per second, above 0 and at most 1000, exact: 24, 29.97 or
                          30000/1001 (default 24)
  --output FILE           FILE.avi (Motion JPEG), FILE.mp4 (H.264, even width and height)
                          or FILE.mkv (lossless FFV1); or a pattern with one %d field ending
                          in .bmp, e.g. frames/f%05d.bmp, for one BMP file per frame,
                          numbered from 0
  --frame-range A-B       only frames A to B (from 0, inclusive; one number: one frame), each
                          the same as in the whole run, as a piece of it: a video whose
                          timestamps go on from frame A (see --join), or the pattern's files
                          A to B
  --frame-count           print the animation's number of frames and exit (--output may be
                          left out)
  quilvane-render --join PIECE... --output WHOLE
                          joins the .mkv or .mp4 pieces of one animation, in order, without
                          re-encoding; pieces that leave a gap, overlap or differ are refused
  The frames are rendered a few at a time on every worker and written in order while the
  next ones render, so any --size and any number of frames fit in memory.
)";
}

std::string ProgramHelp() {
    // Obtains the picture's help by parsing --help, so that text is kept in one place. It goes
    // first because the animations' help refers to the picture options above it.
    ParseOutcome picture = ParseRenderArguments({"--help"});
    return picture.text + "\n" + AnimationHelp();
}

}  // namespace cli
