#pragma once

// Lets screen readers see the volume slider (object name "SLD_VOLUME") in levels 1 to 4,
// "level 2 of 4", instead of the arm positions 0 to 75 that the window works with. Install
// before anything asks for the slider's accessible interface.
void installVolumeAccessible();
