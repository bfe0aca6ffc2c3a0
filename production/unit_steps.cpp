// A production unit's steps, in the order that keeps the serial rule.
#include "production/unit_steps.h"

#include "production/recognised_board.h"

namespace haldrix::production {

// Takes one board from identification to write, letting the programming operations call back into
// a decision that either hands over an image or stops the unit. Program starts the unit and
// supplies Decide as that callback; Decide checks the board, claims the serial and stamps it, and
// Record later closes the row that was claimed. The two halves share rework_, and the image to
// write lives in stamped_, so an object handles one unit at a time and Record must come before the
// next Program. The view is held by reference and must outlive the object.
UnitSteps::UnitSteps(UnitSetup setup, UnitView& view)
    : setup_(std::move(setup)), view_(view), stamped_(std::make_unique<CodeImage>()) {}

UnitOutcome UnitSteps::Program(ProgrammingOperations& operations, records::UnitStart& facts,
                               std::optional<std::uint16_t> identicalCrc, const Crc16Algorithm* libraryCrc) {
    UnitOutcome outcome;
    // Record chooses the row to finish by this field, so a claim left from the previous unit would
    // make it complete that unit's rework row instead.
    rework_.reset();
    // The board's flash is read only when something is compared with it.
    const bool check = (setup_.records != nullptr && (setup_.plan || setup_.listAddress)) || identicalCrc;
    // Decide runs inside this call and fills outcome through the captured reference.
    // outcome.operation is assigned only once the call returns, which is why Decide takes the
    // chip's identity from identified instead.
    outcome.operation = operations.WriteAfterCheck(
        check, [&](const OperationResult& identified, std::optional<std::uint16_t> flashCrc) {
            return Decide(outcome, facts, identified, flashCrc, identicalCrc, libraryCrc);
        });
    // Decide pushes "identify" before anything else, so an empty list means that it was never
    // asked.
    if (outcome.steps.empty() && outcome.operation.chipIdentity != 0) {
        outcome.steps.push_back(kIdentify); // the chip answered; its flash CRC did not
    }
    if (!outcome.steps.empty() && outcome.steps.back() == kStamp) {
        outcome.steps.push_back(kWrite);
    }
    return outcome;
}

// A non-empty value wins over serial, so a list's text is encoded as given and a number only when
// there is no text. Callers must tell three results apart: a failure, bytes to stamp, and success
// holding an empty optional, which means that the unit has no serial.
Result<std::optional<std::vector<std::uint8_t>>>
UnitSteps::SerialBytes(const std::optional<std::uint32_t>& serial, const std::string& value) const {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    if (!value.empty()) {
        auto bytes = EncodeValue(setup_.encoding, value);
        if (!bytes.ok()) {
            return Fail("the serial " + value + " cannot be written as " + EncodingText(setup_.encoding) +
                        ": " + bytes.error().message);
        }
        return Bytes(std::move(*bytes));
    }
    if (serial) {
        auto bytes = EncodeNumber(setup_.encoding, *serial);
        if (!bytes.ok()) {
            return bytes.error();
        }
        return Bytes(std::move(*bytes));
    }
    return Bytes();
}

const CodeImage* UnitSteps::Decide(UnitOutcome& outcome, records::UnitStart& facts,
                                   const OperationResult& identified, std::optional<std::uint16_t> flashCrc,
                                   std::optional<std::uint16_t> identicalCrc,
                                   const Crc16Algorithm* libraryCrc) {
    // identify: the chip has answered.
    outcome.steps.push_back(kIdentify);
    facts.chipId = identified.chipIdentity;
    facts.chip = setup_.chipName ? setup_.chipName(identified.chipIdentity) : std::string();
    // Copied field by field because facts.trace already holds the board's own identity, which
    // assigning the whole of setup_.trace would overwrite.
    facts.trace.operatorName = setup_.trace.operatorName;
    facts.trace.workOrder = setup_.trace.workOrder;
    facts.trace.lot = setup_.trace.lot;
    records::ProductionRecords* records = setup_.records;
    const bool serials = setup_.plan || setup_.listAddress;

    // check: the board's flash CRC, before anything is taken for it.
    outcome.steps.push_back(kCheck);
    outcome.boardCrc = flashCrc;
    if (records != nullptr) {
        if (const Status here = records->StillInPlace(); !here.ok()) {
            outcome.stop = UnitStop::Refused;
            outcome.refusal = "the records are no longer where they were opened: " + here.error().message;
            return nullptr;
        }
    }
    // Past this point a list address implies records and no plan, which the choice of serial
    // source below and SerialAddress rely on.
    if (setup_.listAddress && (records == nullptr || setup_.plan || setup_.rework)) {
        outcome.stop = UnitStop::Refused;
        outcome.refusal = records == nullptr ? "a serial list needs the records (--db)"
                          : setup_.plan      ? "a serial list and a serial plan cannot both be given"
                                        : "--rework takes a counter's serial; a list's value is not reworked";
        return nullptr;
    }
    if (records != nullptr && serials && flashCrc) {
        // Every unit of a plan holds its own serial, so its flash CRC is its own.
        auto recent = records->RecentWrites(setup_.station, setup_.imageSha256, kRecentUnitsCompared);
        // The loop ends on success, on a stop, or when the view declines another try. Stopping is
        // asked again afterwards because a declined try can mean either a stop (Abandoned) or a
        // failure of the call itself (Refused).
        while (!recent.ok() && !view_.Stopping() && view_.AwaitRecords(recent.error().message)) {
            recent = records->RecentWrites(setup_.station, setup_.imageSha256, kRecentUnitsCompared);
        }
        if (!recent.ok() && view_.Stopping()) {
            outcome.stop = UnitStop::Abandoned;
            return nullptr;
        }
        if (!recent.ok()) {
            outcome.stop = UnitStop::Refused;
            outcome.refusal = "the records cannot be read: " + recent.error().message;
            return nullptr;
        }
        // An interrupted unit's image: the image with its serial, under the library's CRC.
        const auto imageCrc = [&](const records::UnitRow& unit) -> std::optional<std::uint16_t> {
            const auto bytes = SerialBytes(unit.serial, unit.serialValue);
            if (libraryCrc == nullptr || !bytes.ok() || !*bytes) {
                return std::nullopt;
            }
            *stamped_ = *setup_.image;
            StampBytes(*stamped_, SerialAddress(), **bytes);
            return ComputeCrc16(*libraryCrc, *stamped_);
        };
        auto held = RecognisedBoard(*flashCrc, *recent, imageCrc);
        // Both sides are optionals, so a recognised unit without a number also counts as
        // different. With a rework of 41, a board holding 57 is refused, while one holding 41
        // passes this test and the next and goes on to the claim.
        if (held && setup_.rework && held->serial != setup_.rework) {
            // Its own serial again, never another board's.
            outcome.stop = UnitStop::Refused;
            outcome.refusal =
                "this board holds " +
                (held->serial ? "serial " + std::to_string(*held->serial) : std::string("another unit")) +
                " (unit " + std::to_string(held->unit) + " of " + held->station + "), not serial " +
                std::to_string(*setup_.rework) + ": not reworked";
            return nullptr;
        }
        if (held && !setup_.rework) {
            outcome.stop = UnitStop::Recognised;
            outcome.heldBy = std::move(held);
            return nullptr;
        }
    }
    // Applies without records too, and stands before the claim so that a skipped board uses up no
    // serial.
    if (identicalCrc && flashCrc && *identicalCrc == *flashCrc) {
        outcome.stop = UnitStop::Identical;
        return nullptr;
    }

    // claim: the serial and the row "writing", committed before anything goes out.
    outcome.steps.push_back(kClaim);
    if (records != nullptr && setup_.rework) {
        auto claimed = records->StartRework(*setup_.rework, setup_.imageSha256);
        while (!claimed.ok() && !view_.Stopping() && view_.AwaitRecords(claimed.error().message)) {
            claimed = records->StartRework(*setup_.rework, setup_.imageSha256);
        }
        if (!claimed.ok()) {
            outcome.stop = view_.Stopping() ? UnitStop::Abandoned : UnitStop::Refused;
            outcome.refusal = "the board cannot be reworked: " + claimed.error().message;
            return nullptr;
        }
        // Kept twice: rework_ tells Record which row to finish, outcome.rework tells the caller.
        // Only the claim's serial is filled in, so the stamp encodes it as a number.
        rework_ = *claimed;
        outcome.rework = *claimed;
        outcome.claim.serial = setup_.rework;
    } else if (records != nullptr) {
        // A run with neither list nor plan still claims a row, with None as its source.
        const records::SerialSource source = setup_.listAddress ? records::SerialSource::List
                                             : setup_.plan      ? records::SerialSource::Counter
                                                                : records::SerialSource::None;
        auto claimed = records->StartUnit(facts, source);
        while (!claimed.ok() && !view_.Stopping() && view_.AwaitRecords(claimed.error().message)) {
            claimed = records->StartUnit(facts, source);
        }
        if (!claimed.ok() && view_.Stopping()) {
            outcome.stop = UnitStop::Abandoned; // no serial taken, nothing written
            return nullptr;
        }
        if (!claimed.ok()) {
            outcome.stop = UnitStop::Refused;
            outcome.refusal = "the unit cannot be recorded: " + claimed.error().message;
            return nullptr;
        }
        // Running out arrives as a successful result, so it needs its own test before the claim is
        // accepted for stamping.
        if (claimed->serialsUsedUp) {
            outcome.stop = UnitStop::Refused;
            outcome.refusal = setup_.listAddress
                                  ? "the serial list is used up (every value went to a board)"
                                  : "the serial numbers are used up (another run took the last)";
            return nullptr;
        }
        outcome.claim = *claimed;
    } else if (setup_.plan) {
        // Nothing advances the number here: with a first serial of 100, a second Program call
        // would stamp 100 again.
        outcome.claim.serial = setup_.plan->first; // without records: one unit, the plan's first serial
    }

    // stamp: the unit's serial into a copy of the image.
    outcome.steps.push_back(kStamp);
    const auto bytes = SerialBytes(outcome.claim.serial, outcome.claim.serialValue);
    if (!bytes.ok()) {
        // Not reached when the plan was checked before its first unit: the row stays
        // "writing" (and reads "interrupted"), its serial given to no board.
        outcome.stop = UnitStop::Refused;
        outcome.refusal = bytes.error().message;
        return nullptr;
    }
    *stamped_ = *setup_.image;
    // The fresh copy above clears any serial left in the buffer by an earlier unit or by the
    // check's comparisons. Without bytes, the image goes out exactly as given.
    if (*bytes) {
        StampBytes(*stamped_, SerialAddress(), **bytes);
    }
    // stamped_ keeps ownership, and the next unit's Decide overwrites the contents, so the pointer
    // serves this write only.
    return stamped_.get(); // write (and verify): the operations
}

// For a rework, claim and facts are ignored, since the row is found through rework_. Without
// records there is nothing to complete, and that counts as success.
Status UnitSteps::Record(const records::UnitClaim& claim, const records::UnitStart& facts,
                         const records::UnitEnd& end) {
    if (setup_.records == nullptr) {
        return {};
    }
    if (rework_) {
        return setup_.records->FinishRework(*rework_, end);
    }
    return setup_.records->FinishUnit(claim, facts, end);
}

} // namespace haldrix::production
