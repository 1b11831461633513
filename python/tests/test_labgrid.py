# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""meshconsole.labgrid's MeshGatewayDriver: the example environment through Debian's ser2net with
telnet(rfc2217), and the driver's ports and speed as labgrid gives them."""

import os
import re
import termios

import pytest

from conftest import EXAMPLES, Ser2net, run_pytest

labgrid = pytest.importorskip("labgrid")
from labgrid import Environment  # noqa: E402  (after the skip)

import meshconsole.labgrid  # noqa: E402,F401  (registers the driver)


def environment(tmp_path, resources: str) -> Environment:
    """An environment file of one target with these resources and the driver."""
    config = tmp_path / "env.yaml"
    config.write_text("targets:\n  main:\n    resources:\n" + resources +
                      "    drivers:\n      MeshGatewayDriver: {}\n", encoding="utf-8")
    return Environment(str(config))


def test_the_example_runs_through_ser2net(pytester, ser2net_rfc2217):
    text = (EXAMPLES / "labgrid_env.yaml").read_text(encoding="utf-8")
    # The example's lab machine is this one, its port the one ser2net took.
    text, hosts = re.subn(r"host: lab-a", "host: 127.0.0.1", text)
    text, ports = re.subn(r"port: 7001", f"port: {ser2net_rfc2217.port}", text)
    assert (hosts, ports) == (1, 1)
    env = pytester.path / "labgrid_env.yaml"
    env.write_text(text, encoding="utf-8")
    result = run_pytest(pytester, "--lg-env", str(env), str(EXAMPLES / "test_labgrid_gateway.py"))
    result.assert_outcomes(passed=2)


def test_rfc2217_speed_reaches_the_line(sim, tmp_path):
    server = Ser2net(sim.device, tmp_path)
    try:
        target = environment(tmp_path, f"      NetworkSerialPort:\n        host: 127.0.0.1\n"
                                       f"        port: {server.port}\n        protocol: rfc2217\n"
                                       f"        speed: 57600\n").get_target("main")
        driver = target.get_driver("MeshGatewayDriver")
        assert driver.port_name() == f"rfc2217://127.0.0.1:{server.port}"
        assert driver.version() == "1.2.0"
        # --baud went to ser2net by RFC 2217, and ser2net set the module's line to it.
        line = os.open(sim.device, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            assert termios.tcgetattr(line)[5] == termios.B57600
        finally:
            os.close(line)
        target.deactivate(driver)
        with pytest.raises(AttributeError, match="not active"):
            driver.version()
    finally:
        server.stop()


def test_raw_ports_and_local_devices(sim, tmp_path):
    target = environment(tmp_path, f"      RawSerialPort:\n        port: {sim.device}\n"
                                   f"        speed: 115200\n").get_target("main")
    driver = target.get_driver("MeshGatewayDriver")
    assert driver.port_name() == sim.device
    assert driver.lightness("0003", 6) == "done"
    assert driver.lightness("0003") == 6
    target.deactivate(driver)

    target = environment(tmp_path, "      NetworkSerialPort:\n        host: lab-a\n"
                                   "        port: 7000\n        protocol: raw\n")
    target = target.get_target("main")
    driver = target.get_driver("MeshGatewayDriver", activate=False)
    assert driver.port_name() == "tcp://lab-a:7000"
