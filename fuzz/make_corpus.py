#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""Writes the committed seed corpus, fuzz/corpus/<target>/, one file per seed.

The targets read their input through libFuzzer's FuzzedDataProvider: strings from the front
(ended by a backslash and one other byte), numbers and flags from the back. Seed encodes the
console's own inputs in that layout, so each seed starts the fuzzer on a meaningful case.
Run it again after changing the order in which a target reads its input.
"""
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = []  # in the order the target takes them

    def small(self, value):  # ConsumeIntegralInRange with a range below 256
        self.back.append(value & 0xFF)
        return self

    def flag(self, value):
        return self.small(1 if value else 0)

    def time(self, ms):  # ConsumeIntegralInRange(0, 86399999): four bytes, high byte first
        self.back.extend([(ms >> 24) & 0xFF, (ms >> 16) & 0xFF, (ms >> 8) & 0xFF, ms & 0xFF])
        return self

    def bytes(self, data):
        self.front += data.replace(b"\\", b"\\\\") + b"\\;"
        return self

    def text(self, value):  # fuzz::consume_text in its UTF-8 form
        return self.flag(False).bytes(value.encode("utf-8"))

    def utf16(self, value):
        return self.flag(True).bytes(value.encode("utf-16-le"))

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(target, seeds):
    folder = ROOT / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, seed in seeds.items():
        (folder / name).write_bytes(seed.data())


HOSTILE_CHUNKS = {
    "markup": b"<b>bold</b><a href='http://x'>link</a>&amp;<img src=x>",
    "ansi": b"\x1b[31mred\x1b[0m\x1b]0;title\x07",
    "invalid-utf8": b"\xff\xfe\xc3\x28\xe2\x82\xf0\x9f\x98",
    "zeros": b"A\x00B\x00\x00",
    "lone-cr": b"one\rtwo\r",
    "power-answer": bytes([0xAA, 0x04, 0x02]),
    "scan-result": bytes([0xE9, 0xFF, 0x00, 0x01, 0xD0, 0x03, 0x00, 0x05]),
    "brightness": bytes([0x00, 0x03, 0x82, 0x4E, 0xFF, 0xFF]),
}

KEY = "3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B"


def hex_seeds():
    seeds = {}
    for name, text in {
        "frame": "E8 FF 00 03 82 03 01",
        "no-blanks": "e8ff00038203 01",
        "lines": "E8 FF\n00 03\r\n\tAA",
        "odd": "E8 F",
        "not-hex": "G1 ZZ",
        "empty": "",
    }.items():
        seeds[name] = Seed().text(text).bytes(HOSTILE_CHUNKS["power-answer"])
    seeds["wide"] = Seed().utf16("\uff21\uff21 E8\u00a0FF").bytes(HOSTILE_CHUNKS["invalid-utf8"])
    return seeds


def fields_seed(node, group, app, net, node_level=5, group_level=10, power_item=1, power_text=None):
    seed = Seed().text(node).text(group).text(app).text(net)
    seed.small(node_level + 2).small(group_level + 2).small(power_item)
    if power_item == 5:
        seed.text(power_text)
    return seed


def fields_seeds():
    return {
        "valid": fields_seed("0003", "C000", KEY, KEY.replace(" ", "")),
        "spaced": fields_seed(" 00 03\n", "c0 00", "\n" + KEY + " \r\n", KEY, 0, 0, 0),
        "typo": fields_seed("00G3", "C00", KEY[:-3], KEY + " AB", 10, 3, 4),
        "unknown-power": fields_seed("FFFF", "FEFF", KEY, KEY, 1, 1, 5, "12dbm"),
        "line-breaks-inside": fields_seed("00\n03", "C0\r\n00", KEY.replace(" ", "\n"), "", 7, 7, 2),
    }


def render_seeds():
    return {
        name: Seed().time(12 * 3600 * 1000 + 34 * 60 * 1000).text("héllo€ 😀").bytes(chunk)
        for name, chunk in HOSTILE_CHUNKS.items()
    }


def dispatch_seed(flags, layout, steps):
    seed = Seed()
    for value in flags:  # reopen, scan, key read, node list, lightness
        seed.small(value)
    for value in layout:  # hex, line end, time stamp
        seed.flag(value)
    seed.time(0)
    for step in steps:
        kind = step[0]
        if kind == "chunk":
            seed.small(3).bytes(step[1])
        elif kind == "box":
            seed.small(0).small(step[1])
        elif kind == "flags":
            seed.small(1)
            for value in step[1]:
                seed.small(value)
        elif kind == "node-list":
            seed.small(2)
    return seed


def dispatch_seeds():
    key = bytes.fromhex(KEY.replace(" ", ""))
    node = lambda address: bytes([0x00, address, 0x82, 0x4E, 0x00, 0x00])
    return {
        "scan": dispatch_seed([1, 1, 0, 0, 0], [1, 1, 1], [("chunk", HOSTILE_CHUNKS["scan-result"]), ("chunk", b"\x01")]),
        "scan-nothing": dispatch_seed([0, 1, 0, 0, 0], [0, 1, 1], [("chunk", b"\xE9\xFF\x00\x00")]),
        "keys": dispatch_seed([1, 0, 1, 0, 0], [1, 1, 1], [("chunk", key), ("flags", [0, 0, 2, 0, 0]), ("chunk", key)]),
        "node-list": dispatch_seed([1, 0, 0, 0, 0], [1, 1, 1], [("node-list",)] + [("chunk", node(a)) for a in (2, 3, 2, 4)]),
        "brightness": dispatch_seed([0, 0, 0, 0, 1], [1, 1, 0], [("chunk", HOSTILE_CHUNKS["brightness"]), ("flags", [0, 0, 0, 0, 1]), ("chunk", b"\x01\x02")]),
        "power": dispatch_seed([0, 0, 0, 0, 0], [1, 1, 1], [("chunk", HOSTILE_CHUNKS["power-answer"]), ("chunk", b"\xAA\x04\x07")]),
        "hostile-text": dispatch_seed([0, 0, 0, 0, 0], [0, 0, 0], [("chunk", chunk) for chunk in HOSTILE_CHUNKS.values()] + [("box", 1), ("chunk", b"\x00"), ("chunk", b"")]),
        "everything-pending": dispatch_seed([1, 1, 2, 1, 1], [1, 0, 1], [("chunk", b"\xAA\x04\x00"), ("chunk", b"\x00\x02"), ("box", 0), ("chunk", b"ok")]),
    }


def sim_seed(nodes, waiting, cuts, stream):
    seed = Seed().small(nodes).small(waiting).small(len(cuts))
    for cut in cuts:
        seed.small(cut)
    return seed.bytes(stream)


def sim_seeds():
    frames = [
        "AA 01 02", "AA 04 01", "AA 03 02", "AA 05 01", "AA 09 01", "AA 0A 01", "AA 07 11 52 00",
        "E9 FF 00", "E9 FF 02", "E9 FF AA", "E9 FF AB", "E9 FF 0B " + KEY, "E9 FF 09 " + KEY,
        "E8 FF 00 02 82 03 01", "E8 FF FF FF 82 03 00", "E8 FF C0 00 82 03 01",
        "E8 FF 00 02 82 4D 2F 66", "E8 FF 00 02 82 4B", "E8 FF FF FF 82 4B", "E8 FF 00 03 80 49",
        "E8 FF 00 02 80 1B 00 02 C0 00 00 10", "E8 FF 00 02 80 1C 00 02 C0 00 00 10",
        "E8 FF 00 02 80 29 00 02 00 10", "AA 02 00 02 03 41 42 43",
    ]
    every = b"".join(bytes.fromhex(f) for f in frames)
    return {
        "every-command": sim_seed(3, 2, [], every),
        "split": sim_seed(3, 2, [1, 2, 5, 7, 3, 19, 1], every[:80]),
        "garbage-between": sim_seed(2, 1, [4, 4], b"\x00\xAA\xE9\x01" + bytes.fromhex("AA 09 01") + b"\xE8\xFE\xFF" + bytes.fromhex("E9 FF 00")),
        "incomplete": sim_seed(0, 0, [2], bytes.fromhex("E9 FF 0B 3F 91")),
        "scan-until-empty": sim_seed(1, 2, [3, 3, 3], bytes.fromhex("E9 FF 00 E9 FF 00 E9 FF 00 E9 FF 00")),
    }


class Text:
    """A seed that is the input itself: the target reads its input as one text."""

    def __init__(self, text):
        self.text = text

    def data(self):
        return self.text.encode("utf-8")


class Raw:
    """A seed that is the input itself, as bytes (a file that may not be UTF-8)."""

    def __init__(self, data):
        self.raw = data

    def data(self):
        return self.raw


def nested_loops(depth, values, body="wait 0ms\n"):
    opened = "".join("  " * i + "for v%d in %s {\n" % (i, values) for i in range(depth))
    closed = "".join("  " * i + "}\n" for i in reversed(range(depth)))
    return opened + "  " * depth + body + closed


def joining_seed(steps):
    seed = Seed()
    for step in steps:
        kind = step[0]
        if kind == "piece":  # gap in ms, bytes
            seed.small(0).small(step[1]).bytes(step[2])
        elif kind == "read":  # power, app key, net key, brightness of 0003, scan, node list
            seed.small(1).small(step[1])
        elif kind == "end-node-list":
            seed.small(2)
        elif kind == "quiet":  # ms, port reopened
            seed.small(3).small(step[1]).flag(step[2])
    return seed


def joining_seeds():
    key = bytes.fromhex(KEY.replace(" ", ""))
    status = lambda address, level: bytes([0x00, address, 0x82, 0x4E, level, level])
    return {
        "key-in-pieces": joining_seed([("read", 2), ("piece", 0, key[:5]), ("piece", 4, key[5:12]),
                                       ("piece", 5, key[12:]), ("quiet", 60, 0)]),
        "status-before-brightness": joining_seed([("read", 3), ("piece", 10, status(4, 0x12)),
                                                  ("piece", 3, status(3, 0x80)[:4]),
                                                  ("quiet", 20, 1), ("piece", 2, status(3, 0x80)[4:])]),
        "node-list": joining_seed([("read", 5)] + [("piece", 30, status(a, 0)) for a in (2, 3, 4)]
                                  + [("piece", 5, b"\x0d\x0a"), ("end-node-list",)]),
        "scan-and-power": joining_seed([("read", 4), ("read", 0), ("piece", 10, b"\xAA\x09\x01\x02\x00"),
                                        ("piece", 2, b"\xAA\x04"), ("piece", 70, b"\x01"),
                                        ("piece", 100, b"\xE9\xFF\x00\x01\xD0\x04\x00\x05")]),
    }


def port_settings_seed(rate, remembered, used, split=0):
    seed = Seed().text(rate).small(len(remembered))
    for name in remembered:
        if isinstance(name, int):  # an entry seen before, by its index
            seed.small(0).small(name)
        else:
            seed.small(1).text(name)
    return seed.text(used).small(split)


def port_settings_seeds():
    lab = ["rfc2217://lab-%d:7001" % i for i in range(25)]
    return {
        "rate-not-listed": port_settings_seed("57600", lab[:3], "tcp://bench:7000"),
        "rate-too-high": port_settings_seed("4000001", lab, "", 2),
        "rate-word": port_settings_seed("fast", [lab[0], 0, "", lab[1]], lab[1], 1),
        "rate-fullwidth": port_settings_seed("\uff19\uff16\uff10\uff10", ["/dev/pts/3", "pts/3"], "", 1),
    }


def cli_script_seeds():
    examples = pathlib.Path(__file__).resolve().parent.parent / "examples"
    seeds = {path.stem: Text(path.read_text(encoding="utf-8")) for path in examples.glob("*.mesh")}
    seeds.update({
        "every-command": Text(
            "node-address\nmac\nrf-power\nrf-power set -10dbm\nversion\nfactory-reset\nscan\n"
            "clear-storage\nnet-key\nnet-key set \"" + KEY + "\"\napp-key\napp-key set " + KEY + "\n"
            "on 0003\noff 0003\nall-on\nall-off\nlightness 0003\nlightness 0003 7\nremove 0003\n"
            "group-on C000\ngroup-off C000\ngroup-lightness C000 10\nsubscribe 0003 C000\n"
            "unsubscribe 0003 C000\nsubscriptions 0003\nnodes\n"),
        "steps": Text(
            "# comment\r\nsend AA 04 01 within 500ms\nexpect 4dbm within 2s  # tail\n"
            "expect hex AA 04 ?? *\nwait 10ms\nrepeat 3 {\n\trepeat 0 {\n\t}\n\twhile scan {\n"
            "\t\tsubscribe $node C000\n\t}\n}\nnodes within 1s\neach node {\n  on $node\n}\n"),
        "errors": Text(
            "on 00G3\nexpect \"open\nrepeat 1000001 {\n}\n} extra\nsend AA 4\nwait 2min\n"),
        "unicode": Text("expect \"\u00e9t\u00e9 \U0001F600\"\nexpect hex \uff21\uff21\non \u0660\u0660\u0660\u0663\n"),
        "deep": Text("repeat 1 {\n" * 33 + "}\n" * 33),
        # Checked in milliseconds: the steps of the loops are counted before they are laid out.
        "deep-loops": Text(nested_loops(20, "1..2")),
        "deep-loops-written": Text(nested_loops(32, "1") + nested_loops(33, "0002 0003")),
        "dependent-loops": Text("for a in 1..40 {\n  for b in 1..$a {\n    expect \"$a $b\"\n  }\n}\n"),
        "not-text": Raw(b"rf-power\nexpect 8dbm\n# n\x00\nexpect 4dbm\nbogus step\n\xff\n"),
        "utf-16": Raw("\ufeffrf-power\r\nexpect 8dbm\n".encode("utf-16-le")),
        "utf-16-without-mark": Raw("rf-power\nexpect 4dbm\n".encode("utf-16-be")),
    })
    return seeds


def serve_request_seeds():
    def request(id, method, *params):
        fields = [f'"jsonrpc":"2.0"', f'"id":{id}', f'"method":"{method}"']
        if params:
            fields.append('"params":[' + ",".join(f'"{word}"' for word in params) + "]")
        return "{" + ",".join(fields) + "}\n"
    return {
        "session": Text(
            request(1, "rf-power") + request(2, "rf-power", "set", "4dbm")
            + request(3, "lightness", "0003", "7") + request(4, "lightness", "0003", "within", "2s")
            + request(5, "nodes") + request(6, "net-key", "set", KEY) + request(7, "send", "AA 04 01")
            + request(8, "expect", "hex", "AA", "04", "??") + request(9, "wait", "10ms")
            + request(10, "frames") + request(11, "watch", "on") + request(12, "shutdown")
            + '{"jsonrpc":"2.0","method":"on","params":["$node","require-answer"]}\n'),
        "errors": Text(
            "rf-power\n[1,2]\n{\"id\":{},\"method\":\"mac\"}\n" + request('"a"', "lightnes", "0003")
            + request(2, "run", "x.mesh") + request(3, "factory-reset") + request(4, "repeat", "3", "{")
            + '{"jsonrpc":"2.0","id":5,"method":"on","params":{"node":"0003"}}\n'
            + '{"jsonrpc":"2.0","id":6,"method":"lightness","params":["0003",7]}\n\n  \r\n'),
        "not-text": Raw(b'{"jsonrpc":"2.0","id":1,"method":"\xff"}\n{"jsonrpc":"2.0","id":2,"met\x00hod":"mac"}'),
    }


def decode_log_seeds():
    log = (
        "2026-12-16 18:15:03.138 \u00b7 mesh-console 1.0.0: session log started, keys hidden\n"
        "2026-12-16 18:15:05.878 \u2192 Transmit power read [AA 04 01]\n"
        "2026-12-16 18:15:06.139 \u2190 Transmit power answer: 8 dBm [AA 04 00]\n"
        "2026-12-16 18:15:06.621 \u2192 Network key set: <network key hidden> [E9 FF 09 <network key hidden>]\n"
        "2026-12-16 18:15:06.884 \u2190 Done: Network key set [E9 FF 09 00]\n"
        "2026-12-16 18:15:07.640 \u2190 Network key answer: <network key hidden> [<network key hidden>]\n"
        "2026-12-16 18:15:08.012 \u2190 Light Lightness Status from 0x0003: 0x8000 [00 03 82 4E 80 00]\n"
    )
    return {
        "session": Text(log),
        "keys-shown": Text("2026-12-16 18:15:06.621 \u2192 Network key set [E9 FF 09 " + KEY + "]\r\n"
                           "2026-12-16 18:15:07.640 \u2190 Application key answer [" + KEY + "]\r\n"),
        "foreign-lines": Text(log + "tail -f says hello\n\n   \n2026-12-16 18:15:08.012 \u2190 [GG]\n"),
        "utf-16": Raw(("\ufeff" + log).encode("utf-16-le")),
        "nul-after-a-crash": Raw(log.encode("utf-8") + b"\x00" * 64),
        "invalid-utf-8": Raw(log.encode("utf-8")[:100] + b"\xe2\x86 \xff\n"),
    }


def key_hiding_seed(before, after, key, sent, form, grouping):
    return (Seed().text(before).text(after).bytes(bytes.fromhex(key)).bytes(sent)
            .small(form).small(grouping))


def key_hiding_seeds():
    key = KEY.replace(" ", "")
    return {
        "usage-error": key_hiding_seed("mesh-cli:", "extra: the key must be 32 hex digits", key,
                                       bytes.fromhex("E9FF09") + bytes(15), 0, 1),
        "quoted-pairs": key_hiding_seed("line 3:", "within 2s", key, b"", 1, 0),
        "send-head": key_hiding_seed("", "AA 04 01", key, bytes.fromhex("AA0401E9FF0B0102"), 2, 0),
        "head-in-word": key_hiding_seed("send", "", key, b"", 3, 1),
        "bare-groups": key_hiding_seed("for node in 0002 0003 {", "0004 0005", key, b"", 4, 2),
        "frame-start-inside": key_hiding_seed("unknown step", "; did you mean", "00112233AA0401"
                                              "778899AABBCCDDEEFF", b"", 4, 1),
    }


def refusal_seed(settle, steps):
    seed = Seed().small(settle)
    for step in steps:
        kind = step[0]
        if kind == "piece":  # gap in ms, bytes
            seed.small(0).small(step[1]).bytes(step[2])
        elif kind == "wait":  # ms
            seed.small(1).small(step[1])
        elif kind == "close":  # gap in ms
            seed.small(2).small(step[1])
    return seed


def refusal_seeds():
    busy = b"Port's device already in use\r\n"
    return {
        "busy-in-pieces": refusal_seed(50, [("piece", 1, busy[:10]), ("piece", 2, busy[10:]), ("close", 0)]),
        "busy-late": refusal_seed(50, [("wait", 255), ("wait", 255), ("wait", 255), ("piece", 200, busy), ("close", 1)]),
        "no-close": refusal_seed(50, [("piece", 1, busy), ("wait", 255), ("close", 10)]),
        "device-open-failure": refusal_seed(80, [("piece", 0, b"Device open failure: Value or file not found\r\n"), ("close", 0)]),
        "frame-then-sentence": refusal_seed(50, [("piece", 3, bytes.fromhex("AA 04 02")), ("piece", 1, b"Port disabled\r\n"), ("close", 0)]),
        "quiet-module": refusal_seed(0, [("wait", 100), ("piece", 255, bytes.fromhex("00 03 82 4E B3 3D"))]),
    }


def profile_seeds():
    def profile(exchanges, extra=""):
        return Text('{"format": "mesh-module-profile", "version": 1, "recorded": '
                    '"2026-12-17T10:00:00Z", "port": "/dev/ttyUSB0", "baud_rate": 115200' + extra +
                    ', "exchanges": [' + ", ".join(exchanges) + "]}")

    def exchange(command, sent, pieces, hidden=None):
        text = '{"command": "%s", "sent": "%s", ' % (command, sent)
        if hidden:
            text += '"hidden": "%s", ' % hidden
        return text + '"pieces": [' + ", ".join(
            '{"at_ms": %s, "bytes": "%s"}' % piece for piece in pieces) + "]}"

    zeros = " ".join(["00"] * 16)
    reads = [
        exchange("node-address", "AA 01 02", [("11.8", "AA 01"), ("14.4", "00 01")]),
        exchange("rf-power", "AA 04 01", [("9", "AA 04 00")]),
        exchange("net-key", "E9 FF AA", [("9.1", zeros[:23]), ("12", zeros[24:])], "network key"),
        exchange("app-key", "E9 FF AB", [("5", "E1 " + zeros + " E2")], "application key"),
        exchange("nodes", "E8 FF FF FF 82 4B", [("40", "00 02 82 4E 80 00"), ("80.5", "00 03 82 4E 00 00")]),
    ]
    sets_silent = [
        exchange("rf-power set 8dbm", "AA 03 00", []),
        exchange("net-key set KEY", "E9 FF 09 " + zeros, [], "network key"),
        exchange("send E8 FF 00 02 82 4D 00 80", "E8 FF 00 02 82 4D 00 80", [("30", "00 02 82 4E 80 00")]),
    ]
    sets_acknowledged = [
        exchange("rf-power set 8dbm", "AA 03 00", [("4", "AA 03 00")]),
        exchange("app-key set KEY", "E9 FF 0B " + zeros, [("20", "E9 FF"), ("22", "0B 00")], "application key"),
    ]
    return {
        "probe-acknowledging": profile(reads + sets_acknowledged),
        "probe-silent": profile(reads + sets_silent),
        "reads-only": profile(reads),
        "longest-time": profile([exchange("scan", "E9 FF 00", [("60000", "E9 FF 00 00")])]),
        "time-too-long": profile([exchange("version", "AA 09 01", [("3e9", "AA 09 01 02 00")])]),
        "out-of-order": profile([exchange("rf-power", "AA 04 01", [("20", "AA 04"), ("5", "00")])]),
        "bad-baud-rate": profile([], ', "baud_rate": "fast"'),
        "not-json": Text('{"format": "mesh-module-profile", "version": 1, "exchanges": [{"sent": '),
    }


class Pieces:
    """A seed that is the input itself and, last, the size of the pieces it is read in."""

    def __init__(self, text, piece):
        self.text = text
        self.piece = piece

    def data(self):  # ConsumeIntegralInRange(1, 255): one byte from the back
        return self.text.encode("utf-8") + bytes([self.piece - 1])


def request(node, sent, latency):
    return '{"node":"%s","sent_ms":%s,"latency_ms":%s}\n' % (node, sent, latency)


def plot_lines_seeds():
    run = "".join(request("%04X" % (3 + i % 3), i * 50, "null" if i % 4 == 0 else 10 + i * 1.5)
                  for i in range(24))
    summary = '{"summary":{"0003":{"requests":8,"answers":6,"delivery":0.75,"p50_ms":22,' \
              '"p90_ms":40,"p99_ms":40,"max_ms":40}},"overall":{"requests":24}}\n'
    many = "".join(request("%04x" % ((i * 7919) % 65536), i, "null" if i % 3 == 0 else i % 97)
                   for i in range(300))
    return {
        "run": Pieces(run + summary, 7),
        "crlf-and-blank": Pieces(("\r\n" + run.replace("\n", "\r\n") + "\n  \n"), 1),
        "broken-line": Pieces(run[:200] + '{"node":"0003","sent_ms":\n' + run[200:], 13),
        "bounds": Pieces(request("FFFF", 9007199254740992, 3600000) + request("0000", 0, 0)
                         + request("0001", 9007199254740993, "null") + request("0002", 1, 3600000.5), 64),
        "node-forms": Pieces(request("0003", 1, 2) + request("0x03", 1, 2) + request("+003", 1, 2), 3),
        "escapes": Pieces('{"node":"\\u0030\\u0030\\u0030\\u0033","sent_ms":1e3,"latency_ms":1.5e1}\n'
                          + '["not", "an", "object"]\n', 5),
        "many-nodes": Pieces(many, 200),
    }


write("fuzz_plot_lines", plot_lines_seeds())


class TelnetSeed(Seed):
    """fuzz_telnet_codec's stream, element by element (the kinds of the target)."""

    def __init__(self, start_rate=115200, per_element=True):
        super().__init__()
        self.open_sub = False
        self.int32(start_rate).flag(per_element)

    def int32(self, value):  # ConsumeIntegral<qint32>: the offset from its least value
        return self.time((value + 2 ** 31) & 0xFFFFFFFF)

    def uint32(self, value):
        return self.time(value & 0xFFFFFFFF)

    def kind(self, value):
        # After a subnegotiation left open the kind is drawn from 1 to 3.
        self.small(value - 1 if self.open_sub else value)
        self.open_sub = False
        return self

    def line(self, data):
        return self.kind(0).bytes(data)

    def negotiate(self, verb, option):  # verb: WILL, WONT, DO, DONT as 0 to 3
        self.kind(1).small(verb)
        if option in (0, 1, 3, 24, 44):
            return self.flag(True).small((0, 1, 3, 24, 44).index(option))
        return self.flag(False).small(option)

    def again(self):
        return self.kind(4)

    def command(self, byte):
        return self.kind(2).small(byte)

    def sub(self, body, ended=True):
        self.kind(3)
        self.back.extend([(len(body) >> 8) & 0xFF, len(body) & 0xFF])
        self.small(0 if ended else 1).flag(False)
        self.front += body
        self.open_sub = not ended
        return self

    def baud_answer(self, rate, ended=True):
        self.kind(3).back.extend([0, 6])
        self.small(0 if ended else 1).flag(True).uint32(rate)
        self.open_sub = not ended
        return self

    def baud_change(self, rate):
        return self.kind(5).int32(rate)


