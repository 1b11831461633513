# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""A labgrid driver for the gateway module: ``imports: [meshconsole.labgrid]`` in an environment.

``MeshGatewayDriver`` binds to a RawSerialPort (or another SerialPort) or a NetworkSerialPort
(protocol raw as tcp://, rfc2217 as rfc2217://, its speed as --baud) and, while active, has
every method of ``meshconsole.Gateway``: ``target.get_driver("MeshGatewayDriver").rf_power()``.
"""

from __future__ import annotations

from typing import Any, Optional

import attr
from labgrid.driver.common import Driver
from labgrid.factory import target_factory
from labgrid.resource import NetworkSerialPort
from labgrid.util.proxy import proxymanager

from .gateway import Gateway

_SCHEMES = {"raw": "tcp", "rfc2217": "rfc2217"}


@target_factory.reg_driver
@attr.s(eq=False)
class MeshGatewayDriver(Driver):
    """The gateway on the target's serial port, through mesh-cli serve.

    Args:
        yes (bool): allow factory_reset() and clear_storage()
        show_keys (bool): keys in full in results
        mesh_cli (str): the mesh-cli program, else $MESH_CLI, else the one on PATH
        options (dict): more mesh-cli options, as Gateway takes them ({"timeout": "2s"})
    """

    bindings = {"port": {"SerialPort", "NetworkSerialPort"}}
    yes = attr.ib(default=False, validator=attr.validators.instance_of(bool))
    show_keys = attr.ib(default=False, validator=attr.validators.instance_of(bool))
    mesh_cli = attr.ib(default=None,
                       validator=attr.validators.optional(attr.validators.instance_of(str)))
    options = attr.ib(factory=dict, validator=attr.validators.instance_of(dict))

    def __attrs_post_init__(self) -> None:
        super().__attrs_post_init__()
        self.gateway: Optional[Gateway] = None

    def port_name(self) -> str:
        """The port as mesh-cli names it."""
        if isinstance(self.port, NetworkSerialPort):
            scheme = _SCHEMES.get(self.port.protocol)
            if scheme is None:
                raise ValueError(f"MeshGatewayDriver: unknown protocol {self.port.protocol}")
            host, port = proxymanager.get_host_and_port(self.port)
            host = f"[{host}]" if ":" in host else host
            return f"{scheme}://{host}:{port}"
        return self.port.port

    def on_activate(self) -> None:
        self.gateway = Gateway(self.port_name(), yes=self.yes, show_keys=self.show_keys,
                               mesh_cli=self.mesh_cli, baud=self.port.speed, **self.options)

    def on_deactivate(self) -> None:
        if self.gateway is not None:
            self.gateway.close()
        self.gateway = None

    def __getattr__(self, name: str) -> Any:
        # Only what attrs and labgrid do not define themselves, and only while active.
        if name.startswith("_") or name == "gateway":
            raise AttributeError(name)
        gateway = self.__dict__.get("gateway")
        if gateway is None:
            raise AttributeError(f"{name}: MeshGatewayDriver is not active")
        return getattr(gateway, name)
