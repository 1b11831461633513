# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""meshconsole.Gateway against the simulated module on a pseudo-terminal."""

import re

import pytest

from meshconsole import Gateway, PortError, Simulator, StepFailed, UsageError

from conftest import QUICK

NETWORK_KEY = "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19"
APPLICATION_KEY = "A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9"
NEW_KEY = "00112233445566778899AABBCCDDEEFF"
POWERS = ["8dbm", "4dbm", "0dbm", "-4dbm", "-10dbm"]


def key_forms(key):
    digits = key.replace(" ", "")
    spaced = " ".join(digits[i:i + 2] for i in range(0, 32, 2))
    return [digits, spaced, digits.lower()]


# Every command, in the order of the window's panel, with what it returns from the simulator's
# start state: a read its value in its own type, a set "done" (the simulator acknowledges).
COMMANDS = [
    ("node_address", (), "0001"),
    ("mac", (), "C0:4D:45:53:48:01"),
    ("rf_power", (), "8dbm"),
    ("rf_power", ("-4dbm",), "done"),
    ("rf_power", (), "-4dbm"),
    ("version", (), "1.2.0"),
    ("scan", (), "0005"),
    ("net_key", (), "<network key hidden>"),
    ("net_key", (NEW_KEY,), "done"),
    ("app_key", (), "<application key hidden>"),
    ("app_key", (NEW_KEY,), "done"),
    ("on", ("0003",), "done"),
    ("off", ("0003",), "done"),
    ("all_on", (), "done"),
    ("all_off", (), "done"),
    ("lightness", ("0003", 7), "done"),
    ("lightness", ("0003",), 7),
    ("subscribe", ("0003", "C000"), "success"),
    ("subscriptions", ("0003",), ["C000"]),
    ("group_off", ("C000",), "done"),
    ("group_on", ("C000",), "done"),
    ("group_lightness", ("C000", 3), "done"),
    ("lightness", ("0003",), 3),
    ("unsubscribe", ("0003", "C000"), "success"),
    ("subscriptions", ("0003",), []),
    ("nodes", (), ["0002", "0003", "0004", "0005"]),
    ("remove", ("0004",), "removed"),
]


def test_every_command_returns_its_value(sim):
    with Gateway(sim.device) as gateway:
        for name, arguments, expected in COMMANDS:
            # The node list collects for 4 s by default; the simulator answers within 1 s.
            within = {"within": "1500ms"} if name == "nodes" else {}
            got = getattr(gateway, name)(*arguments, **within)
            assert got == expected, f"{name}{arguments}"
            assert gateway.last["result"] == "passed"
        # The commands the module would lose its settings or nodes to need yes=True.
        for name in ("factory_reset", "clear_storage"):
            with pytest.raises(UsageError, match="add --yes to do it"):
                getattr(gateway, name)()
        called = {name for name, _, _ in COMMANDS} | {"factory_reset", "clear_storage"}
    # Every command serve knows has its method, and this test calls each.
    assert {form["method"].replace("-", "_") for form in gateway.commands()} == called
    with Gateway(sim.device, yes=True) as gateway:
        assert gateway.clear_storage() == "done"
        with pytest.raises(StepFailed, match="no node answered within 1000 ms"):
            gateway.nodes(within="1s")
        assert gateway.factory_reset() == "done"
        assert gateway.nodes(within="1500ms") == ["0002", "0003", "0004"]


def test_sets_without_acknowledgement_are_sent():
    with Simulator(QUICK + ["--acks", "none"]) as sim, \
            Gateway(sim.device, settle="50ms", timeout="300ms") as gateway:
        assert gateway.lightness("0003", 5) == "sent"
        assert gateway.lightness("0003") == 5
        with pytest.raises(StepFailed, match="no answer within 300 ms"):
            gateway.all_on(require_answer=True)


def test_send_expect_wait_and_frames(sim):
    with Gateway(sim.device) as gateway:
        assert gateway.frames() == []
        assert gateway.send("AA 09 01") == "1.2.0"
        assert gateway.expect_hex("AA 09 ?? ?? *") == "1.2.0"
        assert gateway.send("AA0501") == "C0:4D:45:53:48:01"
        gateway.wait(0.02)
        # Met once: what met an expect is not there for the next one.
        assert gateway.expect("c0:4d:45:53:48:01", within="1s") == "C0:4D:45:53:48:01"
        with pytest.raises(StepFailed) as failed:
            gateway.expect("4dbm", within=0.05)
        assert failed.value.message == (
            "expect 4dbm within 50ms: expected 4dbm, got nothing within 50 ms")
        assert gateway.last["result"] == "failed"
        frames = gateway.frames()
        assert [frame["hex"] for frame in frames] == ["AA 09 01 02 00", "AA 05 C0 4D 45 53 48 01"]
        assert frames[0]["value"] == "1.2.0"
        assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}", frames[0]["time"])
        assert gateway.frames() == []

        seen = []
        gateway.on_frame = seen.append
        gateway.watch()
        gateway.rf_power()
        assert [frame["decoded"] for frame in seen] == ["Transmit power answer: 8 dBm"]
        gateway.watch(False)
        gateway.rf_power()
        assert len(seen) == 1


