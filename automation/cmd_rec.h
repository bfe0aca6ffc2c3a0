// The pending command job: which steps a command line (or an Alt shortcut) asked for.
//
// Whoever owns the job runner owns the record it works on (the main window in the program,
// each test its own). ParseCommandLine clears and fills it; the job runner clears each flag
// as it carries the step out and clears bActive when the job ends.
#pragma once

#include <cstdint>
#include <string>

namespace haldrix {

struct TCmdRec {
    bool bActive = false;       // a job is pending; cleared by the job's last step
    std::string sMCU;           // P word: the device name (consumed by a step with no effect)
    std::string sHEX;           // F word (only if the file exists) or the CurrentFile fallback
    bool bHEXcode = false;      // an F word was seen, or the fallback named a file
    bool bREAD = false;         // R (no step acts on it)
    bool bWRITE = false;        // W; dropped when no file is named
    bool bVERIFY = false;       // V (no step acts on it)
    bool bERASE = false;        // E
    bool bBLANKCHK = false;     // B (no step acts on it)
    std::int32_t iCODEPROT = 0; // UON gives 1, UOFF gives -1 (no step acts on it)
    bool bDEBUG = false;        // DBG: the write step includes the boot file
    bool bTimeBench = false;    // TON (cleared by the job, otherwise unused)
    bool bOPTIONS = false;      // O: the Options dialog opens first
    bool bQUIT = false;         // Q: close the program when the job ends

    bool operator==(const TCmdRec&) const = default;
};

// Booleans false, strings empty, iCODEPROT 0.
void ClearCmdRec(TCmdRec& rec);

} // namespace haldrix
