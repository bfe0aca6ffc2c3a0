// The font configuration read ahead with fontconfig, the library Qt asks for fonts on Linux:
// FcInit loads the configuration once per process, and Qt's later FcInit finds it loaded.
//
// The reading thread is kept off the processor the start-up is running on when the process may
// use others: a new thread is put beside its creator, and there it would take the creator's turn
// (the start-up waiting milliseconds while other processors idle) instead of running beside it.
#include "ui/font_preload.h"

#include <cstddef>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>
#include <system_error>

namespace haldrix::ui {
namespace {

// Every processor the process may use except the one this thread runs on; false when there is
// no other (or the system does not say).
bool OtherProcessors(cpu_set_t& others) {
    CPU_ZERO(&others);
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || sched_getaffinity(0, sizeof others, &others) != 0) {
        return false;
    }
    CPU_CLR(static_cast<std::size_t>(here), &others);
    return CPU_COUNT(&others) > 0;
}

} // namespace

FontPreload::FontPreload() {
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration itself when it first needs a font.
        return;
    }
    cpu_set_t others;
    if (OtherProcessors(others)) {
        // Refused or not: the thread reads all the same.
        (void)pthread_setaffinity_np(thread_.native_handle(), sizeof others, &others);
    }
}

FontPreload::~FontPreload() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace haldrix::ui
