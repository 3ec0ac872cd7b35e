/*
 * Turns a Scene into parameter text in TOML and back, and reads or writes that text as a file or
 * out of a PNG picture. SceneText builds the text by hand; ReadSceneText parses it with toml++ and
 * lets a Reader fill a Scene that begins as the starting picture. Reader throws at the first value
 * it refuses, and ReadSceneText turns the exception into a one-line problem, while unknown keys
 * only become warnings. Writer and Reader must spell keys alike, or a written file does not read
 * back.
 */
#include "core/params/scene_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>

#include "core/deep/deep_place.h"
#include "core/deep/deep_view.h"
#include "core/engine/fractal.h"
#include "core/output/file_replacement.h"
#include "core/output/picture_file.h"
#include "core/output/png_file.h"

namespace {

constexpr int kFormat = 1;
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr int kMinColors = 3, kMaxColors = 256;
constexpr double kMaxExponent = 1000;
// Choice returns a name's position and the callers store it: blurMode 0 to 2, smoothColoring 0 or
// 1, a FractalKind by cast. Reordering a list changes what existing files mean.
constexpr const char* kBlurNames[] = {"none", "light", "strong"};
constexpr const char* kMethodNames[] = {"classic", "smooth"};
constexpr const char* kKindNames[] = {"mandelbrot", "julia"};
constexpr const char* kAnimationNames[] = {"exponent", "zoom", "julia"};
// Runs in step with kAnimationNames, which gives the name at the same position; the two lists must
// grow together.
constexpr AnimationKind kAnimationKinds[] = {AnimationKind::Exponent, AnimationKind::Zoom,
                                             AnimationKind::Julia};
constexpr const char* kBoundNames[] = {"x_min", "x_max", "y_min", "y_max"};

// ---- Writing ----

std::string Real(double value) {
    // to_chars writes the fewest digits that read back as the same double, so a finite value
    // survives the file unchanged; the longest takes 24 characters. 0.1 stays 0.1, and 3 becomes
    // 3.0 below.
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    std::string s(text, end);
    // TOML tells floats from integers by a point or an exponent.
    if (s.find_first_of(".e") == std::string::npos) {
        s += ".0";
    }
    return s;
}

// Escapes nothing, so the text must hold no quote, backslash or control character.
std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Takes three bytes, red first, and writes each as two digits, high half first: 255, 128, 0 gives
// #ff8000, the form Colors reads.
std::string Hex(const std::uint8_t* rgb) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s = "#";
    for (int i = 0; i < 3; ++i) {
        s += kDigits[rgb[i] >> 4];
        s += kDigits[rgb[i] & 15];
    }
    return s;
}

// ---- Reading ----

// A refusal: the line and the key it names.
struct Refusal : std::runtime_error {
    Refusal(std::size_t line, const std::string& key, const std::string& what)
        : std::runtime_error(std::to_string(line) + ": " + key + ": " + what), line(line) {}
    std::size_t line;
};

// Walks a parsed file once and fills a Scene, noting in known_ the sections and keys it asks for
// so that the rest can be reported. It keeps references to the table and the name, which must
// outlive it. Read is meant for a single call, as the members keep what it gathered.
class Reader {
  public:
    Reader(const toml::table& root, const std::string& name) : root_(root), name_(name) {}

    // The order matters: ReadFractal comes first because a deep placing takes over its iterations,
    // exponent and seed, and ReadPicture comes before the view and the animation because decimal
    // centres are read at a precision that depends on the height. WarnUnknown has to wait until
    // the other readers have marked their keys.
    Scene Read() {
        const toml::node* format = root_.get("quilvane");
        if (format == nullptr) {
            throw std::runtime_error(
                "is not a Quilvane parameter file (it has no 'quilvane = 1' line)");
        }
        // Find marks only keys inside a section, so this top-level one is marked by hand;
        // otherwise it would be reported as unknown.
        known_["quilvane"] = true;
        const auto version = format->value<std::int64_t>();
        if (!version || *version < 1) {
            Refuse(*format, "quilvane", "is not a format number");
        }
        if (*version > kFormat) {
            throw std::runtime_error("was written by a later Quilvane (format " +
                                     std::to_string(*version) + "; this one reads format 1)");
        }
        FractalKind kind = FractalKind::Mandelbrot;
        if (const toml::node* named = Find("fractal", "kind")) {
            kind = static_cast<FractalKind>(Choice(*named, "fractal.kind", kKindNames));
        }
        const bool julia = kind == FractalKind::Julia;
        Scene scene;
        // Keys the file leaves out keep the values of this picture, such as its size of 640 x 512.
        scene.picture = Scene::StartingPicture(kind);
        ReadFractal(scene.picture.view, julia);
        ReadPicture(scene);
        if (Find("view", "center") != nullptr) {
            ReadDeepPlacing(scene);
        } else {
            ReadView(scene.picture.view);
        }
        ReadColoring(scene, julia);
        ReadAnimation(scene);
        WarnUnknown(root_, "");
        // toml++ keeps a table's keys sorted by name, so sorting by line number brings the
        // warnings into the order of the file.
        std::sort(unknown_.begin(), unknown_.end());
        for (auto& [line, text] : unknown_) {
            warnings.push_back(std::move(text));
        }
        return scene;
    }

