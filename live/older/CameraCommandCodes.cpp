/*
 * Maps camera buttons, presets and forced outputs to the numbers an older-generation server takes
 * on its control connection.
 */
#include "live/older/CameraCommandCodes.h"

namespace ambro::live {

int olderGenerationCameraCode(ptz::DomeAction action) {
    using ptz::DomeAction;
    switch (action) {
        case DomeAction::PanLeft: return 1;
        case DomeAction::PanRight: return 2;
        case DomeAction::TiltUp: return 3;
        case DomeAction::TiltDown: return 4;
        case DomeAction::ZoomIn: return 5;
        case DomeAction::ZoomOut: return 6;
        case DomeAction::Home: return 7;
        case DomeAction::AutoMove: return 8;
        case DomeAction::FocusNear: return 9;
        case DomeAction::FocusFar: return 10;
        case DomeAction::AutoFocus: return 16;
    }
    // An action not listed in the switch gives 0.
    return 0;
}

// For example, preset 3 gives 49.
int olderGenerationPresetCode(int presetNumber) { return 46 + presetNumber; }

// For example, output 5 gives 35.
int olderGenerationOutputValue(int output) { return output + 30; }

}  // namespace ambro::live
