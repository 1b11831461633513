# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""Bench tests with the meshconsole pytest plugin, which gives the gateway fixtures:

    pytest --mesh-port /dev/ttyUSB0 test_gateway.py
    pytest --mesh-sim 2 --mesh-sim-args "--answer-delay 0" test_gateway.py
"""

import pytest

from meshconsole import StepFailed


def test_transmit_power_is_set_and_read_back(gateway):
    assert gateway.rf_power("4dbm") in ("done", "sent")
    assert gateway.rf_power() == "4dbm"
    gateway.rf_power("8dbm")


def test_a_node_dims_through_every_level(gateway):
    node = gateway.nodes()[0]
    for level in range(11):
        gateway.lightness(node, level)
        assert gateway.lightness(node) == level


def test_no_such_node_is_a_failure(gateway):
    with pytest.raises(StepFailed, match="(?i)no node reached|no answer"):
        gateway.on("0FFF", require_answer=True)


def test_two_gateways_run_the_same_firmware(gateways):
    if len(gateways) < 2:
        pytest.skip("needs two gateways: --mesh-port twice, or --mesh-sim 2")
    first, second = gateways[:2]
    assert first.version() == second.version()
