// The records' layout: the statements that make it, the migration from version 1, and the
// check of every object (sqlite_master on SQLite, the catalogs on PostgreSQL).
#include "records/records_schema.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

namespace haldrix::records {
namespace {

// A reply cell as the check expects it; a value of another type reads as nothing.
std::string TextAt(const SqlRow& row, std::size_t column) {
    if (column >= row.size()) {
        return {};
    }
    const auto* text = std::get_if<std::string>(&row[column]);
    return text != nullptr ? *text : std::string();
}

// A column a later layout adds to a table (ALTER TABLE ... ADD COLUMN): nullable, without a
// default, so that a table made new and one moved on read the same.
struct AddedColumn {
    std::string definition; // "operator TEXT"
    int since;
};

struct Table {
    std::string name;
    std::string columns; // between the parentheses of CREATE TABLE, as the table was first made
    int since;
    std::vector<AddedColumn> added = {};

    // The columns of the table in layout version, in order.
    std::string ColumnsAt(int version) const {
        std::string all = columns;
        for (const AddedColumn& column : added) {
            if (column.since <= version) {
                all += ", " + column.definition;
            }
        }
        return all;
    }
};

struct Index {
    std::string name;
    std::string table;
    std::string definition; // after CREATE: "UNIQUE INDEX units_serial ON units (serial)"
    int since;
};

std::vector<Table> Tables(const SqlConnection& db) {
    const std::string key(db.KeyColumnType());
    return {
        {"haldrix_schema", "version INTEGER NOT NULL", 1},
        {"serial_plan",
         "id INTEGER PRIMARY KEY CHECK (id = 1), address BIGINT NOT NULL, first BIGINT NOT NULL, step BIGINT "
         "NOT NULL, last BIGINT NOT NULL, next BIGINT NOT NULL",
         1,
         {{"encoding TEXT", 4}}},
        {"runs",
         "id " + key +
             ", station TEXT NOT NULL, host TEXT NOT NULL, process_id BIGINT NOT NULL, process_tag BIGINT "
             "NOT "
             "NULL, started TEXT NOT NULL, ended TEXT",
         1},
        {"units",
         "id " + key +
             ", run BIGINT NOT NULL REFERENCES runs (id), station TEXT NOT NULL, unit BIGINT NOT NULL, "
             "started "
             "TEXT NOT NULL, finished TEXT, file TEXT NOT NULL, image_sha256 TEXT NOT NULL, chip TEXT NOT "
             "NULL, "
             "chip_id BIGINT NOT NULL, serial BIGINT, image_crc BIGINT, flash_crc BIGINT, result TEXT NOT "
             "NULL, error TEXT NOT NULL, duration_ms BIGINT",
         1,
         {{"operator TEXT", 4},
          {"work_order TEXT", 4},
          {"lot TEXT", 4},
          {"board_id TEXT", 4},
          {"serial_value TEXT", 4}}},
        {"records_identity", "id INTEGER PRIMARY KEY CHECK (id = 1), identity TEXT NOT NULL", 2},
        {"jobs",
         "id " + key +
             ", name TEXT NOT NULL, file TEXT NOT NULL, image_sha256 TEXT NOT NULL, image TEXT NOT NULL, "
             "plan TEXT "
             "NOT NULL, made_by TEXT NOT NULL, made TEXT NOT NULL, closed TEXT",
         3},
        {"reworks",
         "id " + key +
             ", unit BIGINT NOT NULL REFERENCES units (id), run BIGINT NOT NULL REFERENCES runs (id), "
             "station TEXT "
             "NOT NULL, started TEXT NOT NULL, finished TEXT, serial BIGINT NOT NULL, image_crc BIGINT, "
             "flash_crc "
             "BIGINT, result TEXT NOT NULL, error TEXT NOT NULL, duration_ms BIGINT",
         3},
        {"serial_list",
         "id INTEGER PRIMARY KEY CHECK (id = 1), address BIGINT NOT NULL, encoding TEXT NOT NULL, sha256 "
         "TEXT "
         "NOT NULL, count BIGINT NOT NULL, next BIGINT NOT NULL",
         4},
        {"serial_values", "ordinal BIGINT NOT NULL, value TEXT NOT NULL, unit BIGINT REFERENCES units (id)",
         4},
    };
}

const std::vector<Index>& Indexes() {
    static const std::vector<Index> indexes = {
        {"units_serial", "units", "UNIQUE INDEX units_serial ON units (serial)", 1},
        {"units_started", "units", "INDEX units_started ON units (started)", 1},
        {"units_writing", "units", "INDEX units_writing ON units (run) WHERE result = 'writing'", 2},
        {"units_serial_value", "units", "UNIQUE INDEX units_serial_value ON units (serial_value)", 4},
        {"serial_values_ordinal", "serial_values",
         "UNIQUE INDEX serial_values_ordinal ON serial_values (ordinal)", 4},
        {"serial_values_value", "serial_values", "UNIQUE INDEX serial_values_value ON serial_values (value)",
         4},
    };
    return indexes;
}

// The columns each table has on PostgreSQL: name, type as format_type names it, NOT NULL.
struct Column {
    std::string name;
    std::string type;
    bool notNull;
};

std::vector<Column> ServerColumns(const Table& table, int version) {
    std::vector<Column> columns;
    const std::string text = table.ColumnsAt(version);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(", ", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string part = text.substr(start, end - start);
        start = end + 2;
        const std::size_t space = part.find(' ');
        const std::string name = part.substr(0, space);
        const std::string rest = part.substr(space + 1);
        Column column{name, "bigint", rest.find("NOT NULL") != std::string::npos};
        if (rest.starts_with("INTEGER")) {
            column.type = "integer";
        } else if (rest.starts_with("TEXT")) {
            column.type = "text";
        }
        if (rest.find("PRIMARY KEY") != std::string::npos) {
            column.notNull = true;
        }
        columns.push_back(column);
    }
    return columns;
}

Error NotOurs(const SqlConnection& db, const std::string& what) {
    return Fail(db.Location() + ": not a records database of this program (" + what + ")");
}

std::string RandomIdentity() {
    std::random_device random;
    std::string identity;
    for (int i = 0; i < 4; ++i) {
        char part[12];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        identity += part;
    }
    return identity;
}

Status RunAll(SqlConnection& db, const std::vector<std::string>& statements) {
    for (const std::string& statement : statements) {
        if (const auto done = db.Run(statement); !done.ok()) {
            return done.error();
        }
    }
    return {};
}

Status GiveIdentity(SqlConnection& db) {
    if (const auto set =
            db.Run("INSERT INTO records_identity (id, identity) VALUES (1, $1)", {RandomIdentity()});
        !set.ok()) {
        return set.error();
    }
    return {};
}

Status CheckFileSchema(SqlConnection& db, int version) {
    const auto objects = db.Run("SELECT type, name, tbl_name, sql FROM sqlite_master");
    if (!objects.ok()) {
        return objects.error();
    }
    std::set<std::string> found;
    for (const SqlRow& object : *objects) {
        const std::string type = TextAt(object, 0);
        const std::string name = TextAt(object, 1);
        const std::string sql = TextAt(object, 3);
        if (name.starts_with("sqlite_")) {
            continue; // SQLite's own (statistics, sequences)
        }
        bool ours = false;
        if (type == "table") {
            for (const Table& table : Tables(db)) {
                ours = ours || (table.since <= version && table.name == name &&
                                sql == "CREATE TABLE " + table.name + " (" + table.ColumnsAt(version) + ")");
            }
        } else if (type == "index") {
            for (const Index& index : Indexes()) {
                ours = ours || (index.since <= version && index.name == name &&
                                TextAt(object, 2) == index.table && sql == "CREATE " + index.definition);
            }
        }
        if (!ours) {
            if (type == "table" || type == "index") {
                return NotOurs(db, "its " + type + " " + name + " is not the one this program makes");
            }
            return NotOurs(db, "it holds a " + type + " " + name);
        }
        found.insert(name);
    }
    for (const Table& table : Tables(db)) {
        if (table.since <= version && !found.contains(table.name)) {
            return NotOurs(db, "it has no table " + table.name);
        }
    }
    for (const Index& index : Indexes()) {
        if (index.since <= version && !found.contains(index.name)) {
            return NotOurs(db, "it has no index " + index.name);
        }
    }
    return {};
}

Status CheckServerSchema(SqlConnection& db, int version) {
    for (const Table& table : Tables(db)) {
        if (table.since > version) {
            continue;
        }
        const auto relation = db.Run(
            "SELECT c.relkind::text, CASE WHEN c.relrowsecurity THEN 't' ELSE 'f' END, "
            "CASE WHEN EXISTS (SELECT 1 FROM pg_inherits i WHERE i.inhparent = c.oid) THEN 't' ELSE 'f' END "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND c.relname = $1",
            {table.name});
        if (!relation.ok()) {
            return relation.error();
        }
        if (relation->empty()) {
            return NotOurs(db, "it has no table " + table.name);
        }
        const SqlRow& kind = relation->front();
        if (relation->size() != 1 || TextAt(kind, 0) != "r") {
            return NotOurs(db, "its " + table.name + " is not a plain table");
        }
        if (TextAt(kind, 1) != "f") {
            return NotOurs(db, "its table " + table.name + " has row security policies");
        }
        if (TextAt(kind, 2) != "f") {
            return NotOurs(db, "its table " + table.name + " has tables inheriting from it");
        }
        const std::string qualified = "\"" + table.name + "\"";
        const auto columns = db.Run(
            "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), CASE WHEN a.attnotnull THEN 't' "
            "ELSE "
            "'f' END, COALESCE(pg_get_expr(d.adbin, d.adrelid), ''), a.attgenerated::text "
            "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
            "JOIN pg_namespace n ON n.oid = c.relnamespace "
            "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "WHERE n.nspname = current_schema() AND c.relname = $1 AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum",
            {table.name});
        if (!columns.ok()) {
            return columns.error();
        }
        const std::vector<Column> expected = ServerColumns(table, version);
        bool same = columns->size() == expected.size();
        for (std::size_t i = 0; same && i < expected.size(); ++i) {
            const SqlRow& column = (*columns)[i];
            const std::string defaultValue = TextAt(column, 3);
            const bool keyDefault = expected[i].name == "id" && defaultValue.starts_with("nextval(");
            same = TextAt(column, 0) == expected[i].name && TextAt(column, 1) == expected[i].type &&
                   TextAt(column, 2) == (expected[i].notNull ? "t" : "f") &&
                   (defaultValue.empty() || keyDefault) && TextAt(column, 4).empty();
        }
        if (!same) {
            return NotOurs(db, "its table " + table.name + " is not the one this program makes");
        }
        const auto triggers =
            db.Run("SELECT t.tgname::text FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                   "JOIN pg_namespace n ON n.oid = c.relnamespace "
                   "WHERE n.nspname = current_schema() AND c.relname = $1 AND NOT t.tgisinternal",
                   {table.name});
        if (!triggers.ok()) {
            return triggers.error();
        }
        if (!triggers->empty()) {
            return NotOurs(db, "it holds a trigger " + TextAt(triggers->front(), 0));
        }
        const auto rules =
            db.Run("SELECT rulename::text FROM pg_rules WHERE schemaname = current_schema() AND "
                   "tablename = $1",
                   {table.name});
        if (!rules.ok()) {
            return rules.error();
        }
        if (!rules->empty()) {
            return NotOurs(db, "it holds a rule " + TextAt(rules->front(), 0));
        }
        // The indexes on the table: its primary key's, and ours as we define them.
        const auto indexes = db.Run(
            "SELECT i.relname::text, pg_get_indexdef(x.indexrelid), CASE WHEN x.indisprimary THEN 't' ELSE "
            "'f' END FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = "
            "x.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND c.relname = $1",
            {table.name});
        if (!indexes.ok()) {
            return indexes.error();
        }
        const auto schema = db.Run("SELECT quote_ident(current_schema())");
        if (!schema.ok()) {
            return schema.error();
        }
        const std::string prefix =
            "ON " + (schema->empty() ? std::string() : TextAt(schema->front(), 0)) + ".";
        std::set<std::string> found;
        for (const SqlRow& index : *indexes) {
            const std::string name = TextAt(index, 0);
            std::string definition = TextAt(index, 1);
            if (const std::size_t at = definition.find(prefix); at != std::string::npos) {
                definition.replace(at, prefix.size(), "ON ");
            }
            bool ours = TextAt(index, 2) == "t" && definition == "CREATE UNIQUE INDEX " + name + " ON " +
                                                                     table.name + " USING btree (id)";
            for (const Index& mine : Indexes()) {
                if (mine.since > version || mine.table != table.name || mine.name != name) {
                    continue;
                }
                // PostgreSQL writes the definition back in its own words.
                std::string words = mine.definition;
                const std::size_t on = words.find(" (");
                words.insert(on, " USING btree");
                if (const std::size_t where = words.find(" WHERE "); where != std::string::npos) {
                    std::string condition = words.substr(where + 7);
                    words = words.substr(0, where) + " WHERE (" + condition + "::text)";
                }
                ours = ours || definition == "CREATE " + words;
            }
            if (!ours) {
                return NotOurs(db, "its index " + name + " is not the one this program makes");
            }
            found.insert(name);
        }
        for (const Index& mine : Indexes()) {
            if (mine.since <= version && mine.table == table.name && !found.contains(mine.name)) {
                return NotOurs(db, "it has no index " + mine.name);
            }
        }
    }
    return {};
}

} // namespace

Result<bool> SchemaMissing(SqlConnection& db) {
    const auto found =
        db.IsServer()
            ? db.Run("SELECT c.relname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE n.nspname = current_schema() AND c.relname = 'haldrix_schema'")
            : db.Run("SELECT name FROM sqlite_master WHERE name = 'haldrix_schema'");
    if (!found.ok()) {
        return found.error();
    }
    return found->empty();
}

Status CreateSchema(SqlConnection& db) {
    std::vector<std::string> statements;
    for (const Table& table : Tables(db)) {
        statements.push_back("CREATE TABLE " + table.name + " (" + table.ColumnsAt(kNewestSchema) + ")");
    }
    for (const Index& index : Indexes()) {
        statements.push_back("CREATE " + index.definition);
    }
    statements.push_back("INSERT INTO haldrix_schema (version) VALUES (" + std::to_string(kNewestSchema) +
                         ")");
    if (Status made = RunAll(db, statements); !made.ok()) {
        return made;
    }
    return GiveIdentity(db);
}

Status MigrateSchema(SqlConnection& db, int from) {
    if (from >= kNewestSchema) {
        return {};
    }
    std::vector<std::string> statements;
    for (const Table& table : Tables(db)) {
        if (table.since > from) {
            statements.push_back("CREATE TABLE " + table.name + " (" + table.ColumnsAt(kNewestSchema) + ")");
            continue;
        }
        for (const AddedColumn& column : table.added) {
            if (column.since > from) {
                statements.push_back("ALTER TABLE " + table.name + " ADD COLUMN " + column.definition);
            }
        }
    }
    for (const Index& index : Indexes()) {
        if (index.since > from) {
            statements.push_back("CREATE " + index.definition);
        }
    }
    statements.push_back("UPDATE haldrix_schema SET version = " + std::to_string(kNewestSchema));
    if (Status moved = RunAll(db, statements); !moved.ok()) {
        return moved;
    }
    return from < 2 ? GiveIdentity(db) : Status{};
}

Result<int> SchemaVersion(SqlConnection& db) {
    const auto rows = db.Run("SELECT version FROM haldrix_schema");
    if (!rows.ok()) {
        return NotOurs(db, rows.error().message);
    }
    if (rows->size() != 1 || rows->front().size() != 1) {
        return NotOurs(db, "its schema version has " + std::to_string(rows->size()) + " rows, not one");
    }
    const auto* version = std::get_if<std::int64_t>(&rows->front()[0]);
    if (version == nullptr) {
        return NotOurs(db, "its schema version is not a number");
    }
    if (*version > kNewestSchema) {
        return Fail(db.Location() + ": the records have a newer layout (version " + std::to_string(*version) +
                    ") than this program knows (" + std::to_string(kNewestSchema) +
                    "); use a newer haldrix-cli");
    }
    if (*version < 1) {
        return NotOurs(db, "its schema version is " + std::to_string(*version));
    }
    return static_cast<int>(*version);
}

Status CheckSchema(SqlConnection& db, int version) {
    return db.IsServer() ? CheckServerSchema(db, version) : CheckFileSchema(db, version);
}

Result<std::string> ReadIdentity(SqlConnection& db) {
    const auto rows = db.Run("SELECT identity FROM records_identity");
    if (!rows.ok()) {
        return rows.error();
    }
    const std::string identity = rows->size() == 1 ? TextAt(rows->front(), 0) : std::string();
    if (identity.size() != 32 || identity.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return NotOurs(db, "its identity is not one this program gives");
    }
    return identity;
}

} // namespace haldrix::records
