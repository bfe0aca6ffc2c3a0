#!/usr/bin/env python3
"""A production line under random faults: three benches on one serial plan, each run of
haldrix-cli write --repeat stopped again and again at a random point (killed during its write,
interrupted by Ctrl+C, SIGTERM or a closed terminal while it writes, killed just after a unit
or while it waits for the next board) and started again with the board that was on the
fixture left there, as an operator would after a crash. The simulated FT9DebugLib keeps each
board's flash in a file of its own, so at the end every "ok" row of the records can be
checked against the boards: its serial must be on one, and no serial on two.

Usage: scripts/line-harness.py [--faults N] [--engine sqlite|postgresql|both] [--seed S]
                               [--build DIR] [--keep]
  --faults  faults per engine (default 300)
  --engine  which records (default both; postgresql needs Debian's server binaries, a server
            of the harness's own is started in its folder)
  --build   the build whose bin/haldrix-cli runs (default $HALDRIX_BUILD or build/sanitizers)
  --keep    keeps the work folder (its path is printed)
Exit status 0 when every "ok" row's serial is on a board and no serial is on two; 1 otherwise.

Waits are for what the runs say (their messages, the simulator's call log), polled.
"""
import argparse
import glob
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SERIAL_ADDRESS = 0x3FF00
IMAGE_SIZE = 0x40000
FIRST_SERIAL = 1000
POLL = 0.005
# A run that says nothing new for this long is stuck: the harness fails rather than hang.
STUCK = 120.0

FAULTS = ["kill during the write", "Ctrl+C during the write", "SIGTERM during the write",
          "closed terminal during the write", "kill after a unit", "kill while waiting for a board"]


class Stream(threading.Thread):
    """Collects what a pipe says, as text."""

    def __init__(self, pipe):
        super().__init__(daemon=True)
        self.pipe = pipe
        self.text = ""
        self.lock = threading.Lock()
        self.start()

    def run(self):
        for line in iter(self.pipe.readline, b""):
            with self.lock:
                self.text += line.decode("utf-8", "replace")

    def value(self):
        with self.lock:
            return self.text


