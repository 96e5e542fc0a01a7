#pragma once

// Lets screen readers see the volume slider (object name "SLD_VOLUME") in the levels 0 (silent)
// to 3 that the bus and kxtunectl count in, "level 2 of 3", instead of the arm positions 0 to 75
// that the window works with. Install before anything asks for the slider's accessible
// interface.
void installVolumeAccessible();
