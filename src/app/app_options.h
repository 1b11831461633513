// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

// What the command line asks for: device paths that head the port list, and the session log.
struct CommandLineOptions
{
    QStringList ports;
    QString log_path;           // --log FILE; empty for none
    bool log_keys = false;      // --log-keys: keys in the clear in logs
    bool keep_open = false;     // --keep-open: no reopen of the port after each command and send
    QString language;           // --lang zh|en; empty when not given
    bool demo = false;          // --demo: the simulated module on a pseudo-terminal heads the list
    QString capture_path;       // --capture FILE.pcapng; empty for none
    std::optional<qint32> baud; // --baud RATE: the rate ports open at, before the setting's
};

// Before the application object, so without a display: answers --help (-h, --help-all) and
// --version (-v) and exits 0, or reports a usage error (an unknown option, a missing value) and
// exits 1; returns for a command line that is fine. Qt's own options (-platform, -style, ...) pass.
void settle_command_line_early(int argc, char *argv[]);

// The arguments less Qt's own options and their values, as the application object leaves them.
QStringList without_toolkit_options(const QStringList &arguments);

// Parses mesh-console's own arguments (the application object's arguments, Qt's options already
// taken out). --help and --version print and exit, as usual.
CommandLineOptions parse_command_line(const QStringList &arguments);

// The start texts of the key fields: from the user's settings file (read only; see README), else
// the given defaults.
struct StartKeys
{
    QString network_key;
    QString application_key;
};
StartKeys read_start_keys(const StartKeys &defaults);

// keep_open=true in the [port] group of the same settings file: the port stays open across
// commands and sends, as with --keep-open.
bool read_keep_open_setting();

// frame_gap_ms=N in the [port] group (0 to 1000): the pause between frames the console writes
// one after the other by itself; console::kFrameGapMs when not set or out of range.
int read_frame_gap_setting();

// confirm_destructive=false in the [window] group: the window writes factory reset, clearing the
// gateway's storage and the key sets without asking first (benches that script the window).
bool read_confirm_destructive_setting();

// baud=N in the [port] group: the rate ports open at unless --baud names one, checked as --baud
// is (parse_baud_rate); console::kDefaultBaudRate when not set or not a rate.
qint32 read_baud_rate_setting();

// language=zh or en in the [window] group: the window's language when --lang does not name one.
// Empty when not set.
QString read_language_setting();

// The network ports (tcp://, rfc2217://) typed into the port list or opened from it, the most
// recently used first, at most console::kRememberedNetworkPorts: network=... in the [port] group.
// They stay in the list like an adapter, from one start to the next.
QStringList read_network_ports_setting();
void write_network_ports_setting(const QStringList &ports);
