// A run's serials as its words give them: none, a counter (--serial), or a list of assigned
// values (--serial-list), each in an encoding (--encoding, u32le when not given); checked
// against the image before the first board, and made or checked in the production records.
//
// Its text, kept as a job's plan and named in refusals:
//   "0x3FF00:1000:1:4294967295"             a counter written u32le (as jobs always kept it)
//   "0x3FF00:1000:1:9999 ascii:4"           a counter in another encoding
//   "list 0x3FF00 mac48 SHA256"             the records' list (SHA-256 of its values as kept)
#pragma once

#include "image/code_buffer.h"
#include "platform/result.h"
#include "production/serial_encoding.h"
#include "production/serial_numbers.h"
#include "records/production_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix::production {

struct SerialChoice {
    std::optional<SerialPlan> plan; // a counter
    // A list: where its values go, and its identity; values read from its file (empty when the
    // choice comes from a job's text: the records hold them).
    std::optional<std::uint32_t> listAddress;
    std::string listSha256;
    std::vector<std::string> values;
    SerialEncoding encoding;

    bool Any() const { return plan || listAddress; }
    std::uint32_t Address() const { return listAddress ? *listAddress : plan ? plan->address : 0; }
};

// The words: --serial (a plan), --serial-list ADDR:FILE, --encoding (each empty when not
// given). The list file is read and checked; a plan's LAST must fit its encoding; the
// serial's place in image must be erased unless overwrite. A refusal says why.
Result<SerialChoice> ChooseSerials(std::string_view serial, std::string_view list, std::string_view encoding,
                                   const CodeImage& image, bool overwrite);

// The choice as a job keeps it, and back (a job's list is the one its records hold).
std::string SerialChoiceText(const SerialChoice& choice);
Result<SerialChoice> ParseSerialChoiceText(std::string_view text);

// Makes the records' plan or list for choice, or checks that they hold the same, and says
// where it stands: the next serial to give, empty when none is left. Refused when the records
// give serials otherwise (another plan or list, another encoding).
Result<std::optional<std::string>> UseSerials(records::ProductionRecords& records,
                                              const SerialChoice& choice);

} // namespace haldrix::production
