// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli serve: one open port, spoken to in JSON-RPC 2.0 on standard input and output, one JSON
// object a line, for programs that run many steps (a Python test suite) without a process and a
// port open per command. A request's method is a command name or send, expect or wait, its params
// the step's words after the name, as a script line has them; the step runs as mesh-cli run runs
// it (the answer policy, settle time, keys), and its result is the object --json prints. Besides:
// frames (what arrived since the last frames), watch on|off (a notification per frame), shutdown.

#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "cli/script.h"
#include "cli/step_runner.h"
#include "protocol/describe.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <deque>
#include <optional>

namespace cli {

// The errors of JSON-RPC 2.0 itself.
constexpr int kRpcParseError = -32700;
constexpr int kRpcInvalidRequest = -32600;
constexpr int kRpcMethodNotFound = -32601;
constexpr int kRpcInvalidParams = -32602;
// serve's own: a server error (the step under way was stopped by a signal), and a step's outcome
// by the number of its exit code: a step failed, a port error.
constexpr int kRpcInterrupted = -32000;
constexpr int kRpcStepFailed = kExitFailed;
constexpr int kRpcPortError = kExitPort;

// The request lines of standard input as they come, each at most console::kServeRequestMaxBytes;
// a longer one is given as too long once its end comes, without its bytes.
struct RequestLine
{
    QByteArray bytes; // without the "\n"
    bool too_long = false;
};

class RequestLines
{
public:
    void feed(const QByteArray &bytes);
    // The input has ended: what is left is the last line.
    void finish();
    std::optional<RequestLine> take_line();

private:
    QByteArray m_pending;
    bool m_too_long = false; // the line being read has passed the bound: its bytes are dropped
    bool m_finished = false;
    std::deque<RequestLine> m_lines;
};

struct RpcError
{
    int code = 0;
    QString message;
    QJsonValue data; // undefined: none
};

enum class ServeMethod { Step, Commands, Frames, Watch, Shutdown };

struct ServeRequest
{
    QJsonValue id = QJsonValue::Null;
    bool notification = false; // no id: nothing is answered, not even an error
    ServeMethod method = ServeMethod::Step;
    Script script; // Step: the one step
    bool watch = false;
    std::optional<RpcError> error; // answered instead of running anything
};

// One request line read. options: --yes, and $node known (a scan of an earlier request sets it);
// keys: the messages that repeat what was sent hide keys unless --show-keys.
ServeRequest parse_serve_request(const QByteArray &line, const ScriptOptions &options,
                                 protocol::KeyVisibility keys);
// The same from the line as Qt's parser read it.
ServeRequest read_serve_request(const QJsonDocument &document, const QJsonParseError &parse_error,
                                const ScriptOptions &options, protocol::KeyVisibility keys);

// A step's result as serve answers it: the object of --json, the value in its own type where the
// command's answer has one ("level": 7, "nodes": [...], "groups": [...]), keys hidden unless
// keys is Shown: the value of a key read or of an expect met by a key too.
QJsonObject serve_step_object(StepResult result, const Step &step, protocol::KeyVisibility keys);

// The commands request's result: every command form of the catalogue, its method and usage
// ("rf-power set POWER"), its words after the name (fixed ones in lower case), its summary,
// whether it is a set, whether it needs --yes, and the field of its typed value if it has one.
QJsonArray serve_commands();

QString serve_help();

// What is wrong with serve's command line, or empty; arguments: the words after serve.
QString serve_usage_problem(const Invocation &invocation, int arguments);

// Exits 0 at shutdown or the end of input, 3 when the port cannot be opened or is lost, 4 when
// standard output or the capture cannot be written.
int run_serve(const Invocation &invocation, const CliOutput &output);

} // namespace cli
