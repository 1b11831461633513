// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli from its arguments to its exit code: checks everything typed, picks and opens the
// port, runs the steps in an event loop and reports. Needs a QCoreApplication.

#include "protocol/capture_file.h"
#include "protocol/describe.h"
#include "serial/port_device.h"
#include "serial/port_order.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace cli {

struct Invocation;

struct CliOutput
{
    std::function<void(const QString &)> out; // standard output
    std::function<void(const QString &)> err; // standard error
    // Why standard output could not be written (a full disk, a reader gone); empty while it can.
    std::function<QString()> out_problem;
    // Standard error is a terminal: a long run may show its progress there.
    bool err_is_terminal = false;
};

// The arguments after the program name; gives the exit code. A run stopped by SIGINT or SIGTERM
// gives 128 plus the signal's number, once its reports are complete; the program then ends by
// that signal.
int run_cli(const QStringList &arguments, const CliOutput &output);

struct PortChoice
{
    QString path;
    QString error;
};

// The port named with --port, else the one USB serial adapter among the ports.
PortChoice choose_port(const QString &requested, const QVector<serial::SerialPortFacts> &ports);

// What an action that talks to the module opens: --capture's file and the port.
struct ModuleLink
{
    protocol::CaptureFile capture;
    serial::PortDevice port{nullptr};

    // The capture to write to, or nullptr without --capture.
    protocol::CaptureFile *capture_file() { return capture.is_open() ? &capture : nullptr; }
};

// Opens the link of every action that talks to the module, before anything is sent: first
// --capture's file, if one is named, then the port of --port (or the one USB adapter) with --baud,
// taking what was waiting in it (shown on standard error with -v: an old answer is never a new
// one). before_port, if given, runs between the two: what must be in place before the port opens
// (a report file, a runner that keeps a signal that comes meanwhile); an exit code from it ends
// the opening there. Nothing when everything is open; else the exit code, with the reason on
// standard error: 4 for the capture ("cannot write the capture /x/y.pcapng: No such file or
// directory"), 3 for the port ("cannot open /dev/ttyUSB0: in use by another program (pid 812,
// minicom)").
using BeforePort = std::function<std::optional<int>()>;
std::optional<int> open_module_link(ModuleLink &link, const Invocation &invocation,
                                    const CliOutput &output, const BeforePort &before_port = {});

// After a run: whether --capture's file failed on the way (a full disk); the failure is then said
// on standard error, "mesh-cli: writing the capture x.pcapng failed: No space left on device".
// The run's exit code becomes with_report_problem's.
bool capture_failed(const protocol::CaptureFile &capture, const Invocation &invocation,
                    const CliOutput &output);

// A report that could not be written (standard output, the JUnit file, the capture) turns a run
// that passed or failed into exit 4; a usage or port error, and a signal, keep their own exit.
int with_report_problem(int code);

// One line per port for mesh-cli ports.
QString port_line(const serial::SerialPortFacts &port);

// mesh-cli ports: every serial port, a line or a JSON object each.
int list_ports(const Invocation &invocation, const CliOutput &output);

// mesh-cli run and a one-shot command: the steps checked, run and reported.
int run_steps(const Invocation &invocation, const CliOutput &output);

// Whether the keys in what mesh-cli prints are hidden (without --show-keys).
protocol::KeyVisibility key_visibility(const Invocation &invocation);
// A message that repeats what was typed, with the keys typed hidden unless keys says Shown; every
// message that does goes through it.
QString typed_text(const QString &text, protocol::KeyVisibility keys);

// What standard input holds now, read without waiting: None when nothing is waiting, else Read
// (bytes, empty after an interrupted read) or Ended (its end, or a read error).
enum class WaitingInput { None, Read, Ended };
WaitingInput read_waiting_input(QByteArray &bytes);

// Feeds lines (feed, finish) what standard input holds now, for a loop that takes lines as they
// come: a read that waited would hold the event loop, and with it the port. At the input's end
// finishes lines, sets ended and stops input's notices. False when nothing was waiting.
template <typename Lines> bool feed_waiting_input(Lines &lines, QSocketNotifier *input, bool &ended)
{
    QByteArray bytes;
    switch (read_waiting_input(bytes)) {
    case WaitingInput::None:
        return false;
    case WaitingInput::Read:
        if (!bytes.isEmpty())
            lines.feed(bytes);
        return true;
    case WaitingInput::Ended:
        ended = true;
        input->setEnabled(false);
        lines.finish();
        return true;
    }
    return false;
}

} // namespace cli
