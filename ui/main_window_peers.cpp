// The main window's wiring to the settings store and the other windows.
#include "ui/main_window_peers.h"

#include "image/code_buffer.h"
#include "ui/form_about.h"
#include "ui/form_changes.h"
#include "ui/form_code.h"
#include "ui/form_finfo.h"
#include "ui/form_settings.h"
#include "ui/window_placement.h"

#include <QString>

namespace haldrix {

void ProgramPeers::ReadRecentAndPositions(RecentAndPositions& values) {
    haldrix::ReadRecentAndPositions(store_, values);
}

void ProgramPeers::WriteRecentAndPositions(const RecentAndPositions& values) {
    haldrix::WriteRecentAndPositions(store_, values);
}

OptionValues ProgramPeers::ReadOptions() {
    if (windows_.settings != nullptr) {
        options_ = windows_.settings->ReadOptions();
        optionsComplete_ = windows_.settings->LastReadComplete();
    } else {
        optionsComplete_ = haldrix::ReadOptions(store_, options_);
    }
    return options_;
}

bool ProgramPeers::AutoReloadChecked() {
    return windows_.settings != nullptr ? windows_.settings->AutoHexReloadChecked() : options_.autoHexReload;
}

bool ProgramPeers::ShowOptionsDialog() {
    if (windows_.settings == nullptr) {
        return false;
    }
    ui::OpenAboveProgram(*windows_.settings, windows_.main);
    return windows_.settings->Execute();
}

bool ProgramPeers::HintsDisabledChecked() {
    return windows_.settings != nullptr ? windows_.settings->Options().hintsDisabled : options_.hintsDisabled;
}

bool ProgramPeers::AskBeforeEraseChecked() {
    return windows_.settings != nullptr ? windows_.settings->Options().askBeforeErase
                                        : options_.askBeforeErase;
}

bool ProgramPeers::DumpVisible() {
    return windows_.dump != nullptr && windows_.dump->isVisible();
}

void ProgramPeers::ToggleDump() {
    if (windows_.dump == nullptr) {
        return;
    }
    if (windows_.dump->isVisible()) {
        windows_.dump->hide();
    } else {
        windows_.dump->show();
    }
}

void ProgramPeers::CloseDump() {
    if (windows_.dump != nullptr) {
        windows_.dump->close();
    }
}

void ProgramPeers::RefreshDumpHeader() {
    if (windows_.dump != nullptr) {
        windows_.dump->RefreshDumpHeader();
    }
}

void ProgramPeers::ShowFileInfo(const std::string& path) {
    if (windows_.fileInfo != nullptr) {
        ui::OpenAboveProgram(*windows_.fileInfo, windows_.main);
        windows_.fileInfo->OpenFor(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
    }
}

void ProgramPeers::ShowAbout() {
    if (windows_.about != nullptr) {
        windows_.about->ShowCentred();
    }
}

void ProgramPeers::ShowHistory() {
    if (windows_.history != nullptr) {
        windows_.history->ShowHistory();
    }
}

void ProgramPeers::CloseAboutAndHistory() {
    // The casts give the two window classes one common type, which the braced list needs.
    for (QWidget* window : {static_cast<QWidget*>(windows_.about), static_cast<QWidget*>(windows_.history)}) {
        if (window != nullptr && window->isVisible()) {
            window->close();
        }
    }
}

} // namespace haldrix
