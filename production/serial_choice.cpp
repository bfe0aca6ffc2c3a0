// A run's serials from its words, a job's text and the records.
#include "production/serial_choice.h"

namespace haldrix::production {

// Turns the serial options, or a job's stored text, into one SerialChoice, and asks the records
// for the next serial to give. ChooseSerials parses the encoding first, because the counter's LAST
// and the list's values are both checked against it, and tests the place in the image last, once
// the address is known. SerialChoiceText and ParseSerialChoiceText are a pair: a change to the
// words one writes needs the same change in the other. UseSerials takes a choice from either
// route. A failure returns at once, so no half-filled choice gets out.
Result<SerialChoice> ChooseSerials(std::string_view serial, std::string_view list, std::string_view encoding,
                                   const CodeImage& image, bool overwrite) {
    SerialChoice choice;
    if (!serial.empty() && !list.empty()) {
        return Fail("--serial and --serial-list cannot both be given: a run's serials come from one");
    }
    if (!encoding.empty()) {
        if (serial.empty() && list.empty()) {
            return Fail("--encoding needs --serial or --serial-list");
        }
        auto parsed = ParseEncoding(encoding);
        if (!parsed.ok()) {
            return parsed.error();
        }
        choice.encoding = *parsed;
    }
    if (!serial.empty()) {
        auto plan = ParseSerialPlan(serial);
        if (!plan.ok()) {
            return plan.error();
        }
        // Testing LAST is enough, since no smaller number has more digits: under ascii:4, 9999
        // passes and 10000 is refused.
        if (Status fits = CheckCounterEncoding(choice.encoding, plan->last); !fits.ok()) {
            return fits.error();
        }
        choice.plan = *plan;
    }
    if (!list.empty()) {
        if (encoding.empty()) {
            return Fail("--serial-list needs --encoding (u32le, u32be, mac48 or ascii:N): how its values "
                        "are written");
        }
        auto option = ParseSerialListOption(list);
        if (!option.ok()) {
            return option.error();
        }
        auto values = ReadSerialList(option->file, choice.encoding);
        if (!values.ok()) {
            return Fail("--serial-list: " + values.error().message);
        }
        choice.listAddress = option->address;
        // The hash must be taken before the next line moves the values away.
        choice.listSha256 = SerialListSha256(*values);
        choice.values = std::move(*values);
    }
    // With no serials Address() gives 0, so without this test a plain run could be refused for
    // data at 0x0.
    if (choice.Any()) {
        if (Status placed = CheckSerialBytesPlace(choice.Address(), choice.encoding, image, overwrite,
                                                  choice.plan ? "--serial" : "--serial-list");
            !placed.ok()) {
            return placed.error();
        }
    }
    return choice;
}

std::string SerialChoiceText(const SerialChoice& choice) {
    if (choice.listAddress) {
        return "list " + HexText(*choice.listAddress) + " " + EncodingText(choice.encoding) + " " +
               choice.listSha256;
    }
    if (choice.plan) {
        const std::string plan = records::ProductionRecords::PlanText(*choice.plan);
        // A default SerialEncoding is u32le, 4 bytes wide; its name is left out, and the parser
        // gets it back from the default member.
        return choice.encoding == SerialEncoding{} ? plan : plan + " " + EncodingText(choice.encoding);
    }
    return {};
}

Result<SerialChoice> ParseSerialChoiceText(std::string_view text) {
    SerialChoice choice;
    if (text.empty()) {
        return choice;
    }
    std::vector<std::string_view> words;
    // Each single space ends a word, so an extra space makes an empty word, which the checks below
    // refuse.
    for (std::size_t space; (space = text.find(' ')) != std::string_view::npos;) {
        words.push_back(text.substr(0, space));
        text.remove_prefix(space + 1);
    }
    words.push_back(text);
    const auto refuse = [&] { return Fail("the job's serial plan is not one this program keeps"); };
    if (words.front() == "list") {
        if (words.size() != 4 || words[3].size() != 64) {
            return refuse();
        }
        const auto address = ParseNumber32(words[1]);
        auto encoding = ParseEncoding(words[2]);
        if (!address || !encoding.ok()) {
            return refuse();
        }
        choice.listAddress = *address;
        choice.encoding = *encoding;
        choice.listSha256 = std::string(words[3]);
        return choice;
    }
    if (words.size() > 2) {
        return refuse();
    }
    auto plan = ParseSerialPlan(words[0]);
    if (!plan.ok()) {
        return refuse();
    }
    choice.plan = *plan;
    if (words.size() == 2) {
        auto encoding = ParseEncoding(words[1]);
        // LAST is tested against the encoding again, as in ChooseSerials, so a stored counter in
        // mac48 is refused too.
        if (!encoding.ok() || !CheckCounterEncoding(*encoding, plan->last).ok()) {
            return refuse();
        }
        choice.encoding = *encoding;
    }
    return choice;
}

Result<std::optional<std::string>> UseSerials(records::ProductionRecords& records,
                                              const SerialChoice& choice) {
    using Next = std::optional<std::string>;
    // For a choice read from a job's text, values is empty here and the hash alone tells which
    // list is meant.
    if (choice.listAddress) {
        const auto state = records.UseList(
            {*choice.listAddress, EncodingText(choice.encoding), choice.listSha256, choice.values});
        if (!state.ok()) {
            return state.error();
        }
        return state->nextValue;
    }
    if (choice.plan) {
        const auto state = records.UsePlan(*choice.plan);
        if (!state.ok()) {
            return state.error();
        }
        if (Status kept = records.UsePlanEncoding(EncodingText(choice.encoding)); !kept.ok()) {
            return kept.error();
        }
        // The number is given in plain decimal whatever the encoding: 42 under ascii:4 is "42"
        // here, and EncodeNumber adds the zeros.
        return state->next ? Next(std::to_string(*state->next)) : Next();
    }
    return Next();
}

} // namespace haldrix::production