    std::vector<std::string> warnings;

  private:
    // The node at section.key, marking both as known; null when absent.
    const toml::node* Find(const char* section, const char* key) {
        const toml::node* table = root_.get(section);
        if (table == nullptr) {
            return nullptr;
        }
        // A plain value under a section's name, such as view = 3, is refused here, so as_table
        // below does not return null.
        if (!table->is_table()) {
            Refuse(*table, section, "is not a section");
        }
        // Marked even when the key is absent, so that WarnUnknown enters the section and names its
        // unknown keys one by one.
        known_[section] = true;
        const toml::node* node = table->as_table()->get(key);
        if (node != nullptr) {
            known_[std::string(section) + "." + key] = true;
        }
        return node;
    }

    // Does not return, and callers count on it: they go on to dereference the pointer they have
    // just tested. The line is where the node begins, so a missing key is refused at a node that
    // exists, such as its section or a neighbouring key.
    [[noreturn]] static void Refuse(const toml::node& node, const std::string& key,
                                    const std::string& what) {
        throw Refusal(node.source().begin.line, key, what);
    }

    // Integers are taken as well as floats, so x_min = -2 is a valid bound. The finite test is
    // needed because TOML writes inf and nan as floats.
    static double Finite(const toml::node& node, const std::string& key) {
        const auto value = node.value<double>();
        if (!value || node.is_boolean()) {
            Refuse(node, key, "is not a number");
        }
        if (!std::isfinite(*value)) {
            Refuse(node, key, "is not a finite number");
        }
        return *value;
    }

    // The type is tested first, so 640.0 is refused though its value is whole. Both limits are
    // allowed values; callers pass at most INT32_MAX, which is what makes their casts to int
    // lossless.
    static std::int64_t Whole(const toml::node& node, const std::string& key, std::int64_t least,
                              std::int64_t most) {
        if (!node.is_integer()) {
            Refuse(node, key, "is not a whole number");
        }
        const std::int64_t value = **node.as_integer();
        if (value < least || value > most) {
            Refuse(node, key,
                   std::to_string(value) + " lies outside " + std::to_string(least) + " to " +
                       std::to_string(most));
        }
        return value;
    }

    // The match is exact, capitals included. The list for the message grows during the search, so
    // it holds all the names by the time nothing has matched.
    template <std::size_t N>
    static int Choice(const toml::node& node, const std::string& key,
                      const char* const (&names)[N]) {
        std::string list;
        for (std::size_t i = 0; i < N; ++i) {
            if (node.is_string() && node.as_string()->get() == names[i]) {
                return static_cast<int>(i);
            }
            list += (i == 0 ? "" : ", ") + Quote(names[i]);
        }
        Refuse(node, key, "is not one of " + list);
    }

    // Absent keys leave view as it came. A seed is refused, not ignored, when the kind is not
    // Julia, so SceneText must write one for Julia sets only.
    void ReadFractal(FractalView& view, bool julia) {
        if (const toml::node* n = Find("fractal", "exponent")) {
            view.exponent = Finite(*n, "fractal.exponent");
            if (std::fabs(view.exponent) > kMaxExponent) {
                Refuse(*n, "fractal.exponent", "lies outside -1000 to 1000");
            }
        }
        if (const toml::node* n = Find("fractal", "iterations")) {
            view.iterations = static_cast<int>(Whole(*n, "fractal.iterations", 0, INT32_MAX));
        }
        if (const toml::node* n = Find("fractal", "seed")) {
            if (!julia) {
                Refuse(*n, "fractal.seed", "applies to Julia sets only");
            }
            const toml::array* seed = n->as_array();
            if (seed == nullptr || seed->size() != 2) {
                Refuse(*n, "fractal.seed", "is not a pair [x, y]");
            }
            // Both parts must be strings to count as decimals; with one string and one number,
            // Finite refuses the string. ReadDeepPlacing later copies deepSeed_ into the scene; a
            // file without a centre keeps only the rounded seed in the view.
            if (seed->get(0)->is_string() && seed->get(1)->is_string()) {
                // Decimals of a deep Julia set: kept as typed, rounded for the view.
                deepSeed_ = {Decimal(*seed->get(0), "fractal.seed"),
                             Decimal(*seed->get(1), "fractal.seed")};
                view.seedX = MpValue(deepSeed_->first).ToDouble();
                view.seedY = MpValue(deepSeed_->second).ToDouble();
            } else {
                view.seedX = Finite(*seed->get(0), "fractal.seed");
                view.seedY = Finite(*seed->get(1), "fractal.seed");
            }
        }
    }

