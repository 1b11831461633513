// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>
#include <QStringList>

namespace commands {

// Example frames behind the rows of the two guide lists, character for character.
const QStringList &module_guide_examples();  // listWidget, 10 rows
const QStringList &gateway_guide_examples(); // listWidget_2, 15 rows

} // namespace commands
