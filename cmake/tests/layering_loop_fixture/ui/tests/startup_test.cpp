#include "app/startup.h"
#include "ui/window_part.h"