    // A number of any length as a decimal string, for views past doubles.
    static std::string Decimal(const toml::node& node, const std::string& key) {
        // The length is tested before MpValue runs, so an overlong string is not converted. A bare
        // TOML float is refused because parsing has already rounded it to a double.
        const std::string* text = node.is_string() ? &node.as_string()->get() : nullptr;
        if (text == nullptr || text->size() > static_cast<std::size_t>(kDeepestZoomDigits) ||
            !MpValue(*text).IsFinite()) {
            Refuse(node, key, "is not a decimal number in a string");
        }
        return *text;
    }

    // 64 bits are enough for the two uses: whether the text reads as a finite number, and its
    // value as a double of 53 bits. Text that does not read becomes infinity, so the one IsFinite
    // test in Decimal covers both cases.
    static MpReal MpValue(const std::string& text) {
        MpReal value(64);
        if (!value.Read(text)) {
            return MpReal(64, std::numeric_limits<double>::infinity());
        }
        return value;
    }

    // center = ["X", "Y"] and zoom = "Z" in decimals of any length; the bounds then come from
    // them, rounded.
    void ReadDeepPlacing(Scene& scene) {
        const toml::node* center = Find("view", "center");
        const toml::node* zoom = Find("view", "zoom");
        for (const char* bound : kBoundNames) {
            if (const toml::node* n = Find("view", bound)) {
                Refuse(*n, "view", "takes bounds or a centre, not both");
            }
        }
        const toml::array* pair = center->as_array();
        if (pair == nullptr || pair->size() != 2) {
            Refuse(*center, "view.center", "is not a pair [\"X\", \"Y\"]");
        }
        if (zoom == nullptr) {
            Refuse(*center, "view.zoom", "is missing beside a centre");
        }
        SceneDeepPlacing deep{Decimal(*pair->get(0), "view.center"),
                              Decimal(*pair->get(1), "view.center"),
                              Decimal(*zoom, "view.zoom"),
                              {},
                              {}};
        if (deepSeed_) {
            std::tie(deep.seedX, deep.seedY) = *deepSeed_;
        }
        DeepView placed;
        // The sign of the zoom is looked at only after ReadDeepView has succeeded, and at full
        // precision, before any rounding to double.
        if (!ReadDeepView(deep.centerX, deep.centerY, deep.zoom, scene.picture.height, placed) ||
            mpfr_sgn(placed.zoom.get()) <= 0) {
            Refuse(*zoom, "view.zoom", "is not above 0");
        }
        FractalView& view = scene.picture.view;
        // PlacedView gives a whole new view, so the seed has to be carried across it by hand,
        // while iterations and exponent are passed in. The min holds a zoom past the range of
        // doubles, such as 1e400, at the largest finite one.
        const double seedX = view.seedX, seedY = view.seedY;
        view = PlacedView(placed.centerX.ToDouble(), placed.centerY.ToDouble(),
                          std::min(placed.zoom.ToDouble(), std::numeric_limits<double>::max()),
                          view.iterations, view.exponent);
        view.seedX = seedX;
        view.seedY = seedY;
        scene.deep = std::move(deep);
    }

    // The bounds are all or none: with none given, those of the starting view stay. last remembers
    // a bound that was found, so that a refusal about the bounds together has a line to name.
    void ReadView(FractalView& view) {
        double* targets[] = {&view.xMin, &view.xMax, &view.yMin, &view.yMax};
        int given = 0;
        const toml::node* last = nullptr;
        for (int i = 0; i < 4; ++i) {
            if (const toml::node* n = Find("view", kBoundNames[i])) {
                *targets[i] = Finite(*n, std::string("view.") + kBoundNames[i]);
                ++given;
                last = n;
            }
        }
        if (given != 0 && given != 4) {
            Refuse(*last, "view", "needs all four bounds x_min, x_max, y_min and y_max");
        }
        const toml::node* zoom = Find("view", "zoom");
        if (zoom != nullptr) {
            view.zoom = Finite(*zoom, "view.zoom");
            if (view.zoom <= 0) {
                Refuse(*zoom, "view.zoom", "is not above 0");
            }
        } else if (given == 4 && view.xMax > view.xMin) {
            // Derived from the width, a view 3 wide having zoom 1: bounds -2 to 1 give 1, and -0.5
            // to 0.25 give 3 / 0.75 = 4. The condition keeps equal or reversed bounds out of the
            // division; they are refused next.
            view.zoom = 3 / (view.xMax - view.xMin);
        }
        if (given == 4 && !(view.xMin < view.xMax && view.yMin < view.yMax)) {
            Refuse(*last, "view", "its bounds are empty or reversed");
        }
        if (!FitsDoubles(view)) {
            Refuse(last != nullptr ? *last : *zoom, "view",
                   "is too large for double precision (its bounds or their squares overflow)");
        }
    }

