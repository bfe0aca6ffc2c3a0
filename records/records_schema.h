// The layout of the production records' database, made and checked object by object.
//
// Version 1: haldrix_schema (the version), serial_plan, runs, units, the unique index
// units_serial and units_started. Version 2 adds records_identity (the database's random
// identity, made once) and units_writing (the rows still "writing", so that the start of a
// run and every listing find them without reading every row). Version 3 adds jobs (a line's
// job: its name, the image and its SHA-256, the serial plan, who made it and when, and when it
// was closed) and reworks (a board written again with its own serial: each row names the
// unit that first got it). Version 4 adds the traceability of units (operator, work order, lot,
// the board's identity), the serial value a unit got from a list (units_serial_value, unique),
// the encoding of the counter's serials (serial_plan.encoding; none: 32-bit little-endian),
// and the list of assigned serial values (serial_list: where the values go, their encoding,
// the list's SHA-256 and the next one; serial_values: each value in order and the unit it
// went to). A database of an older version is moved to the newest by the
// first run that writes to it; it has no job until one is made.
//
// A database is ours or refused: every table must have the columns we make, every index the
// definition we give it, and nothing else may act on them (no trigger, view or rule; on
// SQLite no object at all of anyone else's, on PostgreSQL none on our tables in our schema).
#pragma once

#include "records/sql_connection.h"

#include <string>

namespace haldrix::records {

inline constexpr int kNewestSchema = 4;

// Whether the database holds no records yet (no haldrix_schema table).
Result<bool> SchemaMissing(SqlConnection& db);

// Makes the newest layout in an empty database and gives it its identity; inside the
// caller's write transaction.
Status CreateSchema(SqlConnection& db);

// Moves a checked database of an older layout to the newest; inside the caller's write
// transaction.
Status MigrateSchema(SqlConnection& db, int from);

// The version the database says it is: exactly one row, a version this program knows; a
// newer one is refused with advice.
Result<int> SchemaVersion(SqlConnection& db);

// Checks every object against the layout of version; the refusal names the first object that
// is not ours: "LOCATION: not a records database of this program (it holds a trigger
// serial_plan_reset)".
Status CheckSchema(SqlConnection& db, int version);

// The database's identity (version 2 and later): 32 hexadecimal digits.
Result<std::string> ReadIdentity(SqlConnection& db);

} // namespace haldrix::records
