// haldrix-cli's device commands. Each takes its parsed options and returns the exit code
// (see cli/device_command.h).
//
//   detect             shows the chip identity ("FT900 rev 2: detected, 0.05 s")
//   erase              erases the flash and resets the target by software
//   write FILE         loads FILE (.hex, .ihx, .ihex: Intel HEX, .bin: raw image, or as
//                      --from says; --strict refuses a file with warnings), writes the whole
//                      256 KiB image, resets by software and compares the CRCs; with
//                      --repeat unit after unit, with serial numbers and a record
//   units --db FILE    lists the units of the production records
//   reset [--hardware] resets the target by software, or by hardware (falling back to
//                      software when the programmer cannot, and saying so)
//   verify FILE        compares the flash CRC with FILE's CRC under the library's algorithm
//   blank              the same against the erased image
#pragma once

#include "checksums/crc_catalogue.h"
#include "cli/device_command.h"

#include <string>

namespace haldrix::cli {

struct WriteOptions {
    std::string file;
    bool repeat = false;
    unsigned count = 0; // 0: until Ctrl+C
    std::string serial; // ADDR:FIRST[:STEP[:LAST]], empty for none
    bool serialOverwrite = false;
    std::string db;      // the production records (a SQLite file or a postgresql:// location), empty for none
    std::string station; // the name on the records' rows, empty for the host name
    std::string dbGroup; // the group the records files are shared with, empty: the user's alone
    std::string log;
    std::string from;           // "hex", "bin" or empty: the format by the name (cli/firmware_file.h)
    bool strict = false;        // refuse a file with any warning
    bool skipIdentical = false; // nothing is written when the flash CRC equals the image's
    std::string crc;            // the CRC algorithm's name for --skip-identical, empty: learned
    std::string rework;         // --rework SERIAL: the board gets its own serial again, empty: none
    std::string serialList;     // --serial-list ADDR:FILE, empty for none
    std::string encoding;       // --encoding u32le|u32be|mac48|ascii:N, empty: u32le
    std::string operatorName;   // --operator, on every unit's row
    std::string workOrder;      // --work-order
    std::string lot;            // --lot
    std::string boardIdFrom;    // --board-id-from stdin|FILE: a line per unit, the board's identity
};

// units --db FILE [--serial N] [--since TIME] [--operator NAME] [--work-order WO] [--lot LOT]
// [--board-id ID] [--csv]
struct UnitsOptions {
    std::string db;
    std::string dbGroup; // as write's
    std::string serial;  // a number (decimal or 0x), empty for every unit
    std::string since;   // an ISO 8601 UTC date or time, empty for every unit
    bool csv = false;
    bool summary = false; // per station and hour: units, ok, failed, yield, units per hour
    // Exact matches, each empty for every unit.
    std::string operatorName;
    std::string workOrder;
    std::string lot;
    std::string boardId;
};

// job create|list|close --db FILE [--file FILE [--serial ADDR:FIRST[:STEP[:LAST]] | --serial-list
// ADDR:FILE] [--encoding E] [--name NAME]]
struct JobOptions {
    std::string action; // "create", "list" or "close"
    std::string db;
    std::string dbGroup;
    std::string file;   // create
    std::string from;   // create: "hex", "bin" or empty
    std::string serial; // create: the plan, empty for none
    bool serialOverwrite = false;
    std::string name;       // create: empty for the file's name
    std::string serialList; // create: --serial-list ADDR:FILE, empty for none
    std::string encoding;   // create: --encoding, empty: u32le
};

// verify FILE / blank [--crc NAME].
struct FlashCheckOptions {
    std::string file; // verify
    std::string from; // verify: "hex", "bin" or empty (the format by the name)
    std::string crc;  // a catalogue name, empty: the learned algorithm
};

// image is the program's code image: a command loads its file into it and programs or
// compares it; the device commands that write nothing hand it to the session unchanged.
int DetectCommand(const OutputOptions& output, const CodeImage& image);
int EraseCommand(const OutputOptions& output, const CodeImage& image);
int WriteCommand(const OutputOptions& output, const WriteOptions& options, CodeImage& image);
int ResetCommand(const OutputOptions& output, bool hardware, const CodeImage& image);
int UnitsCommand(const OutputOptions& output, const UnitsOptions& options);
int JobCommand(const OutputOptions& output, const JobOptions& options, CodeImage& image);
int VerifyCommand(const OutputOptions& output, const FlashCheckOptions& options, CodeImage& image);
int BlankCommand(const OutputOptions& output, const FlashCheckOptions& options, const CodeImage& image);

// The catalogue algorithm named (the parser accepts only catalogue names), nullptr for none.
const Crc16Algorithm* NamedCrc(const std::string& name);

} // namespace haldrix::cli
