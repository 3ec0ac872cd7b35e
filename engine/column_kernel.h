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
    bool mandelbrot;  // c is the pixel's point (else the seed) and cancel is seen per step
    double seedX, seedY;
};

template <PowerRule rule>
void ComputeColumn(CFractal& f, const ColumnJob& job, int x) {
    const double re0 = f.xMin + (static_cast<double>(x) / f.width) * (f.xMax - f.xMin);
    const std::atomic<bool>* stepCancel = job.mandelbrot ? &f.cancel : nullptr;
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

// One part's columns through the vector kernel: a column's orbits run as one batch, then its
// pixels are coloured together. Pixels a cancel leaves unfinished are not coloured.
class VectorColumns {
  public:
    VectorColumns(const CFractal& f, const ColumnJob& job, bool shortcuts)
        : job_(job), shortcuts_(shortcuts) {
        const auto rows = static_cast<std::size_t>(f.height);
        startRe_.resize(rows);
        startIm_.resize(rows);
        counts_.resize(rows);
        for (int y = 0; y < f.height; ++y) {
            startIm_[y] = f.yMin + (static_cast<double>(y) / f.height) * (f.yMax - f.yMin);
        }
        if (!job.mandelbrot) {
            cRe_.assign(rows, job.seedX);
            cIm_.assign(rows, job.seedY);
        }
        if (job.kernel.smooth) {
            finalRe_.resize(rows);
            finalIm_.resize(rows);
        }
    }

    void Compute(CFractal& f, int x) {
        const double re0 = f.xMin + (static_cast<double>(x) / f.width) * (f.xMax - f.xMin);
        std::fill(startRe_.begin(), startRe_.end(), re0);
        OrbitBatch batch;
        batch.count = f.height;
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
        IterateOrbitsVector(batch, job_.kernel, &f.cancel);
        for (int y = 0; y < f.height; ++y) {
            const int count = counts_[y];
            if (count == -2) {
                continue;
            }
            std::uint8_t* pixel = f.pixels + (static_cast<std::size_t>(y) * f.width + x) * 3;
            if (job_.kernel.smooth) {
                job_.mapper.Map(FinalValue(count, finalRe_[y], finalIm_[y], job_.kernel), pixel);
            } else {
                job_.mapper.MapCount(count == job_.kernel.iterations ? -1 : count, pixel);
            }
        }
    }

  private:
    const ColumnJob& job_;
    bool shortcuts_;
    std::vector<double> startRe_, startIm_, cRe_, cIm_, finalRe_, finalIm_;
    std::vector<int> counts_;
};

// Calls run with a function computing column x by the kernel path in use: the vector kernel
// where it handles the exponent, else the reference kernel.
template <typename Run>
void WithColumnFunction(CFractal& f, const ColumnJob& job, Run&& run) {
    const KernelPath path = CurrentKernelPath();
    if (path != KernelPath::Scalar && VectorKernelHandles(job.kernel)) {
        VectorColumns columns(f, job, path == KernelPath::VectorWithShortcuts);
        run([&](int x) { columns.Compute(f, x); });
        return;
    }
    WithColumnKernel(job.kernel.rule, [&](auto column) { run([&](int x) { column(f, job, x); }); });
}
