// The start-up sequence of the process: first instance or later start.
#include "instance/startup.h"

#include "instance/handoff.h"
#include "instance/share_mem.h"
#include "platform/handoff_channel.h"
#include "platform/shared_block.h"

#include <memory>

namespace haldrix::instance {

namespace {

std::unique_ptr<TShMem> MakeHandOffShare() {
    auto share = std::make_unique<TShMem>();
    share->ShareName = kHandOffBlockName;
    share->Size = kHandOffBlockSize;
    share->ReadOnly = false;
    share->Timeout = -1;
    return share;
}

// Writes what the lock waits of the last steps left to say, one line each.
void ReportLockWaits(std::ostream& diagnostics) {
    const std::string notes = platform::TakeLockWaitNotes();
    for (std::size_t start = 0; start < notes.size();) {
        const std::size_t end = notes.find('\n', start);
        diagnostics << "haldrix: " << notes.substr(start, end - start) << "\n";
        start = end == std::string::npos ? notes.size() : end + 1;
    }
}

// Writes the command line (a zero area when it does not fit) into the block. False when the block
// cannot take it (cut short by another process: said on diagnostics); written tells whether
// the text went in (the writers' lock was had).
bool WriteCommandLine(TShMem& share, const std::string& commandLine, std::ostream& diagnostics,
                      bool& written) {
    std::optional<StagingAreaBytes> area = StageCommandLine(commandLine);
    if (!area) {
        diagnostics << "haldrix: the command line is " << commandLine.size() << " bytes long; at most "
                    << kStagingAreaSize - 1 << " can be handed over, so it was not handed over.\n";
        area.emplace();
    }
    const StagingWrite result = WriteStagingArea(share, *area);
    written = result == StagingWrite::Written;
    ReportLockWaits(diagnostics);
    if (result == StagingWrite::Refused) {
        diagnostics << "haldrix: " << share.LastError() << "\n";
        return false;
    }
    return true;
}

void PostOrSayWhy(platform::HandOffChannel& channel, std::ostream& diagnostics) {
    if (!channel.Post()) {
        diagnostics << "haldrix: "
                    << (channel.error().empty() ? std::string("the running instance could not be reached")
                                                : channel.error())
                    << "\n";
    }
}

} // namespace

const char* OutcomeName(StartupOutcome outcome) {
    switch (outcome) {
    case StartupOutcome::RegistrationRefused:
        return "registration-refused";
    case StartupOutcome::FirstNoView:
        return "first-no-view";
    case StartupOutcome::FirstLibraryFailed:
        return "first-library-failed";
    case StartupOutcome::FirstRan:
        return "first-ran";
    case StartupOutcome::LaterNotOpened:
        return "later-not-opened";
    case StartupOutcome::LaterNoView:
        return "later-no-view";
    case StartupOutcome::LaterLockKept:
        return "later-lock-kept";
    case StartupOutcome::LaterHandedOver:
        return "later-handed-over";
    }
    return "unknown";
}

StartupOutcome RunStartup(StartupWindow& window, platform::HandOffChannel& channel,
                          const std::string& commandLine, std::ostream& diagnostics) {
    // 1. The message first; without it nothing else happens.
    if (channel.Register() == 0) {
        diagnostics << "haldrix: " << channel.error() << "\n";
        // Started from a desktop or an IDE, standard error goes nowhere a user looks.
        window.ShowErrorBox(channel.error());
        return StartupOutcome::RegistrationRefused;
    }
    // 2-3.
    auto share = MakeHandOffShare();

    // 4. Whoever creates the block is the first instance.
    const bool created = share->CreateShare();
    ReportLockWaits(diagnostics);
    if (created) {
        if (!channel.Listen()) {
            diagnostics << "haldrix: later starts cannot reach this one: " << channel.error() << "\n";
        }
        // 5-6. Own command line into the block, like any start (a kept lock skips it).
        bool written = false;
        if (!WriteCommandLine(*share, commandLine, diagnostics, written)) {
            share->CloseShare();
            return StartupOutcome::FirstNoView;
        }
        // 7. The own broadcast, which the own receiver ignores.
        channel.Post();
        // 8.
        const Status library = window.LoadProgrammerLibrary();
        if (!library.ok()) {
            std::string text = kLibraryLoadFailedText;
            if (!library.error().message.empty()) {
                text += "\n\n" + library.error().message;
            }
            window.ShowErrorBox(text);
            share->CloseShare();
            return StartupOutcome::FirstLibraryFailed;
        }
        // 9-11.
        window.InitialiseApplication(kApplicationTitle);
        window.CreateWindows(commandLine);
        window.AttachHandOffReceiver(channel);
        window.RunMessageLoop();
        share->CloseShare();
        return StartupOutcome::FirstRan;
    }

    // L1. A block that cannot be opened still gets the message.
    const bool opened = share->OpenShare();
    ReportLockWaits(diagnostics);
    if (!opened) {
        share.reset();
        PostOrSayWhy(channel, diagnostics);
        return StartupOutcome::LaterNotOpened;
    }
    // L2-L3.
    bool written = false;
    if (!WriteCommandLine(*share, commandLine, diagnostics, written)) {
        share->CloseShare();
        return StartupOutcome::LaterNoView;
    }
    share->CloseShare();
    share.reset();
    if (!written) {
        diagnostics << "haldrix: the command line was not handed over to the running instance.\n";
        return StartupOutcome::LaterLockKept;
    }
    // L4.
    PostOrSayWhy(channel, diagnostics);
    return StartupOutcome::LaterHandedOver;
}

} // namespace haldrix::instance
