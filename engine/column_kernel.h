// One column of a picture through the reference kernel, shared by both renderers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/color_mapping.h"
#include "engine/fractal.h"
#include "engine/kernel.h"
#include "engine/simd_kernel.h"

struct ColumnJob {
    const KernelSetup& kernel;
    const ColorMapper& mapper;
    bool mandelbrot;  // c is the pixel's point, else the seed
    double seedX, seedY;
};

template <PowerRule rule>
void ComputeColumn(CFractal& f, const ColumnJob& job, int x) {
    const double re0 = f.xMin + (static_cast<double>(x) / f.width) * (f.xMax - f.xMin);
    // Both kinds see a cancel before every step (and inside long powers): one row of a
    // Julia set at a large limit would otherwise hold it for minutes.
    const std::atomic<bool>* stepCancel = &f.cancel;
    for (int y = 0; y < f.height; ++y) {
        if (f.cancel.load(std::memory_order_relaxed)) {
            return;
        }
        const double im0 = f.yMin + (static_cast<double>(y) / f.height) * (f.yMax - f.yMin);
        double re = re0, im = im0;
        const double cr = job.mandelbrot ? re0 : job.seedX;
        const double ci = job.mandelbrot ? im0 : job.seedY;
        int count = IterateOrbit<rule>(re, im, cr, ci, job.kernel, stepCancel);
        if (count == -2) {
            return;
        }
        std::uint8_t* pixel = f.pixels + (static_cast<std::size_t>(y) * f.width + x) * 3;
        if (job.kernel.smooth) {
            job.mapper.Map(FinalValue(count, re, im, job.kernel), pixel);
        } else {
            job.mapper.MapCount(count == job.kernel.iterations ? -1 : count, pixel);
        }
    }
}

// Calls fn with the column function for the kernel's power rule.
template <typename Fn>
void WithColumnKernel(PowerRule rule, Fn&& fn) {
    switch (rule) {
        case PowerRule::Square:
            fn(&ComputeColumn<PowerRule::Square>);
            break;
        case PowerRule::Multiply:
            fn(&ComputeColumn<PowerRule::Multiply>);
            break;
        case PowerRule::Polar:
            fn(&ComputeColumn<PowerRule::Polar>);
            break;
    }
}

// One part's columns through the batch kernels: a column's orbits run as one batch, then its
// pixels are coloured together. Pixels a cancel leaves unfinished are not coloured.
class VectorColumns {
  public:
    // A column goes through in batches of at most this many rows, so a very tall picture
    // needs no column-sized arrays per worker.
    static constexpr int kBatchRows = 4096;

    VectorColumns(const CFractal& f, const ColumnJob& job, bool shortcuts)
        : job_(job), shortcuts_(shortcuts) {
        const auto rows = static_cast<std::size_t>(std::min(f.height, kBatchRows));
        startRe_.resize(rows);
        startIm_.resize(rows);
        counts_.resize(rows);
        if (!job.mandelbrot) {
            cRe_.assign(rows, job.seedX);
            cIm_.assign(rows, job.seedY);
        }
        if (job.kernel.smooth) {
            finalRe_.resize(rows);
            finalIm_.resize(rows);
        }
        if (f.height <= kBatchRows) {
            FillRows(f, 0, f.height);  // the same rows for every column
        }
    }

    void Compute(CFractal& f, int x) {
        const double re0 = f.xMin + (static_cast<double>(x) / f.width) * (f.xMax - f.xMin);
        for (int first = 0; first < f.height; first += kBatchRows) {
            const int rows = std::min(kBatchRows, f.height - first);
            if (f.height > kBatchRows) {
                FillRows(f, first, rows);
            }
            std::fill(startRe_.begin(), startRe_.begin() + rows, re0);
            if (!ComputeBatch(f, x, first, rows)) {
                return;
            }
        }
    }

  private:
    void FillRows(const CFractal& f, int first, int rows) {
        for (int i = 0; i < rows; ++i) {
            const int y = first + i;
            startIm_[i] = f.yMin + (static_cast<double>(y) / f.height) * (f.yMax - f.yMin);
        }
    }

    // Rows first .. first + rows - 1 of column x; false when a cancel stopped them.
    bool ComputeBatch(CFractal& f, int x, int first, int rows) {
        OrbitBatch batch;
        batch.count = rows;
        batch.startRe = startRe_.data();
        batch.startIm = startIm_.data();
        batch.cRe = job_.mandelbrot ? startRe_.data() : cRe_.data();
        batch.cIm = job_.mandelbrot ? startIm_.data() : cIm_.data();
        batch.counts = counts_.data();
        if (job_.kernel.smooth) {
            batch.finalRe = finalRe_.data();
            batch.finalIm = finalIm_.data();
        }
        batch.shortcuts = shortcuts_;
        const bool complete = IterateOrbitsBatch(batch, job_.kernel, &f.cancel);
        for (int i = 0; i < rows; ++i) {
            const int count = counts_[i];
            if (count == -2) {
                continue;
            }
            const std::size_t y = static_cast<std::size_t>(first + i);
            std::uint8_t* pixel = f.pixels + (y * f.width + x) * 3;
            if (job_.kernel.smooth) {
                job_.mapper.Map(FinalValue(count, finalRe_[i], finalIm_[i], job_.kernel), pixel);
            } else {
                job_.mapper.MapCount(count == job_.kernel.iterations ? -1 : count, pixel);
            }
        }
        return complete;
    }

    const ColumnJob& job_;
    bool shortcuts_;
    std::vector<double> startRe_, startIm_, cRe_, cIm_, finalRe_, finalIm_;
    std::vector<int> counts_;
};

// Calls run with a function computing column x by the kernel path in use: the batch kernels,
// or the reference kernel.
template <typename Run>
void WithColumnFunction(CFractal& f, const ColumnJob& job, Run&& run) {
    const KernelPath path = CurrentKernelPath();
    if (path != KernelPath::Scalar) {
        VectorColumns columns(f, job, path == KernelPath::VectorWithShortcuts);
        run([&](int x) { columns.Compute(f, x); });
        return;
    }
    WithColumnKernel(job.kernel.rule, [&](auto column) { run([&](int x) { column(f, job, x); }); });
}
