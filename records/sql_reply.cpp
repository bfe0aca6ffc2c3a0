// The checks every reply passes before it is read: its columns, their types, NULLs and
// ranges, and its number of rows.
#include "records/sql_connection.h"

#include <cstdio>

namespace haldrix::records {
namespace {

// Counted on the escaped output of ShownText, where a control character takes four bytes, not on
// the input.
constexpr std::size_t kShownBytes = 200;

std::string Reply(const std::string& location, std::string_view sql) {
    return location + ": the reply to " + StatementShown(sql);
}

std::string Ordinal(std::size_t index) {
    return std::to_string(index + 1);
}

// A text goes through ShownText, so control characters or a very long value from the database
// cannot garble the message.
std::string Described(const SqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return "the integer " + std::to_string(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return "the text \"" + ShownText(*text) + "\"";
    }
    return "NULL";
}

} // namespace

Status CheckReplyRow(const std::string& location, std::string_view sql, const SqlRow& row, std::size_t index,
                     const std::vector<Column>& columns) {
    // This must come first: the loop below runs over columns and indexes row with the same number.
    if (row.size() != columns.size()) {
        return Fail(Reply(location, sql) + " has " + std::to_string(row.size()) + " column(s), not " +
                    std::to_string(columns.size()));
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Column& column = columns[c];
        const SqlValue& value = row[c];
        // Named only when a check fails: every cell of every reply passes here.
        const auto cell = [c, index] { return "column " + Ordinal(c) + " of row " + Ordinal(index); };
        // NULL is settled before the type, so a nullable column accepts it whatever its type or
        // range.
        if (std::holds_alternative<std::monostate>(value)) {
            if (!column.nullable) {
                return Fail(Reply(location, sql) + " has NULL in " + cell());
            }
            continue;
        }
        // The bounds least and most are not looked at for a text.
        if (column.type == Column::Type::kText) {
            if (!std::holds_alternative<std::string>(value)) {
                return Fail(Reply(location, sql) + " has " + Described(value) + " in " + cell() +
                            ", not a text");
            }
            continue;
        }
        const auto* number = std::get_if<std::int64_t>(&value);
        if (number == nullptr) {
            return Fail(Reply(location, sql) + " has " + Described(value) + " in " + cell() +
                        ", not an integer");
        }
        // Both bounds are allowed values. A column made without bounds has the full 64-bit range,
        // so this cannot fail for it.
        if (*number < column.least || *number > column.most) {
            return Fail(Reply(location, sql) + " has " + Described(value) + " in " + cell() + ", outside " +
                        std::to_string(column.least) + ".." + std::to_string(column.most));
        }
    }
    return {};
}

// The row count is checked before any cell, so a caller that asked for kOne may read the first row
// once this succeeds. With kAny an empty reply passes, and its columns are not checked because
// there is no row to hold them against.
Status CheckReply(const std::string& location, std::string_view sql, const std::vector<SqlRow>& rows,
                  const ReplyShape& shape) {
    const bool countOk = shape.rows == ReplyShape::Rows::kAny ||
                         (shape.rows == ReplyShape::Rows::kOne && rows.size() == 1) ||
                         (shape.rows == ReplyShape::Rows::kAtMostOne && rows.size() <= 1);
    if (!countOk) {
        return Fail(Reply(location, sql) + " has " + std::to_string(rows.size()) + " row(s), not " +
                    (shape.rows == ReplyShape::Rows::kOne ? "1" : "0 or 1"));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (Status checked = CheckReplyRow(location, sql, rows[r], r, shape.columns); !checked.ok()) {
            return checked;
        }
    }
    return {};
}

std::string StatementShown(std::string_view sql) {
    constexpr std::size_t kShown = 40;
    if (sql.size() <= kShown) {
        return std::string(sql);
    }
    // Cuts after the last space within the first 40 bytes, so that no word is split: "SELECT
    // serial, result FROM units WHERE id = $1" shows as "SELECT serial, result FROM units WHERE
    // ...". Without a space there, it cuts at 40 bytes.
    const std::size_t space = sql.substr(0, kShown).rfind(' ');
    return std::string(sql.substr(0, space == std::string_view::npos ? kShown : space + 1)) + "...";
}

std::string ShownText(std::string_view text) {
    std::string shown;
    std::size_t taken = 0;
    for (; taken < text.size() && shown.size() < kShownBytes; ++taken) {
        const auto byte = static_cast<unsigned char>(text[taken]);
        if (byte < 0x20 || byte == 0x7F) {
            // An escape such as \x0A needs four characters and the closing null.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            shown += code;
        } else {
            shown.push_back(text[taken]);
        }
    }
    // Input is left over, so the cut may have split a character. After 199 ASCII letters, a
    // two-byte character gets only its first byte in; the loop finds no continuation byte, the
    // test after it drops that lead byte, and "..." follows the 199 letters. A non-ASCII character
    // that just fitted is dropped too, as its completeness is not examined.
    if (taken < text.size()) {
        // Back to the start of the last character (UTF-8 continuation bytes are 10xxxxxx).
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) {
            shown.pop_back();
        }
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) {
            shown.pop_back();
        }
        shown += "...";
    }
    return shown;
}

// The shape is checked after the statement has run: a refused reply does not undo a write, which
// is left to the caller's transaction.
Result<std::vector<SqlRow>>
SqlConnection::Query(std::string_view sql, const std::vector<SqlValue>& parameters, const ReplyShape& shape) {
    auto rows = Run(sql, parameters);
    if (!rows.ok()) {
        return rows;
    }
    if (Status checked = CheckReply(Location(), sql, *rows, shape); !checked.ok()) {
        return checked.error();
    }
    return rows;
}

// This default holds the whole reply and checks every row before it hands over the first, so a bad
// last row means row is never called. An engine that streams, as SqliteConnection does, checks
// each row as it arrives, so row may already have taken earlier ones when the call fails. Callers
// must allow for both.
Status SqlConnection::Each(std::string_view sql, const std::vector<SqlValue>& parameters,
                           const std::vector<Column>& columns,
                           const std::function<Status(const SqlRow&)>& row) {
    const auto rows = Query(sql, parameters, {columns, ReplyShape::Rows::kAny});
    if (!rows.ok()) {
        return rows.error();
    }
    for (const SqlRow& each : *rows) {
        if (Status taken = row(each); !taken.ok()) {
            return taken;
        }
    }
    return {};
}

} // namespace haldrix::records
