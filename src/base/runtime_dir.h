// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

namespace console {

// Qt's platform start looks into the runtime directory (QStandardPaths::RuntimeLocation, to see
// whether the program runs in a Flatpak) and warns "QStandardPaths: XDG_RUNTIME_DIR not set" on
// standard error when there is no login session to set it: as root from a service or over su, in a
// container, in CI. Called first in main by the programs that start a QGuiApplication: with
// XDG_RUNTIME_DIR unset, it makes the folder Qt would fall back to, runtime-USER in the temporary
// folder, with mode 0700, and names it in XDG_RUNTIME_DIR. A path there that is not a folder of
// the user's own is left alone, and Qt then warns as it should.
void provide_runtime_dir();

} // namespace console
