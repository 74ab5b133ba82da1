// The shared module library's own translation unit: everything it exports comes from the module's static
// library, linked whole (armod.h, module.h, simulated_device.h).
#include "include/armod/armod.h"
#include "include/armod/module.h"