    // Either side may be given alone. The lower limits repeat those of FitOfPictureSize, so what
    // PictureSizeProblem can still find is a picture too large as a whole.
    void ReadPicture(Scene& scene) {
        RendererSettings& picture = scene.picture;
        const toml::node* w = Find("picture", "width");
        const toml::node* h = Find("picture", "height");
        if (w != nullptr) {
            picture.width = static_cast<int>(Whole(*w, "picture.width", 10, INT32_MAX));
        }
        if (h != nullptr) {
            picture.height = static_cast<int>(Whole(*h, "picture.height", 1, INT32_MAX));
        }
        if (std::string problem = PictureSizeProblem(picture.width, picture.height);
            !problem.empty()) {
            Refuse(w != nullptr ? *w : *h, "picture", problem);
        }
    }

    // The palette comes first because it decides whether the colour keys are required or
    // forbidden; method and blur apply either way.
    void ReadColoring(Scene& scene, bool julia) {
        Coloring& coloring = scene.picture.coloring;
        const int builtins = julia ? 2 : 3;
        const toml::node* choice = Find("coloring", "palette");
        if (choice != nullptr && choice->is_string()) {
            if (choice->as_string()->get() != "custom") {
                Refuse(*choice, "coloring.palette", "is neither a number nor \"custom\"");
            }
            coloring.paletteIndex = -1;
        } else if (choice != nullptr) {
            // Files count palettes from 1, the renderer from 0: palette = 3 becomes index 2.
            // SceneText adds the 1 back.
            coloring.paletteIndex =
                static_cast<int>(Whole(*choice, "coloring.palette", 1, builtins)) - 1;
        }
        const toml::node* colors = Find("coloring", "colors");
        const toml::node* interval = Find("coloring", "interval");
        const toml::node* increment = Find("coloring", "increment");
        if (scene.customPalette()) {
            if (colors == nullptr) {
                Refuse(*choice, "coloring.colors", "is missing for a custom palette");
            }
            // Missing band sizes become interval 20 and increment 40, or 0 and 0 for a Julia set.
            // SceneText writes both sizes, so changing these defaults alters only files that leave
            // them out.
            coloring.customTable =
                MakeColorTable(Colors(*colors),
                               interval ? BandSize(*interval, "coloring.interval")
                               : julia  ? 0
                                        : 20,
                               increment ? BandSize(*increment, "coloring.increment")
                               : julia   ? 0
                                         : 40);
        } else {
            // Refused and not skipped, or a file with its palette line forgotten would draw in
            // built-in colours without a word.
            for (const toml::node* n : {colors, interval, increment}) {
                if (n != nullptr) {
                    Refuse(*n, "coloring", "colours and band sizes need palette = \"custom\"");
                }
            }
        }
        if (const toml::node* n = Find("coloring", "method")) {
            coloring.smoothColoring = Choice(*n, "coloring.method", kMethodNames);
        }
        if (const toml::node* n = Find("coloring", "blur")) {
            coloring.blurMode = Choice(*n, "coloring.blur", kBlurNames);
        }
    }

    // Only the keys of the chosen kind are looked up, so one that belongs to another kind, say
    // frames in a zoom animation, ends among the unknown keys.
    void ReadAnimation(Scene& scene) {
        if (root_.get("animation") == nullptr) {
            return;
        }
        const toml::node* kind = Find("animation", "kind");
        if (kind == nullptr) {
            Refuse(*root_.get("animation"), "animation.kind", "is missing");
        }
        SceneAnimation animation;
        AnimationDescription& d = animation.description;
        d.kind = kAnimationKinds[Choice(*kind, "animation.kind", kAnimationNames)];
        if (const toml::node* n = Find("animation", "fps")) {
            d.fps = Rate(*n);
        }
        switch (d.kind) {
            case AnimationKind::Exponent:
                if (const toml::node* n = Find("animation", "frames")) {
                    d.frames = Whole(*n, "animation.frames", 1, INT32_MAX);
                }
                if (const toml::node* n = Find("animation", "exponents")) {
                    const toml::array* pair = n->as_array();
                    if (pair == nullptr || pair->size() != 2) {
                        Refuse(*n, "animation.exponents", "is not a pair [from, to]");
                    }
                    d.initialExponent = Finite(*pair->get(0), "animation.exponents");
                    d.finalExponent = Finite(*pair->get(1), "animation.exponents");
                }
                break;
            case AnimationKind::Zoom:
                if (const toml::node* n = Find("animation", "frames_per_step")) {
                    d.framesPerStep = Whole(*n, "animation.frames_per_step", 1, INT32_MAX);
                }
                if (const toml::node* n = Find("animation", "zoom_speed")) {
                    d.zoomSpeed =
                        static_cast<ZoomSpeed>(Choice(*n, "animation.zoom_speed", kZoomSpeedNames));
                }
                animation.keys = Keys(Find("animation", "key"), scene.picture.height);
                // The count comes from the list, so the file has none that could disagree with it.
                // Without keys it is 0, and the verdict is left to ValidateAnimation.
                d.steps = static_cast<std::int64_t>(animation.keys.size());
                break;
            case AnimationKind::Julia:
                if (const toml::node* n = Find("animation", "frames_per_segment")) {
                    d.framesPerSegment = Whole(*n, "animation.frames_per_segment", 1, INT32_MAX);
                }
                if (const toml::node* n = Find("animation", "iterations")) {
                    d.iterations = Whole(*n, "animation.iterations", 1, INT32_MAX);
                }
                animation.seedPoints = SeedPoints(Find("animation", "seed_path"));
                d.points = static_cast<std::int64_t>(animation.seedPoints.size());
                break;
        }
        // Has to follow the lists, whose lengths are part of the description. The message concerns
        // the whole animation, so it goes to the line of kind, which is known to exist.
        if (const auto problem = ValidateAnimation(d)) {
            Refuse(*kind, "animation", problem->message);
        }
        scene.animation = std::move(animation);
    }

