#include "core/deep/deep_renderer.h"

#include <mutex>
#include <vector>

#include "core/deep/deep_render.h"
#include "core/engine/color_mapping.h"
#include "core/engine/julia.h"
#include "core/engine/kernel.h"
#include "core/engine/mandelbrot.h"

namespace {

template <typename Kind>
class CDeep final : public Kind {
  public:
    CDeep(const RendererSettings& settings, const DeepView& view,
          std::shared_ptr<RenderObserver> observer)
        : Kind(settings.width, settings.height, std::move(observer)), view_(view) {
        this->ApplyView(settings.view);
        this->ApplyColoring(settings.coloring);
        this->AcceptHelp();
    }

    void RenderShare(const ColumnShare& share) override {
        const bool smooth =
            KernelSetup(this->iterations, this->exponent, this->smoothColoring != 0).smooth;
        const DeepPicture* picture = Picture(smooth);
        ColorMapper mapper(this->currentTable, this->iterations);
        if (!smooth) {
            mapper.PrepareCountTable();
        }
        std::vector<double> values(static_cast<std::size_t>(this->height));
        this->RunColumns(share, [&](int x) {
            if (picture == nullptr || !picture->Column(x, values.data())) {
                return;  // cancelled
            }
            for (int y = 0; y < this->height; ++y) {
                std::uint8_t* pixel =
                    this->pixels + (static_cast<std::size_t>(y) * this->width + x) * 3;
                PaintDeepValue(values[y], mapper, smooth, pixel);
            }
        });
    }

  private:
    // The reference orbits, made by the first part of the first run that needs them; null
    // when a cancel stopped them (a later run makes them again).
    const DeepPicture* Picture(bool smooth) {
        std::lock_guard guard(lock_);
        if (picture_ == nullptr || picture_->Smooth() != smooth) {
            DeepView view = view_;
            view.iterations = this->iterations;
            view.exponent = this->exponent;
            view.seedX = this->View().seedX;
            view.seedY = this->View().seedY;
            picture_ = std::make_unique<DeepPicture>(view, this->width, this->height, smooth,
                                                     &this->cancel);
            if (this->cancel.load()) {
                picture_.reset();
            }
        }
        return picture_.get();
    }

    const DeepView view_;
    std::mutex lock_;
    std::unique_ptr<DeepPicture> picture_;
};

}  // namespace

std::unique_ptr<CFractal> MakeDeepRenderer(const RendererSettings& settings, const DeepView& view,
                                           std::shared_ptr<RenderObserver> observer) {
    if (settings.kind == FractalKind::Julia) {
        return std::make_unique<CDeep<CJulia>>(settings, view, std::move(observer));
    }
    return std::make_unique<CDeep<CMandelbrot>>(settings, view, std::move(observer));
}