def test_failures_raise_with_the_message(sim):
    with Gateway(sim.device, timeout="300ms") as gateway:
        with pytest.raises(UsageError) as usage:
            gateway.rf_power("5dbm")
        assert usage.value.message == "the power must be one of " + ", ".join(POWERS)
        with pytest.raises(UsageError,
                           match=r"^lightness: usage: lightness NODE \| lightness NODE LEVEL$"):
            gateway.lightness("0003", 7, 9)
        with pytest.raises(UsageError, match="the node address must be 4 hex digits"):
            gateway.on("00G3")
        with pytest.raises(StepFailed) as failed:
            gateway.on("0009")
        assert failed.value.message == ("on 0009: the module answered: No node reached: Generic "
                                        "OnOff Set Unacknowledged")
        assert failed.value.result["value"] == "no node reached"
        assert gateway.last is failed.value.result
        with pytest.raises(StepFailed, match=r"^lightness 0009: the module answered: No node"):
            gateway.lightness("0009")
        with pytest.raises(AttributeError):
            gateway.lightnes("0003")
        # Nothing broke: the next command goes as usual.
        assert gateway.rf_power() == "8dbm"


def test_port_errors():
    with pytest.raises(PortError, match="^cannot open /dev/mesh-no-such-port: "):
        Gateway("/dev/mesh-no-such-port")
    sim = Simulator(QUICK)
    gateway = Gateway(sim.device)
    try:
        assert gateway.version() == "1.2.0"
        sim.stop()
        with pytest.raises(PortError, match=f"^the port {re.escape(sim.device)} is gone"):
            gateway.version()
        with pytest.raises(PortError, match="is gone"):
            gateway.version()
    finally:
        gateway.close()
        sim.stop()


@pytest.mark.parametrize("show_keys", [False, True])
def test_keys_are_hidden_unless_shown(sim, show_keys):
    seen = []
    with Gateway(sim.device, show_keys=show_keys) as gateway:
        net_key = gateway.net_key()
        seen += [net_key, gateway.last]
        seen.append(gateway.app_key())
        gateway.net_key(NEW_KEY)
        seen.append(gateway.last)
        with pytest.raises(StepFailed) as failed:
            gateway.expect(APPLICATION_KEY.replace(" ", "").lower(), within="10ms")
        seen += [failed.value.message, failed.value.result]
        seen += gateway.frames()
        seen += gateway.log_since(0)
    text = repr(seen)
    if show_keys:
        assert net_key == NETWORK_KEY
        assert NEW_KEY in text and APPLICATION_KEY in text
    else:
        assert net_key == "<network key hidden>"
        for key in (NETWORK_KEY, APPLICATION_KEY, NEW_KEY):
            for form in key_forms(key):
                assert form not in text


def test_two_gateways_in_one_test(sims):
    first_sim, second_sim = sims
    with Gateway(first_sim.device) as first, Gateway(second_sim.device) as second:
        assert first.nodes(within="1500ms") == ["0002", "0003", "0004"]
        assert second.nodes(within="1500ms") == ["0002", "0003", "0004", "0005", "0006"]
        first.lightness("0003", 2)
        second.lightness("0003", 9)
        assert (first.lightness("0003"), second.lightness("0003")) == (2, 9)
        # Each hears its own module only.
        first_frames, second_frames = first.frames(), second.frames()
        assert first_frames[-1]["value"] == "2" and second_frames[-1]["value"] == "9"
        assert len(first_frames) < len(second_frames)


def test_the_port_is_closed_after_the_block(sim):
    with Gateway(sim.device) as gateway:
        gateway.mac()
    with pytest.raises(PortError, match="is closed"):
        gateway.mac()
    # Open again: mesh-cli holds the line exclusively while open, so the first one let it go.
    with Gateway(sim.device) as again:
        assert again.mac() == "C0:4D:45:53:48:01"
