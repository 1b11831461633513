# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""A bench test on a board that labgrid gives: pytest --lg-env labgrid_env.yaml THIS_FILE"""

import pytest


@pytest.fixture
def gateway(target):
    """The board's gateway module, its port opened for the test and closed after it."""
    driver = target.get_driver("MeshGatewayDriver")
    yield driver
    target.deactivate(driver)


def test_transmit_power_is_set_and_read_back(gateway):
    assert gateway.rf_power("4dbm") in ("done", "sent")
    assert gateway.rf_power() == "4dbm"
    gateway.rf_power("8dbm")


def test_every_node_dims_and_reads_back(gateway):
    nodes = gateway.nodes()
    assert nodes, "no node answered the node list"
    for node in nodes:
        for level in (0, 5, 10):
            gateway.lightness(node, level)
            assert gateway.lightness(node) == level
        gateway.off(node)
