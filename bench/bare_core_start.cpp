// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The least a Qt command-line tool does: start, build its QCoreApplication, exit. cli_bench runs it
// as the floor under mesh-cli's one-shot times.

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
