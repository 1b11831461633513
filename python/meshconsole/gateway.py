# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""A gateway module on a serial port, driven through ``mesh-cli serve``."""

from __future__ import annotations

import collections
import datetime
import json
import os
import queue
import shutil
import subprocess
import threading
from typing import Any, Callable, Deque, Dict, List, Optional, Sequence, Tuple, Union

Time = Union[str, int, float, None]

# How long a request may go unanswered beyond the step's own times (scan 15 s, node list 4 s,
# every wait at most an hour) before mesh-cli counts as hung.
_ANSWER_SLACK_S = 30.0
_CLOSE_TIMEOUT_S = 10.0
# What the Gateway keeps of its own exchanges and the frames received, for reports.
_LOG_LINES = 2000
_STDERR_LINES = 50

# serve's error codes (mesh-cli help serve).
_PARSE_ERROR = -32700
_INVALID_REQUEST = -32600
_METHOD_NOT_FOUND = -32601
_INVALID_PARAMS = -32602
_INTERRUPTED = -32000
_STEP_FAILED = 1
_PORT_ERROR = 3


class MeshError(Exception):
    """A request that did not pass; ``message``, ``code`` and the step's ``result`` if any."""

    def __init__(self, message: str, code: int = 0, result: Optional[dict] = None):
        super().__init__(message)
        self.message = message
        self.code = code
        self.result = result


class StepFailed(MeshError):
    """No answer, an answer that reports a failure, or an expectation not met."""


class PortError(MeshError):
    """The port could not be opened, or it was lost."""


class UsageError(MeshError):
    """Words that fail mesh-cli's check; nothing was sent."""


def find_program(name: str, given: Optional[str] = None) -> str:
    """The program given, else $MESH_CLI or $MESH_MODULE_SIM, else the one on PATH."""
    variable = "MESH_CLI" if name == "mesh-cli" else "MESH_MODULE_SIM"
    path = given or os.environ.get(variable) or shutil.which(name)
    if not path:
        raise UsageError(f"{name} is not on PATH; name it with ${variable}")
    if not os.access(path, os.X_OK):
        raise UsageError(f"{name}: {path} is not a program")
    return path


def time_text(value: Time) -> Optional[str]:
    """A time as mesh-cli writes it: "500ms" stays, a number is seconds."""
    if value is None or isinstance(value, str):
        return value
    return f"{round(float(value) * 1000)}ms"


def option_arguments(options: Dict[str, Any]) -> List[str]:
    """mesh-cli options from keywords: timeout="2s" is --timeout 2s, verbose=True is -v."""
    arguments: List[str] = []
    for key, value in options.items():
        if value is None or value is False:
            continue
        option = "-v" if key == "verbose" else "--" + key.replace("_", "-")
        if value is True:
            arguments.append(option)
        elif key in ("timeout", "settle", "frame_gap"):
            arguments += [option, str(time_text(value))]
        else:
            arguments += [option, str(value)]
    return arguments


def frame_line(frame: dict) -> str:
    """A received frame as monitor prints it: "12:00:01.234 <- AA 04 00 | ...". """
    time = frame.get("time", "")[11:23]
    return f"{time} <- {frame.get('hex', '')} | {frame.get('decoded', '')}"


