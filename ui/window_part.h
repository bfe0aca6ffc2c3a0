// The window side of the program's start-up: the programmer library, the application
// object, the six windows, the hand-off receiver and the event loop.
#pragma once

#include "instance/startup_window.h"

#include <memory>

namespace haldrix::ui {

// The program's StartupWindow. argc and argv must outlive it (the application object keeps
// them). Nothing touches the window system before the first call that needs it.
std::unique_ptr<instance::StartupWindow> CreateWindowPart(int& argc, char** argv);

} // namespace haldrix::ui
