// The window side of the start-up, as the start-up sequence sees it.
//
// The start-up sequence (instance/startup.h) decides whether this start is the first instance or
// a later one; only the first instance calls into its StartupWindow, in this order:
//
//   LoadProgrammerLibrary()          a failure is shown through ShowErrorBox(), then the end
//   InitialiseApplication(title)     the application object gets the title "Haldrix For FT90x"
//   CreateWindows(commandLine)       main window, Options, About, File Information, History, dump
//   AttachHandOffReceiver(channel)   watch the channel before any message is dispatched
//   RunMessageLoop()                 returns when the main window has closed
//
// A later start calls none of these, so a StartupWindow must not touch the window system before
// its first call (a later start never opens a display connection and never shows anything).
// The program's implementation is haldrix::ui::CreateWindowPart() in ui/window_part.h; tests
// use stubs that record the calls.
#pragma once

#include "platform/result.h"

#include <string>

namespace haldrix::platform {
class HandOffChannel;
}

namespace haldrix::instance {

class StartupWindow {
  public:
    virtual ~StartupWindow() = default;

    // Loads the programmer library; it stays loaded for the life of the process. A failure's
    // message is the reason the system gave together with the places that were searched (shown
    // below "Failed to load FT9DebugLib.dll").
    virtual Status LoadProgrammerLibrary() = 0;

    // The message-box seam: a modal box with an error icon, the text and one OK button.
    // Returns when the user has closed it. May be the first call (before InitialiseApplication).
    virtual void ShowErrorBox(const std::string& text) = 0;

    // Initialises the application object and sets the application title.
    virtual void InitialiseApplication(const std::string& title) = 0;

    // Creates the six windows in their order; only the main window is shown. commandLine is
    // this start's own command line, the job the main window carries out first.
    virtual void CreateWindows(const std::string& commandLine) = 0;

    // Starts the hand-off receiver on the channel (on the program's side:
    // haldrix::instance::HandOffReceiver from instance/handoff_receiver.h, whose reports the
    // main window takes).
    // The channel outlives the message loop.
    virtual void AttachHandOffReceiver(platform::HandOffChannel& channel) = 0;

    // Runs the message loop; returns when the main window has closed.
    virtual void RunMessageLoop() = 0;

  protected:
    StartupWindow() = default;
    StartupWindow(const StartupWindow&) = delete;
    StartupWindow& operator=(const StartupWindow&) = delete;
};

} // namespace haldrix::instance
