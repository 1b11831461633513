# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""meshconsole.pytest_plugin as a team runs it: pytest in a process of its own, on test files
that use the gateway fixtures, with simulated modules or named ports."""

import os
import re
import xml.etree.ElementTree as ElementTree

import pytest

from meshconsole import Simulator

from conftest import EXAMPLES, QUICK, run_pytest

SIM_ARGS = ["--mesh-sim-args", " ".join(QUICK)]
PLUGIN = ["-p", "meshconsole.pytest_plugin"]


@pytest.fixture
def without_dist_info(monkeypatch):
    """PYTHONPATH with the package but not its dist-info: the plugin is not installed."""
    paths = os.environ.get("PYTHONPATH", "").split(os.pathsep)
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(
        path for path in paths if not any(name.endswith(".dist-info") for name in
                                          (os.listdir(path) if os.path.isdir(path) else []))))


def test_a_failing_test_fails_the_run_with_its_frames_in_junit(pytester, tmp_path):
    pytester.makepyfile(test_bench="""
        def test_power(gateway):
            assert gateway.rf_power() == "8dbm"

        def test_two(gateways):
            assert len(gateways) == 2
            assert gateways[0].port != gateways[1].port
            assert [gateway.version() for gateway in gateways] == ["1.2.0", "1.2.0"]

        def test_wrong_level(gateway):
            gateway.lightness("0003", 4)
            assert gateway.lightness("0003") == 5
    """)
    junit = tmp_path / "bench.xml"
    result = run_pytest(pytester, "--mesh-sim", "2", *SIM_ARGS, f"--junitxml={junit}",
                        "-o", "junit_logging=system-out")
    result.assert_outcomes(passed=2, failed=1)
    assert result.ret == pytest.ExitCode.TESTS_FAILED
    result.stdout.fnmatch_lines(["*Captured stdout mesh frames*", "mesh frames on /dev/pts/*",
                                 "*-> E8 FF 00 03 82 4B | lightness 0003 => 4",
                                 "*<- 00 03 82 4E * | Light Lightness Status from 0x0003: *"])
    cases = {case.get("name"): case for case in ElementTree.parse(junit).iter("testcase")}
    assert set(cases) == {"test_power", "test_two", "test_wrong_level"}
    failed = cases["test_wrong_level"]
    assert failed.find("failure") is not None
    out = failed.find("system-out").text
    assert "mesh frames on /dev/pts/" in out
    sent = r"^\d\d:\d\d:\d\d\.\d{3} -> E8 FF 00 03 82 4D .. .. \| lightness 0003 4 => done$"
    assert re.search(sent, out, re.MULTILINE), out
    # Only the frames of the test that failed: not those of the tests before it.
    assert "rf-power" not in out and "version" not in out
    assert cases["test_power"].find("failure") is None


def test_ports_are_named_with_mesh_port(pytester):
    with Simulator(QUICK) as first, Simulator(QUICK + ["--nodes", "5"]) as second:
        pytester.makepyfile(test_ports=f"""
            def test_ports(gateway, gateways):
                assert [g.port for g in gateways] == ["{first.device}", "{second.device}"]
                assert gateway is gateways[0]
                nodes = gateways[1].nodes(within="1500ms")
                assert nodes == ["0002", "0003", "0004", "0005", "0006"]
        """)
        result = run_pytest(pytester, "--mesh-port", first.device, "--mesh-port", second.device)
    result.assert_outcomes(passed=1)


def test_without_a_port_the_gateway_tests_are_skipped(pytester):
    pytester.makepyfile(test_skip="""
        def test_needs_one(gateway):
            pass

        def test_needs_none():
            pass
    """)
    result = run_pytest(pytester, "-rs")
    result.assert_outcomes(passed=1, skipped=1)
    result.stdout.fnmatch_lines(
        ["*no gateway: name one with --mesh-port PORT, or start --mesh-sim N*"])


def test_the_plugin_loads_once_by_entry_point_or_by_p(pytester):
    pytester.makepyfile(test_once="""
        def test_once(request, gateway):
            names = [name for name, plugin in request.config.pluginmanager.list_name_plugin()
                     if getattr(plugin, "__name__", "") == "meshconsole.pytest_plugin"]
            assert names == ["meshconsole.pytest_plugin"]
    """)
    # Installed (the dist-info's entry point), with and without -p as well.
    for extra in ([], PLUGIN):
        result = run_pytest(pytester, *extra, "--mesh-sim", "1", *SIM_ARGS)
        result.assert_outcomes(passed=1)


def test_without_its_dist_info_the_plugin_needs_p(pytester, without_dist_info):
    pytester.makepyfile(test_p="""
        def test_p(gateway):
            assert gateway.mac() == "C0:4D:45:53:48:01"
    """)
    result = run_pytest(pytester, "--mesh-sim", "1", *SIM_ARGS)
    assert result.ret == pytest.ExitCode.USAGE_ERROR
    result.stderr.fnmatch_lines(["*unrecognized arguments: --mesh-sim*"])
    result = run_pytest(pytester, *PLUGIN, "--mesh-sim", "1", *SIM_ARGS)
    result.assert_outcomes(passed=1)


def test_the_example_runs_against_two_simulators(pytester):
    result = run_pytest(pytester, str(EXAMPLES / "test_gateway.py"), "--mesh-sim", "2", *SIM_ARGS)
    result.assert_outcomes(passed=4)


def test_the_readme_test_runs_as_pasted(pytester):
    readme = (EXAMPLES.parent / "README.md").read_text(encoding="utf-8")
    section = readme.split("## From Python and pytest", 1)[1]
    pytester.makepyfile(test_bench=section.split("```python\n", 1)[1].split("```", 1)[0])
    result = run_pytest(pytester, "--mesh-sim", "2", *SIM_ARGS)
    result.assert_outcomes(passed=4)
