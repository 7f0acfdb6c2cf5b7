// Built as part of mosaic/, which knows nothing of the program around it: this
// include must not find its header.
#include "pictures/reading.h"
