// The per-unit cost of the production records on a real disk: taking the serial with the
// unit's "writing" row (one commit), completing the row (a second commit), and the CSV copy
// (an fsync'd append). Each commit is on the disk when it returns (SQLite WAL,
// synchronous=FULL), so the figures are mostly the disk's flush time.
//
// The same units on a PostgreSQL server (the several-benches case): a server of the
// benchmark's own on this machine (the system's PostgreSQL binaries, fsync on), reached
// over loopback TCP, so the figures are the round trips and the server's flush.
//
// The database lives in HALDRIX_BENCH_DIR (default: the current folder), which must be on
// the disk being measured (not a tmpfs). Besides Google Benchmark's mean, each benchmark
// reports the median, 95th percentile and maximum of single units (median_ms, p95_ms,
// max_ms). See bench/RESULTS-records.md.
#include "platform/durable_append.h"
#include "platform/process_identity.h"
#include "records/production_records.h"
#include "records/server_connection.h"
#include "records/sqlite_connection.h"
#include "testsupport/postgres_server.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using namespace haldrix;

std::filesystem::path BenchFolder() {
    const char* folder = std::getenv("HALDRIX_BENCH_DIR");
    const std::filesystem::path base = folder != nullptr && *folder != '\0' ? folder : ".";
    const auto path = base / "records-bench";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Where a benchmark keeps its records: a file of the bench folder, or with server a new
// database on the one PostgreSQL server the benchmarks share (started at the first use).
// Nothing when the server cannot be had (the benchmark is then skipped, saying why).
std::optional<std::string> BenchLocation(benchmark::State& state, bool server, const std::string& prefix) {
    if (!server) {
        return (BenchFolder() / "line.db").string();
    }
    static testing::PostgresServer local;
    if (!local.Available()) {
        state.SkipWithError(local.WhyNot().c_str());
        return std::nullopt;
    }
    static int made = 0;
    return local.NewDatabase(prefix + std::to_string(++made));
}

void Report(benchmark::State& state, std::vector<double>& unitsMs) {
    std::sort(unitsMs.begin(), unitsMs.end());
    if (unitsMs.empty()) {
        return;
    }
    state.counters["median_ms"] = unitsMs[unitsMs.size() / 2];
    state.counters["p95_ms"] = unitsMs[unitsMs.size() * 95 / 100];
    state.counters["max_ms"] = unitsMs.back();
}

// One unit's records: the serial and its row before the write, the row completed after;
// with withCsv, the CSV copy too.
// With server, on the benchmark's PostgreSQL server instead of a file.
void RecordUnits(benchmark::State& state, bool withCsv, bool server = false) {
    const auto folder = BenchFolder();
    const std::optional<std::string> where = BenchLocation(state, server, "bench");
    if (!where) {
        return;
    }
    const std::string& location = *where;
    auto opened = records::ProductionRecords::Open(location, true);
    if (!opened.ok()) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    auto& db = **opened;
    if (!db.BeginRun({"bench", platform::HostName(), platform::ThisProcess()}).ok() ||
        !db.UsePlan({0x3FF00, 1, 1}).ok()) {
        state.SkipWithError("the records cannot be set up");
        return;
    }
    const std::string csv = (folder / "units.csv").string();
    const std::string line =
        "2026-12-16T04:52:01.123Z,fw.hex," + std::string(64, 'a') + ",FT900 rev 2,1000,0x3A7C,ok,2.310,\r\n";
    std::vector<double> unitsMs;
    unsigned unit = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const records::UnitStart facts{
            ++unit, records::Clock::now(), "fw.hex", std::string(64, 'a'), "FT900 rev 2", 0x09000002};
        const auto claim = db.StartUnit(facts, true);
        const records::UnitEnd end{records::Clock::now(), "ok", "", 0x3A7C, 0x3A7C, 2310};
        if (!claim.ok() || !db.FinishUnit(*claim, facts, end).ok() ||
            (withCsv && !platform::AppendDurably(csv, "time,file\r\n", line).ok())) {
            state.SkipWithError("a record failed");
            break;
        }
        unitsMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, unitsMs);
    opened->reset();
    std::filesystem::remove_all(folder);
}

void BM_UnitRecords(benchmark::State& state) {
    RecordUnits(state, false);
}
void BM_UnitRecordsWithCsvCopy(benchmark::State& state) {
    RecordUnits(state, true);
}
void BM_UnitRecordsOnServer(benchmark::State& state) {
    RecordUnits(state, false, true);
}

// The start of a run (BeginRun: the rows still "writing" of dead runs found and marked) and one
// unit after it, on a database that already holds state.range(0) rows of earlier units. With
// the index of the rows still "writing" the cost does not grow with the rows.
void RunStartWithRows(benchmark::State& state, bool server) {
    const auto folder = BenchFolder();
    const std::optional<std::string> where = BenchLocation(state, server, "start");
    if (!where) {
        return;
    }
    const std::string& location = *where;
    {
        auto opened = records::ProductionRecords::Open(location, true);
        if (!opened.ok() ||
            !(*opened)->BeginRun({"bench", platform::HostName(), platform::ThisProcess()}).ok()) {
            state.SkipWithError("the records cannot be set up");
            return;
        }
    }
    {
        std::unique_ptr<records::SqlConnection> raw;
        if (server) {
            auto connection = records::OpenServerConnection(location);
            raw = connection.ok() ? std::move(*connection) : nullptr;
        } else {
            auto connection = records::SqliteConnection::Open(location, false);
            if (connection.ok()) {
                raw = std::move(*connection);
            }
        }
        if (!raw ||
            !raw->Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) "
                      "INSERT INTO units (run, station, unit, started, finished, file, image_sha256, chip, "
                      "chip_id, serial, image_crc, flash_crc, result, error, duration_ms) SELECT 1, 'old', "
                      "i, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:02.000Z', 'fw.hex', 'aa', "
                      "'FT900 rev 2', 1, i + 1000000, 1, 1, 'ok', '', 2000 FROM n",
                      {static_cast<std::int64_t>(state.range(0))})
                 .ok()) {
            state.SkipWithError("the earlier rows cannot be made");
            return;
        }
    }
    std::vector<double> unitsMs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto opened = records::ProductionRecords::Open(location, true);
        if (!opened.ok() ||
            !(*opened)->BeginRun({"bench", platform::HostName(), platform::ThisProcess()}).ok()) {
            state.SkipWithError("a run cannot start");
            break;
        }
        const records::UnitStart facts{
            1, records::Clock::now(), "fw.hex", std::string(64, 'a'), "FT900 rev 2", 1};
        const auto claim = (*opened)->StartUnit(facts, false);
        const records::UnitEnd end{records::Clock::now(), "ok", "", 0x3A7C, 0x3A7C, 2310};
        if (!claim.ok() || !(*opened)->FinishUnit(*claim, facts, end).ok() || !(*opened)->EndRun().ok()) {
            state.SkipWithError("a record failed");
            break;
        }
        unitsMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, unitsMs);
    std::filesystem::remove_all(folder);
}

void BM_RunStartWithRows(benchmark::State& state) {
    RunStartWithRows(state, false);
}
void BM_RunStartWithRowsOnServer(benchmark::State& state) {
    RunStartWithRows(state, true);
}

BENCHMARK(BM_RunStartWithRows)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(100000)->Iterations(50);
BENCHMARK(BM_RunStartWithRowsOnServer)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(100000)->Iterations(50);
BENCHMARK(BM_UnitRecords)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_UnitRecordsWithCsvCopy)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_UnitRecordsOnServer)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
