# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""What the package's tests share: the programs of the build tree and simulated modules.

CTest gives the programs by $MESH_CLI and $MESH_MODULE_SIM, and the package and its dist-info by
$PYTHONPATH; tests/CMakeLists.txt says how.
"""

import os
import pathlib
import socket
import subprocess
import time

import pytest

from meshconsole import Simulator

# The simulator answering at once, a scan in 50 ms.
QUICK = ["--answer-delay", "0", "--scan-delay", "50"]
EXAMPLES = pathlib.Path(os.environ.get("MESH_CONSOLE_EXAMPLES",
                                       pathlib.Path(__file__).resolve().parents[2] / "examples"))
SER2NET = "/usr/sbin/ser2net"
_LISTEN_TIMEOUT_S = 10.0


def run_pytest(pytester, *arguments):
    """pytest in a process of its own, in pytester's folder; without a cache, which it would
    write beside a test file of the tree (pytester drops $PYTEST_ADDOPTS)."""
    return pytester.runpytest_subprocess("-p", "no:cacheprovider", *arguments)


@pytest.fixture
def sim():
    with Simulator(QUICK) as simulator:
        yield simulator


@pytest.fixture
def sims():
    with Simulator(QUICK) as first, Simulator(QUICK + ["--nodes", "5"]) as second:
        yield first, second


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port: int) -> bool:
    """Whether something listens on the port, read from /proc/net/tcp: a connection would open
    ser2net's device."""
    wanted = f":{port:04X}"
    with open("/proc/net/tcp", encoding="ascii") as table:
        return any(fields[1].endswith(wanted) and fields[3] == "0A"
                   for fields in (line.split() for line in table.readlines()[1:]))


class Ser2net:
    """Debian's ser2net sharing a device on a free port of 127.0.0.1, as a lab machine does."""

    def __init__(self, device: str, folder: pathlib.Path, accepter: str = "telnet(rfc2217),tcp"):
        self.port = free_port()
        config = folder / "ser2net.yaml"
        config.write_text(f"connection: &board\n"
                          f"  accepter: {accepter},127.0.0.1,{self.port}\n"
                          f"  connector: serialdev,{device},115200n81,local\n"
                          f"  options:\n    kickolduser: true\n", encoding="utf-8")
        self._process = subprocess.Popen(
            [SER2NET, "-n", "-d", "-c", str(config), "-P", str(folder / "ser2net.pid")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + _LISTEN_TIMEOUT_S
        while not listening(self.port):
            if self._process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"ser2net does not listen on port {self.port}")
            time.sleep(0.02)

    def stop(self) -> None:
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(5)


@pytest.fixture
def ser2net_rfc2217(sim, tmp_path):
    server = Ser2net(sim.device, tmp_path)
    yield server
    server.stop()
