# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""pytest plugin: the ``gateway`` and ``gateways`` fixtures.

Loaded by itself once meshconsole is installed, or with ``-p meshconsole.pytest_plugin``.
``--mesh-port PORT`` names a gateway's port (again for several); ``--mesh-sim N`` starts N
simulated modules for a run without hardware. A failed test's report gets the frames its
gateways sent and received, as a section "mesh frames".
"""

from __future__ import annotations

import shlex
from typing import Iterator, List, Tuple

import pytest

from .gateway import Gateway
from .simulator import Simulator

_GATEWAYS = pytest.StashKey[List[Tuple[Gateway, int]]]()
# The report section "Captured stdout mesh frames call": pytest writes the sections whose names
# start with "Captured stdout" into JUnit's system-out.
_SECTION_KEY = "stdout mesh frames"


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("meshconsole", "mesh gateway modules (meshconsole)")
    group.addoption("--mesh-port", action="append", default=[], metavar="PORT",
                    help="a gateway's port, any mesh-cli takes (/dev/ttyUSB0, "
                         "rfc2217://lab-a:7001, socket://lab-a:7000); again for each further "
                         "gateway")
    group.addoption("--mesh-sim", type=int, default=0, metavar="N",
                    help="start N simulated modules (mesh-module-sim) and use them as gateways, "
                         "after the --mesh-port ones")
    group.addoption("--mesh-sim-args", default="", metavar="ARGS",
                    help='options for each simulated module, as one string: "--answer-delay 0"')
    group.addoption("--mesh-cli-args", default="", metavar="ARGS",
                    help="options for each gateway's mesh-cli, as one string: "
                         '"--timeout 2s --yes"')
    group.addoption("--mesh-cli", default=None, metavar="PATH",
                    help="the mesh-cli program (default: $MESH_CLI, else the one on PATH)")
    group.addoption("--mesh-module-sim", default=None, metavar="PATH",
                    help="the mesh-module-sim program (default: $MESH_MODULE_SIM, else on PATH)")


@pytest.fixture(scope="session")
def mesh_ports(request: pytest.FixtureRequest) -> Iterator[List[str]]:
    """The gateways' ports: those of --mesh-port, then those of the --mesh-sim modules."""
    config = request.config
    ports = list(config.getoption("mesh_port"))
    simulators = []
    try:
        for _ in range(config.getoption("mesh_sim")):
            simulator = Simulator(shlex.split(config.getoption("mesh_sim_args")),
                                  config.getoption("mesh_module_sim"))
            simulators.append(simulator)
            ports.append(simulator.device)
        yield ports
    finally:
        for simulator in simulators:
            simulator.stop()


@pytest.fixture
def gateways(request: pytest.FixtureRequest,
             mesh_ports: List[str]) -> Iterator[Tuple[Gateway, ...]]:
    """A Gateway on each port, opened for the test and closed after it."""
    if not mesh_ports:
        pytest.skip("no gateway: name one with --mesh-port PORT, or start --mesh-sim N")
    config = request.config
    opened: List[Gateway] = []
    try:
        for port in mesh_ports:
            opened.append(Gateway(port, mesh_cli=config.getoption("mesh_cli"),
                                  arguments=shlex.split(config.getoption("mesh_cli_args"))))
        request.node.stash[_GATEWAYS] = [(gateway, gateway.mark()) for gateway in opened]
        yield tuple(opened)
    finally:
        for gateway in opened:
            gateway.close()


@pytest.fixture
def gateway(gateways: Tuple[Gateway, ...]) -> Gateway:
    """The first gateway."""
    return gateways[0]


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item: pytest.Item, call: pytest.CallInfo) -> Iterator[None]:
    # Added before the report is made, so that the call's report shows it and the teardown's,
    # which JUnit's system-out is written from, holds it too.
    failed = call.when == "call" and call.excinfo is not None and not call.excinfo.errisinstance(
        pytest.skip.Exception)
    entries = item.stash.get(_GATEWAYS, []) if failed else []
    parts = []
    for gateway, mark in entries:
        lines = gateway.log_since(mark)
        parts.append(f"mesh frames on {gateway.port}:\n" + "\n".join(lines or ["(none)"]) + "\n")
    if parts:
        item.add_report_section("call", _SECTION_KEY, "\n".join(parts))
    yield
