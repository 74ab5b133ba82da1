/* Calls that hand the C interface a number in an enum's place, as a C host may: in C an enum holds any int,
 * so the test reaches the module's check of the raw value without a C++ load of a value the enum lacks. */
#include "app/include/armod/armod.h"

int CallCameraFrameWithFormat(armod_module* module, const void* pixels, int width, int height, int stride,
                              int format) {
  return armod_camera_frame(module, pixels, width, height, stride, (armod_pixel_format)format, NULL, 0);
}

int CallTouchWithPhase(armod_module* module, int phase) {
  return armod_touch(module, 0, (armod_touch_phase)phase, 1, 1);
}
