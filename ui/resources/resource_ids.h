// The numbers of the program's resources: the one table that the dialog templates, the menus
// and the code addressing them share. The numbers are fixed; the dialogs' Parts and the tests
// know them.
#pragma once

namespace resources {

enum DialogId : int {
    kRenderImageDialog = 102,
    kFractalSettingsDialog = 105,  // the Mandelbrot set's
    kMoveAnimationDialog = 106,
    kExponentAnimationDialog = 107,
    kJuliaSetDialog = 108,
    kSaveImageProgress = 109,
    kJuliaAnimationDialog = 110,
    kComputingAnimation = 111,
    kSmallPlayer = 112,          // for frames of 320 x 256
    kMediumPlayer = 113,         // 640 x 512
    kLargePlayer = 114,          // 800 x 640
    kJuliaSettingsDialog = 115,  // "Fractal settings" of a Julia set
    kCustomPaletteDialog = 116,
    kSaveVideoProgress = 117,
};

enum MenuId : int {
    kMandelbrotMenu = 101,
    kJuliaMenu = 116,  // the same without "Palette 3"
};

// Menu commands, the low word of WM_COMMAND.
enum CommandId : unsigned {
    kExit = 40001,
    kSaveImage = 40003,
    kExponentAnimation = 40004,
    kMandelbrot = 40006,
    kJulia = 40007,
    kFractalSettings = 40008,
    kResetSettings = 40009,
    kStartRecording = 40011,
    kStopRecording = 40012,
    kComputeZoomAnimation = 40013,
    kBlurNone = 40014,
    kBlurLight = 40015,
    kBlurStrong = 40016,
    kJuliaAnimation = 40017,
    kMoreIterations = 40018,
    kFewerIterations = 40019,
    kClassic = 40020,
    kSmooth = 40021,
    kEditCustomPalette = 40022,
    kRecordFullPath = 40023,
    kPalette1 = 40030,
    kPalette2 = 40031,
    kCustomPalette = 40032,
    kPalette3 = 40033,
    kOpenParameters = 40034,  // beyond the original menus: the parameter files
    kSaveParameters = 40035,
};

// Controls of the templates. A number stands for the same kind of field in every dialog that
// has it; the dialogs name what it holds for them.
enum ControlId : int {
    // The standard buttons, whose ids are also the results their dialogs end with
    // (winsys::IDOK, winsys::IDCANCEL).
    kOkButton = 1,
    kCancelButton = 2,
    kChoiceList = 1000,  // resolution, preview quality, frame size
    kPositionX = 1001,   // also the real part of a seed
    kFrameCount = 1002,
    kPositionY = 1003,  // also the imaginary part of a seed
    kFramesPerSecond = 1004,
    kZoom = 1005,
    kInitialExponent = 1006,
    kIterations = 1007,
    kFinalExponent = 1008,
    kCustomResolution = 1009,
    kExponent = 1010,
    kCustomWidth = 1011,
    kCustomHeight = 1012,
    kProgress = 1013,
    kRenderExponent = 1014,
    kFramesBetweenSteps = 1016,
    kNumberOfSteps = 1017,
    kSaveToFile = 1018,
    kFrameSlider = 1019,
    kPartialSteps = 1020,
    kPlayButton = 1021,
    kStopButton = 1022,
    kStepBackButton = 1023,
    kStepForwardButton = 1024,
    kSeedR = 1025,
    kSeedI = 1026,
    kIntervalSize = 1027,
    kIncrement = 1028,
    kHue = 1030,
    kSaturation = 1031,
    kValue = 1032,
    kRed = 1033,
    kGreen = 1034,
    kBlue = 1035,
    kColorCount = 1036,
    kRefresh = 1037,
    kRealTimePreview = 1038,
    kSmoothColoring = 1039,
    kPreviewIterations = 1040,
    kPlusIterations = 1041,
    kMinusIterations = 1042,
    kConstantZoomSpeed = 1043,
};

// The player's button images.
enum BitmapId : int {
    kPlayImage = 200,
    kPauseImage = 201,
    kStepBackImage = 202,
    kStepForwardImage = 203,
    kStopImage = 204,
};

}  // namespace resources