class Bench:
    def __init__(self, harness, name):
        self.harness = harness
        self.name = name
        self.folder = os.path.join(harness.work, name)
        os.makedirs(self.folder)
        self.fixture = os.path.join(self.folder, "fixture")
        self.log = os.path.join(self.folder, "calls.log")
        self.hold = os.path.join(self.folder, "hold")
        self.boards = 0
        self.process = None
        self.fault = None
        self.recognised = 0  # boards told by the runs that ended
        self.holds_seen = 0
        self.attach()

    def attach(self):
        self.boards += 1
        fresh = self.fixture + ".new"
        with open(fresh, "w") as board:
            board.write("FT9SIM_FLASH=%s\n" % os.path.join(self.folder, "board%d.bin" % self.boards))
        os.rename(fresh, self.fixture)  # the simulator never sees half a board

    def detach(self):
        if os.path.exists(self.fixture):
            os.remove(self.fixture)

    def holds(self):
        try:
            with open(self.log) as log:
                return sum(1 for line in log if line.startswith("hold "))
        except FileNotFoundError:
            return 0

    def start(self):
        if self.process:
            self.recognised += self.err.value().count("already holds")
        env = dict(self.harness.env, FT9SIM_PRESENT=self.fixture, FT9SIM_LOG=self.log, FT9SIM_HOLD=self.hold)
        self.process = subprocess.Popen(
            [self.harness.cli, "write", self.harness.firmware, "--repeat", "--serial",
             "0x%X:%d" % (SERIAL_ADDRESS, FIRST_SERIAL), "--db", self.harness.db, "--station", self.name],
            cwd=self.folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = Stream(self.process.stdout)
        self.err = Stream(self.process.stderr)
        self.removed = 0    # "remove the programmed board" answered
        self.ending = False
        self.units = 0      # unit lines seen when the fault was planned
        self.waits = 0
        self.said = time.monotonic()
        self.last = ("", "")

    def plan_fault(self, kind):
        """The next fault; one during a write holds the write at a random place first."""
        self.fault = kind
        self.units = self.out.value().count("unit ")
        self.waits = self.err.value().count("waiting for unit")
        if "during the write" in kind:
            self.holds_seen = self.holds()
            with open(self.hold, "w") as hold:
                hold.write("0x%X\n" % (random.randrange(1, IMAGE_SIZE // 0x1000) * 0x1000))

    def due(self):
        """Whether the planned fault's moment has come."""
        if "during the write" in self.fault:
            return self.holds() > self.holds_seen
        if self.fault == "kill after a unit":
            return self.out.value().count("unit ") > self.units
        return self.err.value().count("waiting for unit") > self.waits

    def strike(self):
        sig = {"kill": signal.SIGKILL, "Ctrl+C": signal.SIGINT, "SIGTERM": signal.SIGTERM,
               "closed": signal.SIGHUP}[self.fault.split(" ")[0]]
        self.process.send_signal(sig)
        self.ending = True  # no new fault before this run has ended
        if os.path.exists(self.hold):
            os.remove(self.hold)  # a run that finishes its unit may go on writing
        self.harness.faults[self.fault] = self.harness.faults.get(self.fault, 0) + 1
        self.fault = None

    def operate(self):
        """The operator: takes the programmed board off, puts the next one on when the fixture
        is empty and the run waits for a board."""
        err = self.err.value()
        if (err, self.out.value()) != self.last:
            self.last = (err, self.out.value())
            self.said = time.monotonic()
        if err.count("remove the programmed board") > self.removed:
            self.removed += 1
            self.detach()
        lines = err.splitlines()
        if not os.path.exists(self.fixture) and lines and "waiting for unit" in lines[-1]:
            self.attach()  # the fixture is empty and the run waits for a board
        if time.monotonic() - self.said > STUCK:
            raise RuntimeError("%s says nothing new:\n%s%s" % (self.name, self.out.value(), err))

    def stop(self):
        if os.path.exists(self.hold):
            os.remove(self.hold)
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=STUCK)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Harness:
    def __init__(self, cli, work, db, env):
        self.cli = cli
        self.work = work
        self.db = db
        self.env = env
        self.faults = {}
        self.firmware = os.path.join(work, "fw.hex")

    def run(self, count):
        benches = [Bench(self, "bench-%d" % n) for n in (1, 2, 3)]
        try:
            self.strike_all(benches, count)
        finally:
            for bench in benches:
                bench.stop()
        return benches

    def strike_all(self, benches, count):
        for bench in benches:
            bench.start()
        done = 0
        while done < count:
            for bench in benches:
                if bench.process.poll() is not None:
                    bench.start()  # again, with the board on the fixture as it was left
                    continue
                if bench.ending:
                    pass  # the run finishes its unit and ends
                elif bench.fault is None:
                    bench.plan_fault(random.choice(FAULTS))
                elif bench.due():
                    bench.strike()
                    done += 1
                    continue
                bench.operate()
            time.sleep(POLL)

    def check(self, benches, image):
        listed = subprocess.run([self.cli, "--json", "units", "--db", self.db], env=self.env,
                                capture_output=True, check=True)
        units = [json.loads(line) for line in listed.stdout.decode().splitlines() if line.strip()]
        on_boards = {}
        for bench in benches:
            for path in glob.glob(os.path.join(bench.folder, "board*.bin")):
                with open(path, "rb") as flash:
                    data = flash.read()
                if len(data) != IMAGE_SIZE:
                    continue
                serial = int.from_bytes(data[SERIAL_ADDRESS:SERIAL_ADDRESS + 4], "little")
                expected = bytearray(image)
                expected[SERIAL_ADDRESS:SERIAL_ADDRESS + 4] = serial.to_bytes(4, "little")
                if data == bytes(expected):
                    on_boards.setdefault(serial, []).append(path)
        ok = [u for u in units if u["result"] == "ok"]
        lost = [u for u in ok if u.get("serial") not in on_boards]
        doubled = {s: paths for s, paths in on_boards.items() if len(paths) > 1}
        recognised = sum(b.recognised + b.err.value().count("already holds") for b in benches)
        results = {}
        for unit in units:
            results[unit["result"]] = results.get(unit["result"], 0) + 1
        return {"units": len(units), "results": results, "ok": len(ok), "ok rows whose serial is on no board":
                len(lost), "serials on two boards": len(doubled), "boards": sum(b.boards for b in benches),
                "faults": self.faults, "boards recognised": recognised,
                "lost": [(u["station"], u["unit"], u.get("serial")) for u in lost][:10]}


def start_server(work):
    bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not bins:
        return None, None
    bindir = os.path.dirname(bins[-1])
    folder = os.path.join(work, "pg")
    os.makedirs(folder)
    run_as = []
    if os.getuid() == 0:
        shutil.chown(folder, "nobody")
        run_as = ["runuser", "-u", "nobody", "--"]
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    data = os.path.join(folder, "data")
    subprocess.run(run_as + [os.path.join(bindir, "initdb"), "-D", data, "-U", "haldrix", "-A", "trust", "-E",
                             "UTF8", "--no-sync"], check=True, capture_output=True)
    subprocess.run(run_as + [os.path.join(bindir, "pg_ctl"), "-D", data, "-l", os.path.join(folder, "log"), "-w",
                             "start", "-o", "-c listen_addresses=127.0.0.1 -p %d -k %s -c fsync=off" % (port, folder)],
                   check=True, capture_output=True)
    subprocess.run([os.path.join(bindir, "createdb"), "-h", "127.0.0.1", "-p", str(port), "-U", "haldrix", "line"],
                   check=True)

    def stop():
        subprocess.run(run_as + [os.path.join(bindir, "pg_ctl"), "-D", data, "-m", "fast", "-w", "stop"],
                       capture_output=True)
    return "postgresql://haldrix@127.0.0.1:%d/line" % port, stop


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--faults", type=int, default=300)
    parser.add_argument("--engine", choices=["sqlite", "postgresql", "both"], default="both")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--build", default=os.environ.get("HALDRIX_BUILD", "build/sanitizers"))
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    random.seed(seed)
    cli = os.path.abspath(os.path.join(args.build, "bin", "haldrix-cli"))
    if not os.access(cli, os.X_OK):
        sys.exit("line-harness: no %s; build first (cmake --preset sanitizers, cmake --build ...)" % cli)
    work = tempfile.mkdtemp(prefix="line-harness-")
    if os.getuid() == 0:
        os.chmod(work, 0o755)
    env = dict(os.environ, FT9SIM_KIBPS="0", XDG_STATE_HOME=os.path.join(work, "state"),
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"))
    for name in ("FT9SIM_FAIL", "FT9SIM_CORRUPT", "FT9SIM_CHIPID", "FT9SIM_FLASH"):
        env.pop(name, None)
    image = bytearray(b"\xff" * IMAGE_SIZE)
    image[:0x10000] = random.randbytes(0x10000)
    with open(os.path.join(work, "fw.bin"), "wb") as raw:
        raw.write(image[:0x10000])
    failed = False
    print("line-harness: seed %d, %d faults per engine, in %s" % (seed, args.faults, work))
    for engine in (["sqlite", "postgresql"] if args.engine == "both" else [args.engine]):
        folder = os.path.join(work, engine)
        os.makedirs(folder)
        stop = None
        if engine == "sqlite":
            db = os.path.join(folder, "line.db")
        else:
            db, stop = start_server(folder)
            if db is None:
                print("line-harness: postgresql: SKIPPED, no PostgreSQL server binaries here")
                continue
        harness = Harness(cli, folder, db, env)
        subprocess.run([cli, "convert", os.path.join(work, "fw.bin"), harness.firmware], env=env, check=True,
                       capture_output=True)
        started = time.monotonic()
        try:
            benches = harness.run(args.faults)
            report = harness.check(benches, image)
        finally:
            if stop:
                stop()
        report["seconds"] = round(time.monotonic() - started, 1)
        print("line-harness: %s: %s" % (engine, json.dumps(report)))
        failed = failed or report["ok rows whose serial is on no board"] > 0 or report["serials on two boards"] > 0
    if args.keep:
        print("line-harness: kept %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