    // A whole rate is a bare integer, 25; a fraction is a string, "30000/1001", giving rate 30000
    // and scale 1001, about 29.97 frames a second. A TOML float is refused.
    static FrameRate Rate(const toml::node& node) {
        std::int64_t rate = 0, scale = 1;
        if (node.is_integer()) {
            rate = **node.as_integer();
        } else if (node.is_string()) {
            const std::string& text = node.as_string()->get();
            const std::size_t slash = text.find('/');
            const char* end = text.data() + text.size();
            const bool ok = slash != std::string::npos &&
                            std::from_chars(text.data(), text.data() + slash, rate).ptr ==
                                text.data() + slash &&
                            std::from_chars(text.data() + slash + 1, end, scale).ptr == end;
            if (!ok) {
                Refuse(node, "animation.fps", "is not a rate N or \"N/M\"");
            }
        } else {
            Refuse(node, "animation.fps", "is not a rate N or \"N/M\"");
        }
        // scale is held to 32 bits before the last test multiplies it, so the 64-bit product
        // cannot overflow, and the casts below lose nothing.
        if (rate < 1 || scale < 1 || rate > INT32_MAX || scale > INT32_MAX ||
            rate > static_cast<std::int64_t>(kMaxFramesPerSecond) * scale) {
            Refuse(node, "animation.fps", "lies outside 0 to 1000 frames per second");
        }
        return {static_cast<int>(rate), static_cast<int>(scale)};
    }

    // Keys by their bounds, or past doubles by a centre and zoom in decimals (read at the
    // precision the zoom and the picture's height call for, as the explorer records them).
    static std::vector<PathKey> Keys(const toml::node* node, int height) {
        std::vector<PathKey> keys;
        if (node == nullptr) {
            return keys;
        }
        const toml::array* list = node->as_array();
        // A single [animation.key] table is not an array and is refused here. After this test
        // as_table gives a table for each entry below.
        if (list == nullptr || !list->is_array_of_tables()) {
            Refuse(*node, "animation.key", "is not a list of [[animation.key]] views");
        }
        for (const toml::node& entry : *list) {
            const toml::table& table = *entry.as_table();
            PathKey key;
            // The reference stays valid when key is assigned as a whole below, as the object stays
            // in place. The exponent and iterations must be written after that assignment, which
            // would overwrite them.
            FractalView& view = key.view;
            if (const toml::node* center = table.get("center")) {
                key = PathKey::AtPlace(KeyPlace(table, entry, *center, height), 0, 2);
            } else {
                double* bounds[] = {&view.xMin, &view.xMax, &view.yMin, &view.yMax};
                for (int i = 0; i < 4; ++i) {
                    *bounds[i] = FiniteAt(table, entry, kBoundNames[i]);
                }
                view.zoom = FiniteAt(table, entry, "zoom");
            }
            view.exponent = FiniteAt(table, entry, "exponent");
            const toml::node* iterations = table.get("iterations");
            if (iterations == nullptr) {
                Refuse(entry, "animation.key.iterations", "is missing");
            }
            view.iterations =
                static_cast<int>(Whole(*iterations, "animation.key.iterations", 0, INT32_MAX));
            // Deep keys are exempt: their view is rounded, and bounds closer together than doubles
            // can tell apart may come out equal. KeyPlace has already refused a zoom it could not
            // read.
            if (!key.deep && (view.zoom <= 0 || !(view.xMin < view.xMax && view.yMin < view.yMax) ||
                              !FitsDoubles(view))) {
                Refuse(entry, "animation.key",
                       "is not a view (bounds in order, a zoom above 0, within double precision)");
            }
            keys.push_back(std::move(key));
        }
        return keys;
    }

