#include "core/deep/deep_renderer.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/deep/deep_place.h"
#include "core/deep/deep_render.h"
#include "core/engine/color_mapping.h"
#include "core/engine/iteration_values.h"
#include "core/engine/julia.h"
#include "core/engine/kernel.h"
#include "core/engine/mandelbrot.h"

namespace {

template <typename Kind>
class CDeep final : public Kind {
  public:
    // The reference orbits are made here, on the caller's thread: a limit too large for the
    // memory throws std::bad_alloc to the caller, not in a worker.
    CDeep(const RendererSettings& settings, const DeepView& view,
          std::shared_ptr<RenderObserver> observer, std::shared_ptr<const DeepReference> reference)
        : Kind(settings.width, settings.height, std::move(observer)),
          view_(view),
          reference_(std::move(reference)),
          place_{view.centerX, view.centerY, view.zoom} {
        if (reference_ != nullptr && !reference_->Serves(view_)) {
            throw std::invalid_argument("the deep reference does not serve the view");
        }
        this->ApplyView(settings.view);
        placed_ = this->View();
        this->ApplyColoring(settings.coloring);
        this->AcceptHelp();
        try {
            Picture();
        } catch (const std::bad_alloc&) {
            throw DeepReferenceShortage();
        }
    }

    std::optional<DeepPlace> Place() const override {
        const FractalView now = this->View();
        if (now.xMin != placed_.xMin || now.xMax != placed_.xMax || now.yMin != placed_.yMin ||
            now.yMax != placed_.yMax || now.zoom != placed_.zoom) {
            return std::nullopt;  // placed by its doubles since
        }
        return place_;
    }
    bool DrawsDeep() const override { return true; }

    // Kept values serve a run of the same place (ValuesKey), double view, size and method.
    void RenderShare(const ColumnShare& share) override {
        bool recolour = false;
        IterationValues* kept = this->BeginValuesPart(recolour);
        const DeepPicture* picture = recolour ? nullptr : Picture();
        const bool smooth = Smooth();
        ColorMapper mapper(this->currentTable, this->iterations);
        if (!smooth) {
            mapper.PrepareCountTable();
        }
        std::vector<double> own(kept != nullptr ? 0 : static_cast<std::size_t>(this->height));
        this->RunColumns(share, [&](int x) {
            double* values = kept != nullptr ? kept->Column(x) : own.data();
            if (!recolour && (picture == nullptr || !picture->Column(x, values))) {
                return;  // cancelled
            }
            for (int y = 0; y < this->height; ++y) {
                std::uint8_t* pixel =
                    this->pixels + (static_cast<std::size_t>(y) * this->width + x) * 3;
                PaintDeepValue(values[y], mapper, smooth, pixel);
            }
        });
    }

  protected:
    void ZoomInto(const ZoomRectangle& rectangle) override {
        MoveTo(ZoomedPlace(PlaceNow(), rectangle, this->width, this->height));
    }
    void WidenView() override { MoveTo(WidenedPlace(PlaceNow(), this->height)); }
    void ReturnTo(const ViewHistory::Entry& entry) override {
        Kind::ReturnTo(entry);  // the doubles as they were, bit for bit
        if (entry.place) {
            place_ = *entry.place;
            placed_ = this->View();
        }
    }

  private:
    DeepPlace PlaceNow() const {
        if (std::optional<DeepPlace> place = Place()) {
            return *std::move(place);
        }
        const FractalView now = this->View();
        return PlaceOfView(now, DeepPrecision(MpReal(64, now.zoom), this->height));
    }

    void MoveTo(DeepPlace place) {
        this->PlaceBounds(RoundedView(place, this->View()));
        place_ = std::move(place);
        placed_ = this->View();
    }

    bool Smooth() const {
        return KernelSetup(this->iterations, this->exponent, this->smoothColoring != 0).smooth;
    }

    // The reference orbits for the renderer's limit, exponent, seed and colouring method, made
    // again when one of them changed; null when a cancel stopped them (a later run makes them
    // again).
    const DeepPicture* Picture() {
        std::lock_guard guard(lock_);
        const FractalView now = this->View();
        if (DeepPlace place = PlaceNow();
            !(place == DeepPlace{view_.centerX, view_.centerY, view_.zoom})) {
            DeepView moved = DeepViewAt(place, this->kKind, now, this->height);
            // The seed as it was read, at no fewer bits than the centre.
            for (auto [to, from] :
                 {std::pair{&moved.seedX, &view_.seedX}, std::pair{&moved.seedY, &view_.seedY}}) {
                mpfr_prec_round(from->get(), std::max(from->Bits(), moved.centerX.Bits()),
                                MPFR_RNDN);
                *to = std::move(*from);
            }
            view_ = std::move(moved);
            picture_.reset();
        }
        if (picture_ == nullptr || picture_->Smooth() != Smooth() ||
            now.iterations != view_.iterations || now.exponent != view_.exponent ||
            now.seedX != view_.seedX.ToDouble() || now.seedY != view_.seedY.ToDouble()) {
            view_.iterations = now.iterations;
            view_.exponent = now.exponent;
            // A seed of its own: a long one rounds to the renderer's double, which then stays.
            if (now.seedX != view_.seedX.ToDouble() || now.seedY != view_.seedY.ToDouble()) {
                mpfr_set_d(view_.seedX.get(), now.seedX, MPFR_RNDN);
                mpfr_set_d(view_.seedY.get(), now.seedY, MPFR_RNDN);
            }
            const bool shared = reference_ != nullptr && reference_->Serves(view_);
            picture_ = std::make_unique<DeepPicture>(view_, this->width, this->height, Smooth(),
                                                     &this->cancel, shared ? reference_ : nullptr);
            if (this->cancel.load()) {
                picture_.reset();
            }
        }
        return picture_.get();
    }

    DeepView view_;  // the centre and zoom drawn, and what the picture was made for
    std::shared_ptr<const DeepReference> reference_;  // given to serve the view, or null
    DeepPlace place_;
    FractalView placed_;  // the view's doubles when place_ was set
    std::mutex lock_;
    std::unique_ptr<DeepPicture> picture_;
};

}  // namespace

std::unique_ptr<CFractal> MakeDeepRenderer(const RendererSettings& settings, const DeepView& view,
                                           std::shared_ptr<RenderObserver> observer,
                                           std::shared_ptr<const DeepReference> reference) {
    if (settings.kind == FractalKind::Julia) {
        return std::make_unique<CDeep<CJulia>>(settings, view, std::move(observer),
                                               std::move(reference));
    }
    return std::make_unique<CDeep<CMandelbrot>>(settings, view, std::move(observer),
                                                std::move(reference));
}
