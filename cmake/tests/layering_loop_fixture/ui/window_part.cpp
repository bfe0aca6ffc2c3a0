#include "ui/window_part.h"
