# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""mesh-module-sim, the simulated gateway module, on a pseudo-terminal of its own."""

from __future__ import annotations

import os
import subprocess
import tempfile
from typing import Optional, Sequence

from .gateway import PortError, find_program

_START_TIMEOUT_S = 10.0
_STOP_TIMEOUT_S = 5.0


class Simulator:
    """Starts mesh-module-sim with ``arguments``; ``device`` is its pseudo-terminal.

    Its log of every frame received and answered goes to ``log_path``, a temporary file.
    """

    def __init__(self, arguments: Sequence[str] = (), program: Optional[str] = None):
        self._log = tempfile.NamedTemporaryFile(prefix="mesh-module-sim-", suffix=".log",
                                                delete=False)
        self.log_path = self._log.name
        self._process = subprocess.Popen(
            [find_program("mesh-module-sim", program), *arguments], stdout=subprocess.PIPE,
            stderr=self._log, stdin=subprocess.DEVNULL, encoding="utf-8")
        self.device = self._process.stdout.readline().strip()
        if not self.device:
            self._process.wait(_START_TIMEOUT_S)
            self.stop()
            raise PortError(f"mesh-module-sim did not start: {self.log()}")

    def log(self) -> str:
        """Everything the module has logged so far."""
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def stop(self) -> None:
        """Ends the module; its device goes with it."""
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(_STOP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process.stdout.close()
        self._log.close()
        try:
            os.unlink(self.log_path)
        except OSError:
            pass

    def __enter__(self) -> "Simulator":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.stop()
