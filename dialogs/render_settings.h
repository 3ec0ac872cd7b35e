// The view and size settings that the "Render image" and "Fractal settings" dialogs hand to
// the main window; one set for the program, kept from one opening to the next.
#pragma once

struct RenderSettings {
    int resolutionIndex = 1;  // 0: 800 x 600, 1: 1024 x 768, 2: 1280 x 1024
    bool customResolution = false;
    long long customWidth = 0;  // as read, before any check
    long long customHeight = 0;
    double centerX = 0;
    double centerY = 0;
    double zoom = 1;
    int iterations = 0;
    double exponent = 2;
    double seedX = 0;  // the Julia settings dialog only
    double seedY = 0;
};