    // Applies the rules of ReadDeepPlacing to one key, but gives a DeepPlace at working precision
    // where that method keeps the typed digits; AnimationText writes it out through DecimalText.
    static DeepPlace KeyPlace(const toml::table& table, const toml::node& entry,
                              const toml::node& center, int height) {
        for (const char* bound : kBoundNames) {
            if (const toml::node* n = table.get(bound)) {
                Refuse(*n, "animation.key", "takes bounds or a centre, not both");
            }
        }
        const toml::array* pair = center.as_array();
        if (pair == nullptr || pair->size() != 2) {
            Refuse(center, "animation.key.center", "is not a pair [\"X\", \"Y\"]");
        }
        const toml::node* zoom = table.get("zoom");
        if (zoom == nullptr) {
            Refuse(entry, "animation.key.zoom", "is missing beside a centre");
        }
        const std::string x = Decimal(*pair->get(0), "animation.key.center");
        const std::string y = Decimal(*pair->get(1), "animation.key.center");
        DeepPlace place;
        if (!ReadDeepPlace(x, y, Decimal(*zoom, "animation.key.zoom"), height, place)) {
            Refuse(*zoom, "animation.key.zoom", "is not above 0");
        }
        return place;
    }

    // Keys of a flight have no defaults. A missing value has no line of its own, so the refusal
    // names that of the entry, passed as at.
    static double FiniteAt(const toml::table& table, const toml::node& at, const char* name) {
        const toml::node* n = table.get(name);
        if (n == nullptr) {
            Refuse(at, std::string("animation.key.") + name, "is missing");
        }
        return Finite(*n, std::string("animation.key.") + name);
    }

    static std::vector<std::pair<double, double>> SeedPoints(const toml::node* node) {
        std::vector<std::pair<double, double>> points;
        if (node == nullptr) {
            return points;
        }
        const toml::array* list = node->as_array();
        if (list == nullptr) {
            Refuse(*node, "animation.seed_path", "is not a list of points [x, y]");
        }
        for (const toml::node& entry : *list) {
            const toml::array* point = entry.as_array();
            if (point == nullptr || point->size() != 2) {
                Refuse(entry, "animation.seed_path", "holds something that is not a point [x, y]");
            }
            points.emplace_back(Finite(*point->get(0), "animation.seed_path"),
                                Finite(*point->get(1), "animation.seed_path"));
        }
        return points;
    }

    static double BandSize(const toml::node& node, const std::string& key) {
        const double value = Finite(node, key);
        if (value < 0) {
            Refuse(node, key, "is negative");
        }
        return value;
    }