class Gateway:
    """The gateway module on ``port``, kept open by one ``mesh-cli serve`` process.

    Each command of mesh-cli is a method named in snake case: ``rf_power()`` reads,
    ``rf_power("4dbm")`` sets, ``lightness("0003")`` and ``lightness("0003", 7)``. Reads
    return the value ("8dbm", 7, ["0002", "0003"]), sets "done" or "sent" (no
    acknowledgement). ``yes`` allows factory_reset() and clear_storage(); ``show_keys``
    shows keys, which are hidden otherwise; other keywords are mesh-cli options
    (timeout="2s", settle="200ms", baud=57600, require_answer=True, capture="x.pcapng"), and
    ``arguments`` more of them as written (["--frame-gap", "50ms"]). ``mesh_cli`` names the
    program, else $MESH_CLI, else the one on PATH.
    """

    def __init__(self, port: str, yes: bool = False, show_keys: bool = False,
                 mesh_cli: Optional[str] = None, arguments: Sequence[str] = (),
                 **options: Any):
        self.port = port
        self.last: Optional[dict] = None
        self.on_frame: Optional[Callable[[dict], None]] = None
        self._log: Deque[Tuple[datetime.datetime, str]] = collections.deque(maxlen=_LOG_LINES)
        self._logged = 0
        self._log_lock = threading.Lock()
        self._stderr: Deque[str] = collections.deque(maxlen=_STDERR_LINES)
        self._answers: "queue.Queue[Optional[dict]]" = queue.Queue()
        self._lock = threading.Lock()
        self._next_id = 0
        self._port_problem: Optional[str] = None
        self._closed = False
        command = [find_program("mesh-cli", mesh_cli), "--port", port, *arguments]
        command += option_arguments(dict(options, yes=yes, show_keys=show_keys))
        self._process = subprocess.Popen(
            command + ["serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, encoding="utf-8", errors="replace", bufsize=1)
        self._readers = [threading.Thread(target=self._read_answers, daemon=True),
                         threading.Thread(target=self._read_errors, daemon=True)]
        for reader in self._readers:
            reader.start()
        # Answered once the port is open: a port that cannot be opened fails here.
        try:
            self._forms = self._call("commands", [])
        except MeshError:
            self.close()
            raise

    # ---- the commands

    def __getattr__(self, name: str) -> Callable[..., Any]:
        if name.startswith("_"):
            raise AttributeError(name)
        method = name.replace("_", "-")
        forms = [form for form in self.__dict__.get("_forms", []) if form["method"] == method]
        if not forms:
            raise AttributeError(f"{type(self).__name__} has no command {name}")

        def command(*arguments: Any, within: Time = None, require_answer: bool = False) -> Any:
            return self._command(forms, arguments, within, require_answer)

        command.__name__ = name
        command.__doc__ = "\n".join(f"{form['usage']}: {form['summary']}" for form in forms)
        return command

    def __dir__(self) -> List[str]:
        commands = {form["method"].replace("-", "_") for form in self.__dict__.get("_forms", [])}
        return sorted(set(super().__dir__()) | commands)

    def commands(self) -> List[dict]:
        """Every command form, as mesh-cli serve lists them."""
        return list(self._forms)

    def _command(self, forms: List[dict], arguments: Sequence[Any], within: Time,
                 require_answer: bool) -> Any:
        # The form whose arguments (the upper-case words) the call gives.
        words: List[str] = [str(argument) for argument in arguments]
        form = next((form for form in forms
                     if sum(word.isupper() for word in form["words"]) == len(words)), None)
        if form is None:
            usages = " | ".join(form["usage"] for form in forms)
            raise UsageError(f"{forms[0]['method']}: usage: {usages}")
        fixed = [word for word in form["words"] if not word.isupper()]
        result = self._step(form["method"], fixed + words, within, require_answer)
        if result.get("result") == "sent":
            return "sent"
        typed = form.get("typed_value")
        return result[typed] if typed and typed in result else result.get("value")

    # ---- the steps of scripts, and what arrived

    def send(self, hex_bytes: str, within: Time = None, require_answer: bool = False) -> Any:
        """Sends the bytes (hex pairs); the answer's value when they are a frame that has one."""
        result = self._step("send", [hex_bytes], within, require_answer)
        if result.get("result") == "sent":
            return "sent"
        return result.get("value") or None

    def expect(self, value: Any, within: Time = None) -> str:
        """Waits for an answer with this value, as a script's expect; the value met."""
        return self._step("expect", [str(value)], within).get("value", "")

    def expect_hex(self, pattern: str, within: Time = None) -> str:
        """Waits for a frame the pattern covers (hex pairs, ?? any byte, * any run)."""
        return self._step("expect", ["hex"] + pattern.split(), within).get("value", "")

    def wait(self, time: Time) -> None:
        """Lets the time pass; what arrives meanwhile is kept for expect and frames()."""
        self._step("wait", [str(time_text(time))])

    def frames(self) -> List[dict]:
        """Every frame received since the last call, as monitor --json gives them."""
        result = self._call("frames", [])
        frames = result.get("frames", [])
        for frame in frames:
            self._note_frame(frame)
        return frames

    def watch(self, on: bool = True) -> None:
        """While on, each frame received is passed to on_frame as it arrives."""
        self._call("watch", ["on" if on else "off"])

    # ---- the log, for reports

    def mark(self) -> int:
        """A place in the log: what comes after it is log_since(mark)."""
        if not self._closed:
            try:
                self.frames()
            except MeshError:
                pass
        return self._logged

    def log_since(self, mark: int) -> List[str]:
        """The exchanges and frames since the mark, oldest first, as lines."""
        if not self._closed:
            try:
                self.frames()
            except MeshError:
                pass
        with self._log_lock:
            log = list(self._log)
            first = max(0, len(log) - (self._logged - mark))
        entries = sorted(log[first:], key=lambda entry: entry[0])
        return [line for _, line in entries]

    def _note(self, at: datetime.datetime, line: str) -> None:
        with self._log_lock:
            self._log.append((at, line))
            self._logged += 1

    def _note_frame(self, frame: dict) -> None:
        try:
            at = datetime.datetime.fromisoformat(frame["time"])
        except (KeyError, ValueError):
            at = datetime.datetime.now()
        self._note(at, frame_line(frame))

    # ---- requests

    def _step(self, method: str, words: List[str], within: Time = None,
              require_answer: bool = False) -> dict:
        if within is not None:
            words = words + ["within", str(time_text(within))]
        if require_answer:
            words = words + ["require-answer"]
        sent_at = datetime.datetime.now()
        try:
            result = self._call(method, words)
        except MeshError as error:
            self.last = error.result
            result = error.result or {}
            shown = result.get("command") or " ".join([method] + words)
            sent = f"{result['sent']} | " if result.get("sent") else ""
            self._note(sent_at, f"{sent_at.time().isoformat('milliseconds')} -> {sent}{shown}: "
                                f"{error.message}")
            raise
        self.last = result
        sent = f"{result.get('sent')} | " if result.get("sent") else ""
        self._note(sent_at, f"{sent_at.time().isoformat('milliseconds')} -> {sent}"
                            f"{result.get('command')} => {result.get('value')}")
        return result

    def _call(self, method: str, params: List[str]) -> Any:
        with self._lock:
            if self._closed:
                raise PortError(self._port_problem or f"the gateway on {self.port} is closed",
                                _PORT_ERROR)
            self._next_id += 1
            request = {"jsonrpc": "2.0", "id": self._next_id, "method": method}
            if params:
                request["params"] = params
            try:
                self._process.stdin.write(json.dumps(request) + "\n")
                self._process.stdin.flush()
            except (BrokenPipeError, OSError, ValueError):
                pass  # the end of the output says why
            answer = self._wait_for(self._next_id)
        if "error" in answer:
            raise _error_of(answer["error"])
        return answer.get("result")

    def _wait_for(self, request_id: int) -> dict:
        while True:
            try:
                answer = self._answers.get(timeout=_ANSWER_SLACK_S + 3600)
            except queue.Empty:
                self._stop()
                raise PortError(f"mesh-cli serve on {self.port} does not answer", _PORT_ERROR)
            if answer is None:
                self._closed = True
                raise PortError(self._port_problem or self._ended_text(), _PORT_ERROR)
            if answer.get("id") == request_id:
                return answer

    def _ended_text(self) -> str:
        self._process.wait()
        said = [line for line in self._stderr if line.startswith("mesh-cli: ")]
        reason = said[-1][len("mesh-cli: "):] if said else f"exit {self._process.returncode}"
        return reason

    def _read_answers(self) -> None:
        for line in self._process.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if "id" in message:
                self._answers.put(message)
            elif message.get("method") == "frame":
                frame = message.get("params", {})
                self._note_frame(frame)
                if self.on_frame:
                    self.on_frame(frame)
            elif message.get("method") == "port-error":
                self._port_problem = message.get("params", {}).get("message")
        self._answers.put(None)

    def _read_errors(self) -> None:
        for line in self._process.stderr:
            self._stderr.append(line.rstrip("\n"))

    # ---- the end

    def close(self) -> None:
        """Closes the port and ends mesh-cli serve."""
        if self._process.poll() is None:
            try:
                self._process.stdin.write('{"jsonrpc":"2.0","method":"shutdown"}\n')
                self._process.stdin.flush()
                self._process.stdin.close()
            except (BrokenPipeError, OSError, ValueError):
                pass
            try:
                self._process.wait(_CLOSE_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self._stop()
        for reader in self._readers:
            reader.join(_CLOSE_TIMEOUT_S)
        self._closed = True
        for stream in (self._process.stdin, self._process.stdout, self._process.stderr):
            try:
                stream.close()
            except (OSError, ValueError):
                pass

    def _stop(self) -> None:
        self._process.kill()
        self._process.wait()

    def __enter__(self) -> "Gateway":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"Gateway({self.port!r})"


def _error_of(error: dict) -> MeshError:
    code = error.get("code", 0)
    message = error.get("message", "")
    data = error.get("data") if isinstance(error.get("data"), dict) else None
    result = data if data and "command" in data else None
    if code == _STEP_FAILED:
        return StepFailed(message, code, result)
    if code == _PORT_ERROR:
        return PortError(message, code, result)
    if code == _INTERRUPTED:
        return MeshError(message, code, result)
    return UsageError(message, code, result)
