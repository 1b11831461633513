#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""The same 1,000 reads three ways against the simulated module, in one run: through
meshconsole.Gateway (one mesh-cli serve, requests on its standard input), as 1,000 one-shot
mesh-cli processes, and as 1,000 steps of one mesh-cli run. The module answers at once
(--answer-delay 0 --answer-gap 0); its own time, read from its log as bench/cli_bench does
(frame received to answer written), is subtracted from each.

    bench/gateway_bench.py [BUILD_DIR] [COUNT]     (build and 1000 by default)
"""

import datetime
import pathlib
import re
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
sys.dont_write_bytecode = True

from meshconsole import Gateway, Simulator  # noqa: E402  (after the path)

# The module logs an answer just after writing it: its last line is given a moment.
LOG_SETTLE_S = 0.05
LINE = re.compile(r"^(\d\d:\d\d:\d\d\.\d\d\d) (<-|->) ", re.MULTILINE)


def module_ms(log: str, start: int) -> tuple:
    """The module's answer time in ms over its log from start on, the answers, and the end."""
    total = 0.0
    answers = 0
    received = None
    end = start
    for match in LINE.finditer(log, start):
        at = datetime.datetime.strptime(match.group(1), "%H:%M:%S.%f")
        if match.group(2) == "<-":
            received = at
        elif received is not None:
            total += (at - received).total_seconds() * 1000
            answers += 1
            received = None
        end = match.end()
    return total, answers, end


class Measure:
    def __init__(self, sim: Simulator):
        self.sim = sim
        self.read = 0

    def __call__(self, name: str, count: int, run) -> None:
        time.sleep(LOG_SETTLE_S)
        self.read = module_ms(self.sim.log(), self.read)[2]
        started = time.perf_counter()
        run()
        wall = (time.perf_counter() - started) * 1000
        time.sleep(LOG_SETTLE_S)
        module, answers, self.read = module_ms(self.sim.log(), self.read)
        print(f"{name:<34} {wall:9.1f} {module:8.1f} {answers:6d} {wall - module:9.1f} "
              f"{(wall - module) / count:8.3f}")


def main() -> int:
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    mesh_cli = str(build / "src/cli/mesh-cli")
    with Simulator(["--answer-delay", "0", "--answer-gap", "0"],
                   str(build / "src/sim/mesh-module-sim")) as sim:
        measure = Measure(sim)
        print(f"{count} transmit power reads, ms; module: its own answer time from its log")
        print(f"{'':<34} {'wall':>9} {'module':>8} {'answers':>6} {'tool':>9} {'per read':>8}")

        def version_only():
            for _ in range(count):
                subprocess.run([mesh_cli, "--version"], stdout=subprocess.DEVNULL, check=True)

        with Gateway(sim.device, mesh_cli=mesh_cli) as gateway:
            def through_gateway():
                for _ in range(count):
                    assert gateway.rf_power() == "8dbm"
            measure("Gateway.rf_power()", count, through_gateway)

        def one_shot():
            for _ in range(count):
                subprocess.run([mesh_cli, "--port", sim.device, "rf-power"],
                               stdout=subprocess.DEVNULL, check=True)
        measure("mesh-cli --port PTY rf-power", count, one_shot)

        with tempfile.TemporaryDirectory() as folder:
            script = pathlib.Path(folder) / "reads.mesh"
            script.write_text("rf-power\n" * count, encoding="utf-8")

            def steps_of_run():
                subprocess.run([mesh_cli, "--port", sim.device, "run", str(script)],
                               stdout=subprocess.DEVNULL, check=True)
            measure("mesh-cli run, one step a read", count, steps_of_run)
        measure("mesh-cli --version (no port)", count, version_only)
    return 0


if __name__ == "__main__":
    sys.exit(main())
