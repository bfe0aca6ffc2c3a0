// Reads the system's font configuration on a thread of its own while the application object
// starts, so that the first font a window measures does not wait for it: on Linux fontconfig
// reads its configuration files and caches (some milliseconds, before the window can be
// sized); on Windows there is nothing to read ahead.
#pragma once

#include <thread>

namespace haldrix::ui {

class FontPreload {
  public:
    FontPreload();  // starts the reading (without a thread, the first font reads it as before)
    ~FontPreload(); // waits for it
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

  private:
    std::thread thread_;
};

} // namespace haldrix::ui