    // Gives one run of bytes, red, green and blue for each colour in turn, so 3 to 256 colours
    // become 9 to 768 bytes.
    static std::vector<std::uint8_t> Colors(const toml::node& node) {
        const toml::array* list = node.as_array();
        if (list == nullptr) {
            Refuse(node, "coloring.colors", "is not a list of colours");
        }
        if (list->size() < kMinColors || list->size() > kMaxColors) {
            Refuse(node, "coloring.colors",
                   "has " + std::to_string(list->size()) + " colours; a palette has 3 to 256");
        }
        std::vector<std::uint8_t> rgb;
        for (const toml::node& entry : *list) {
            const std::string* text = entry.is_string() ? &entry.as_string()->get() : nullptr;
            unsigned value = 0;
            // from_chars stops at the first character that is no hex digit, so only a pointer at
            // the very end proves six digits: #12g456 stops after 12. Six digits cannot overflow
            // an unsigned of 32 bits.
            const bool ok = text != nullptr && text->size() == 7 && (*text)[0] == '#' &&
                            std::from_chars(text->data() + 1, text->data() + 7, value, 16).ptr ==
                                text->data() + 7;
            if (!ok) {
                Refuse(entry, "coloring.colors", "holds a colour that is not \"#rrggbb\"");
            }
            // For #ff8000 the value is 0xff8000: shifted by 16 it gives 255, shifted by 8 and cut
            // to a byte 128, and cut as it is 0.
            rgb.insert(rgb.end(),
                       {static_cast<std::uint8_t>(value >> 16),
                        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
        }
        return rgb;
    }

    // Goes down only into known tables, so an unknown section gives one warning at its name. The
    // path must be built as Find builds it, section, dot, key.
    void WarnUnknown(const toml::table& table, const std::string& prefix) {
        for (auto&& [key, node] : table) {
            const std::string path = prefix + std::string(key.str());
            if (known_.count(path) == 0) {
                const std::size_t line = key.source().begin.line;
                unknown_.emplace_back(line, name_ + ":" + std::to_string(line) + ": unknown key '" +
                                                path + "' left alone");
            } else if (node.is_table()) {
                WarnUnknown(*node.as_table(), path + ".");
            }
        }
    }

    const toml::table& root_;
    const std::string& name_;
    std::map<std::string, bool> known_;
    std::vector<std::pair<std::size_t, std::string>> unknown_;     // by line, once sorted
    std::optional<std::pair<std::string, std::string>> deepSeed_;  // a seed given as decimals
};

// Writes only keys that ReadAnimation looks up for this kind, so they read back without warnings.
// The numbers of keys and points are left to the lists themselves. A zoom_speed left out relies on
// the description starting as ZoomSpeed::Curve.
std::string AnimationText(const SceneAnimation& a) {
    const AnimationDescription& d = a.description;
    std::string t = "\n[animation]\n";
    for (std::size_t i = 0; i < std::size(kAnimationKinds); ++i) {
        if (kAnimationKinds[i] == d.kind) {
            t += "kind = " + Quote(kAnimationNames[i]) + "\n";
        }
    }
    t +=
        "fps = " +
        (d.fps.scale == 1 ? std::to_string(d.fps.rate)
                          : Quote(std::to_string(d.fps.rate) + "/" + std::to_string(d.fps.scale))) +
        "\n";
    switch (d.kind) {
        case AnimationKind::Exponent:
            t += "frames = " + std::to_string(d.frames) + "\n";
            t += "exponents = [" + Real(d.initialExponent) + ", " + Real(d.finalExponent) + "]\n";
            break;
        case AnimationKind::Zoom:
            t += "frames_per_step = " + std::to_string(d.framesPerStep) + "\n";
            if (d.zoomSpeed != ZoomSpeed::Curve) {  // the curve's files stay as they were
                t += "zoom_speed = " +
                     Quote(kZoomSpeedNames[static_cast<std::size_t>(d.zoomSpeed)]) + "\n";
            }
            // The entries come after the plain keys because in TOML a key written below
            // [[animation.key]] belongs to that entry and no longer to [animation].
            for (const PathKey& key : a.keys) {
                const FractalView& k = key.view;
                t += "\n[[animation.key]]\n";
                if (key.deep) {
                    // Every digit: the rounded bounds would lose the place.
                    t += "center = [" + Quote(DecimalText(key.deep->centerX)) + ", " +
                         Quote(DecimalText(key.deep->centerY)) + "]\n";
                    t += "zoom = " + Quote(DecimalText(key.deep->zoom)) + "\n";
                } else {
                    t += "x_min = " + Real(k.xMin) + "\nx_max = " + Real(k.xMax) + "\n";
                    t += "y_min = " + Real(k.yMin) + "\ny_max = " + Real(k.yMax) + "\n";
                    t += "zoom = " + Real(k.zoom) + "\n";
                }
                t += "exponent = " + Real(k.exponent) + "\n";
                t += "iterations = " + std::to_string(k.iterations) + "\n";
            }
            break;
        case AnimationKind::Julia:
            t += "frames_per_segment = " + std::to_string(d.framesPerSegment) + "\n";
            t += "iterations = " + std::to_string(d.iterations) + "\n";
            t += "seed_path = [";
            for (std::size_t i = 0; i < a.seedPoints.size(); ++i) {
                t += (i == 0 ? "[" : ", [") + Real(a.seedPoints[i].first) + ", " +
                     Real(a.seedPoints[i].second) + "]";
            }
            t += "]\n";
            break;
    }
    return t;
}

}  // namespace

// Follows the rules of the Reader: a seed for Julia sets only, a centre or bounds but not both,
// colours and band sizes only with a custom palette. Breaking one of them would write a file that
// ReadSceneText refuses.
std::string SceneText(const Scene& scene) {
    const RendererSettings& picture = scene.picture;
    const FractalView& v = picture.view;
    const bool julia = picture.kind == FractalKind::Julia;
    std::string t = "# Quilvane parameters\nquilvane = 1\n\n[fractal]\n";
    t += "kind = " + Quote(kKindNames[julia ? 1 : 0]) + "\n";
    t += "exponent = " + Real(v.exponent) + "\n";
    t += "iterations = " + std::to_string(v.iterations) + "\n";
    const SceneDeepPlacing* deep = scene.deep ? &*scene.deep : nullptr;
    // The quotes are what makes ReadFractal keep the digits of a decimal seed. When the deep
    // placing has none, the doubles of the view go out as plain numbers.
    if (julia && deep != nullptr && !deep->seedX.empty()) {
        t += "seed = [" + Quote(deep->seedX) + ", " + Quote(deep->seedY) + "]\n";
    } else if (julia) {
        t += "seed = [" + Real(v.seedX) + ", " + Real(v.seedY) + "]\n";
    }
    t += "\n[view]\n";
    if (deep != nullptr) {
        // Past doubles: the decimals with every digit, which the bounds would round.
        t += "center = [" + Quote(deep->centerX) + ", " + Quote(deep->centerY) + "]\n";
        t += "zoom = " + Quote(deep->zoom) + "\n";
    } else {
        t += "x_min = " + Real(v.xMin) + "\nx_max = " + Real(v.xMax) + "\n";
        t += "y_min = " + Real(v.yMin) + "\ny_max = " + Real(v.yMax) + "\n";
        t += "zoom = " + Real(v.zoom) + "\n";
    }
    t += "\n[picture]\nwidth = " + std::to_string(picture.width) +
         "\nheight = " + std::to_string(picture.height) + "\n";
    t += "\n[coloring]\n";
    const Coloring& c = picture.coloring;
    if (scene.customPalette()) {
        const ColorTable& table = c.customTable;
        t += "palette = \"custom\"\ncolors = [";
        for (int j = 0; j < table.colorCount(); ++j) {
            t += (j == 0 ? "" : ", ") + Quote(Hex(table.Color(j)));
        }
        t += "]\ninterval = " + Real(table.intervalSize) +
             "\nincrement = " + Real(table.increment) + "\n";
    } else {
        t += "palette = " + std::to_string(c.paletteIndex + 1) + "\n";
    }
    t += "method = " + Quote(kMethodNames[c.smoothColoring != 0 ? 1 : 0]) + "\n";
    // The clamp keeps a blurMode outside 0 to 2 from reading past the three names; 5 would be
    // written as "strong".
    t += "blur = " + Quote(kBlurNames[std::clamp(c.blurMode, 0, 2)]) + "\n";
    if (scene.animation) {
        t += AnimationText(*scene.animation);
    }
    return t;
}

// The scene is set only when Read came to its end; otherwise problem says why. name serves
// messages alone, so the text may come from a file or from a picture's chunk.
SceneRead ReadSceneText(std::string_view text, const std::string& name) {
    SceneRead result;
    if (text.find('\0') != std::string_view::npos) {
        result.problem = name + " is not a parameter file (it holds binary data)";
        return result;
    }
    // Refusal and toml++'s parse_error both derive from runtime_error, so the general handler must
    // stand last. It serves complaints about the file as a whole, which have no line and follow
    // the name after a space.
    try {
        const toml::table root = toml::parse(text, name);
        Reader reader(root, name);
        result.scene = reader.Read();
        result.warnings = std::move(reader.warnings);
    } catch (const toml::parse_error& e) {
        result.problem = name + ":" + std::to_string(e.source().begin.line) + ": " +
                         std::string(e.description());
    } catch (const Refusal& e) {
        result.problem = name + ":" + e.what();
    } catch (const std::runtime_error& e) {
        result.problem = name + " " + e.what();
    }
    return result;
}

// Reads in two steps: the first eight bytes tell a PNG from parameter text, and only text is read
// further. After a successful open all outcomes pass the one close before problem is tested.
// ReadPngScene opens the path by itself.
SceneRead ReadSceneFile(const std::string& path) {
    SceneRead result;
    // Non-blocking, so that a FIFO is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.problem = "Cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    std::string text;
    // Reads on up to limit bytes in all; false when reading failed.
    auto readTo = [&](std::size_t limit) {
        // Goes on behind what text already holds, so the second call keeps the first eight bytes.
        // The string is stretched to limit, filled and cut to what came; short reads repeat until
        // the end of the file, the limit or an error.
        std::size_t got = text.size();
        text.resize(limit);
        for (;;) {
            const ssize_t n = got < limit ? ::read(fd, text.data() + got, limit - got) : 0;
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result.problem = "Cannot read " + path + ": " + std::strerror(errno);
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        return result.problem.empty();
    };
    static constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
    struct stat info {};
    bool png = false;
    // Asks about the open descriptor, so the answer is for the file being read. Folders, devices
    // and FIFOs end here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.problem = path + " is not a regular file";
    } else if (readTo(kPngSignature.size())) {
        // A picture of any size is read by its chunks; only parameter text has a limit.
        png = text == kPngSignature;
        // Asks for one byte more than allowed: a file of 1048576 bytes passes, and a longer one is
        // noticed without reading all of it.
        if (!png && readTo(kMaxFileBytes + 1) && text.size() > kMaxFileBytes) {
            result.problem = path + " is too large for a parameter file (1 MiB at most)";
        }
    }
    ::close(fd);
    if (!result.problem.empty()) {
        return result;
    }
    if (png) {
        PngScene picture = ReadPngScene(path);
        if (!picture.problem.empty()) {
            result.problem = picture.problem;
            return result;
        }
        if (!picture.scene) {
            result.problem = path + " is a PNG picture that holds no Quilvane parameters";
            return result;
        }
        // Line numbers in messages then count within the scene text, though the name is that of
        // the picture.
        return ReadSceneText(*picture.scene, path);
    }
    return ReadSceneText(text, path);
}

// A write may take only part of the text, so the loop goes on from done. Returning before Commit
// leaves the target as it was, and the destructor of file removes the temporary.
WriteStatus WriteSceneFile(const std::string& path, const Scene& scene) {
    FileReplacement file(path);
    if (!file.ok()) {
        return file.status();
    }
    const std::string text = SceneText(scene);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(file.descriptor(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno, so EIO is reported; trying again might never end.
        if (n <= 0) {
            return WriteStatus::FromErrno(WriteCode::CannotWrite, path, n == 0 ? EIO : errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return file.Commit();
}
