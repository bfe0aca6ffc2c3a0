#include "device/programmer.h"
