# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""The mesh gateway module from Python: ``Gateway`` drives it through ``mesh-cli serve``.

    from meshconsole import Gateway

    with Gateway("/dev/ttyUSB0") as gateway:
        gateway.lightness("0003", 7)
        assert gateway.lightness("0003") == 7

``meshconsole.pytest_plugin`` gives pytest the ``gateway`` and ``gateways`` fixtures,
``meshconsole.labgrid`` a labgrid driver.
"""

from .gateway import (Gateway, MeshError, PortError, StepFailed, UsageError, find_program,
                      frame_line)
from .simulator import Simulator

__all__ = ["Gateway", "MeshError", "PortError", "StepFailed", "UsageError", "Simulator",
           "find_program", "frame_line"]
