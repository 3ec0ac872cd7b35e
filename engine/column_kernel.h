// One column of a picture through the reference kernel, shared by both renderers.
#pragma once

#include <cstddef>

#include "engine/color_mapping.h"
#include "engine/fractal.h"
#include "engine/kernel.h"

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