WILL, WONT, DO, DONT = range(4)


def telnet_seeds():
    frame = bytes.fromhex("AA 04 02")
    greeting = TelnetSeed()
    for verb, option in ((WILL, 3), (DO, 3), (WILL, 1), (DONT, 1), (DO, 0), (WILL, 0), (DO, 44)):
        greeting.negotiate(verb, option)
    greeting.line(frame).baud_change(9600).baud_answer(9600)
    toggles = TelnetSeed(9600, True).negotiate(DO, 44)
    for _ in range(5):
        toggles.negotiate(DONT, 44).again().negotiate(DO, 44).again()
    toggles.negotiate(DO, 24).again().negotiate(WILL, 44).again()
    ended = TelnetSeed().negotiate(DO, 44).baud_answer(115200, ended=False).negotiate(WILL, 3)
    ended.line(frame).sub(b"\x2c\x65\x00", ended=False).command(0xF1).line(frame)
    ended.sub(b"\x2c\x64" + b"S" * 70, ended=False).negotiate(DO, 24).line(frame)
    long = TelnetSeed()
    for _ in range(3):
        long.line(frame).sub(b"\x2c\x64" + b"S" * 98)
    endless = TelnetSeed().line(frame).sub(b"\x2c\x64" + b"S" * 1120, ended=False)
    ff = TelnetSeed(0x00FF00FF, False).negotiate(DO, 44).line(bytes.fromhex("E9 FF 05 FF FF"))
    ff.sub(b"\xff" * 64).line(b"\xff")
    return {"greeting": greeting, "toggles": toggles, "ended-by-command": ended,
            "long-subnegotiations": long, "endless": endless, "ff-bytes": ff}


write("fuzz_telnet_codec", telnet_seeds())
write("fuzz_ser2net_refusal", refusal_seeds())
write("fuzz_cli_script", cli_script_seeds())
write("fuzz_cli_decode_log", decode_log_seeds())
write("fuzz_serve_request", serve_request_seeds())
write("fuzz_hex_codec", hex_seeds())
write("fuzz_fields", fields_seeds())
write("fuzz_receive_render", render_seeds())
write("fuzz_dispatch", dispatch_seeds())
write("fuzz_answer_joining", joining_seeds())
write("fuzz_sim_frame_parser", sim_seeds())
write("fuzz_port_settings", port_settings_seeds())
write("fuzz_module_profile", profile_seeds())
write("fuzz_key_hiding", key_hiding_seeds())
