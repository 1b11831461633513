# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

"""Prints where the meshconsole package goes for an install prefix (the argument).

Under /usr: Debian's /usr/lib/python3/dist-packages, which every Python 3 of the system reads.
Else the purelib path sysconfig gives for the prefix: the default scheme's where it lies under
the prefix (/usr/local/lib/python3.11/dist-packages on Debian), the user scheme's for the user
base (~/.local), else the plain prefix scheme's (PREFIX/lib/python3.11/site-packages).
"""

import os
import site
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
if prefix == "/usr":
    print("/usr/lib/python3/dist-packages")
else:
    default = sysconfig.get_path("purelib")
    if os.path.commonpath([default, prefix]) == prefix:
        print(default)
    elif prefix == os.path.normpath(site.getuserbase()):
        print(sysconfig.get_path("purelib", f"{os.name}_user"))
    else:
        print(sysconfig.get_path("purelib", "posix_prefix",
                                 vars={"base": prefix, "platbase": prefix}))
