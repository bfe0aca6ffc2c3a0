// One unit of a production run, step by step, in the order that keeps the serial rule (a
// serial number goes to at most one board, and only to a board that is written):
//
//   identify  the programmer opens and the chip answers (the operations);
//   check     when the run has a serial plan and records (or --skip-identical), the board's
//             flash CRC is read and compared with those recorded after this station's last good writes of
//             this image (production/recognised_board.h): a board that holds one is not written and takes no
//             serial; with --skip-identical, a board that holds the image itself is not written either;
//   claim     the records take the unit's serial (the plan's next number, or the list's next
//             value) and write its row "writing" with who made it, for what and the board's
//             identity, committed (without records: the plan's first serial, for the one unit
//             of such a run);
//   stamp     the serial goes into a copy of the image given, in the run's encoding (the
//             image itself is not changed);
//   write     that copy goes to the board, which is reset and its flash CRC read back
//             (verify: it must equal the write's CRC of the image);
//   record    Record completes the unit's row with how it ended.
//
// A rework (--rework SERIAL) has the same steps: the check refuses a board that holds another
// recorded unit's serial; the claim writes a rework row naming the unit that got SERIAL (its
// image must be this one) and takes no serial; the stamp puts SERIAL in again.
//
// Nothing goes to the board before its claim is committed; nothing is claimed before the
// check. No console and no global: what is to be said comes back in the outcome, and the
// waits for a records server that does not answer go through the view.
#pragma once

#include "checksums/crc_catalogue.h"
#include "device/programming_operations.h"
#include "image/code_buffer.h"
#include "production/serial_encoding.h"
#include "production/serial_numbers.h"
#include "records/production_records.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace haldrix::production {

// What the steps ask of the one running them.
class UnitView {
  public:
    virtual ~UnitView() = default;
    // A records call failed with failure: true when the records answer again (after a wait
    // the view shows) and the call is to be tried once more; false when the failure is the
    // call's own or the run is being stopped.
    virtual bool AwaitRecords(const std::string& failure) = 0;
    // Whether the run is being stopped (Ctrl+C): a claim that failed is not tried again.
    virtual bool Stopping() = 0;
};

struct UnitSetup {
    records::ProductionRecords* records = nullptr; // nothing: no records
    std::optional<SerialPlan> plan;
    std::string station;
    const CodeImage* image = nullptr; // the image to stamp and write; must outlive the steps
    std::string imageSha256;          // of image, before any serial
    // The chip's name on the unit's row ("FT900 rev 2") from its identity.
    std::function<std::string(std::uint32_t)> chipName;
    // --rework SERIAL: the board gets the serial it got before (records and a plan needed);
    // the claim is a rework row naming that unit, and no serial is taken.
    std::optional<std::uint32_t> rework;
    // How the serial goes into the image: a plan's numbers as encoding says (checked against
    // the plan's LAST before: CheckCounterEncoding), a list's values too.
    SerialEncoding encoding = {};
    // --serial-list: the records' list gives each unit its value, written at this address
    // (records needed, no plan).
    std::optional<std::uint32_t> listAddress = {};
    // The run's operator, work order and lot, put on every unit's row; the board's identity is
    // the unit's own (the facts given to Program).
    records::Traceability trace = {};
};

// Why a unit stopped before its write.
enum class UnitStop {
    None,       // written (or it failed before the check: no programmer, no chip, no CRC)
    Refused,    // the records refused the claim, moved, or have no serial left: refusal says
    Recognised, // the board holds a recorded unit's image and serial: heldBy
    Identical,  // --skip-identical: the board holds the image
    Abandoned,  // the records did not answer and the run was stopped: nothing taken
};

// The unit's steps by name, in the order taken.
inline constexpr const char* kIdentify = "identify";
inline constexpr const char* kCheck = "check";
inline constexpr const char* kClaim = "claim";
inline constexpr const char* kStamp = "stamp";
inline constexpr const char* kWrite = "write";

struct UnitOutcome {
    OperationResult operation;
    records::UnitClaim claim;
    UnitStop stop = UnitStop::None;
    std::string refusal;                        // Refused
    std::optional<records::UnitRow> heldBy;     // Recognised
    std::optional<std::uint16_t> boardCrc;      // the flash CRC read before the claim (when compared)
    std::optional<records::ReworkClaim> rework; // a rework's claim
    std::vector<std::string> steps;             // the steps taken
};

class UnitSteps {
  public:
    UnitSteps(UnitSetup setup, UnitView& view);

    // identify, check, claim, stamp and write (with its verify) for the unit facts
    // describes (its chip is filled in when it answers, and the run's traceability beside the
    // board's identity that facts holds). identicalCrc, when given, is the
    // image's CRC under the library's algorithm: a board whose flash CRC equals it is not
    // written (--skip-identical). libraryCrc, when known, is the library's CRC algorithm: the
    // check compares a unit whose write was interrupted by its image's CRC under it.
    UnitOutcome Program(ProgrammingOperations& operations, records::UnitStart& facts,
                        std::optional<std::uint16_t> identicalCrc = std::nullopt,
                        const Crc16Algorithm* libraryCrc = nullptr);

    // record: completes the claimed row (or writes the whole row of a unit without a claim);
    // a rework's: its rework row.
    Status Record(const records::UnitClaim& claim, const records::UnitStart& facts,
                  const records::UnitEnd& end);

  private:
    // The bytes of the unit's serial (a counter's number or a list's value), nothing for none;
    // a failure when it cannot be written so.
    Result<std::optional<std::vector<std::uint8_t>>> SerialBytes(const std::optional<std::uint32_t>& serial,
                                                                 const std::string& value) const;
    std::uint32_t SerialAddress() const {
        return setup_.listAddress ? *setup_.listAddress : setup_.plan->address;
    }
    // The check's and the claim's decision, asked between the flash CRC read and the write.
    const CodeImage* Decide(UnitOutcome& outcome, records::UnitStart& facts,
                            const OperationResult& identified, std::optional<std::uint16_t> flashCrc,
                            std::optional<std::uint16_t> identicalCrc, const Crc16Algorithm* libraryCrc);

    UnitSetup setup_;
    UnitView& view_;
    std::optional<records::ReworkClaim> rework_; // the current unit's, for Record
    std::unique_ptr<CodeImage> stamped_;         // the image with the unit's serial
};

} // namespace haldrix::production
