#include "image/ok.h"
#include "ui/form_main.h"
