// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli serve's requests: any bytes as its standard input. The lines come out the same however
// the bytes are cut, none longer than the bound and none holding a line end; every line is either
// an error of JSON-RPC's or serve's own, told to the client unless it was a valid notification, or
// one request: a step of the kinds a request may be (never a block, nothing destructive without
// --yes, a frame the window could send), frames, watch or shutdown. A message with keys hidden has
// no key left in it.

#include "base/console_limits.h"
#include "cli/serve.h"
#include "commands/key_hiding.h"
#include "fuzz_support.h"
#include "protocol/frame_parser.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <sanitizer/lsan_interface.h>

#include <vector>

namespace {

constexpr int kPieceBytes = 7;

// Qt 5.15's JSON parser loses a container when a key repeats with an object or an array as its
// earlier value ({"params": ["a"], "params": []} leaks a few bytes); the parse is Qt's, not
// serve's, and is left out of the leak check. What serve does with the document is not.
QJsonDocument parse_json(const QByteArray &json, QJsonParseError *parse_error)
{
    const __lsan::ScopedDisabler qt_parser;
    return QJsonDocument::fromJson(json, parse_error);
}

std::vector<cli::RequestLine> lines_of(const QByteArray &bytes, int piece)
{
    cli::RequestLines reader;
    for (int at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.mid(at, piece));
    reader.finish();
    std::vector<cli::RequestLine> lines;
    while (std::optional<cli::RequestLine> line = reader.take_line())
        lines.push_back(*line);
    return lines;
}

bool is_one_frame(const QByteArray &bytes)
{
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, bytes);
    return items.size() == 1 && items.first().is_frame;
}

void check_request(const QByteArray &line, bool confirmed, protocol::KeyVisibility keys)
{
    cli::ScriptOptions options;
    options.confirmed = confirmed;
    options.node_known = true;
    QJsonParseError parse_error;
    const QJsonDocument document = parse_json(line, &parse_error);
    const cli::ServeRequest request = read_serve_request(document, parse_error, options, keys);
    if (request.error) {
        const int code = request.error->code;
        FUZZ_CHECK(code == cli::kRpcParseError || code == cli::kRpcInvalidRequest ||
                   code == cli::kRpcMethodNotFound || code == cli::kRpcInvalidParams);
        FUZZ_CHECK(!request.error->message.isEmpty());
        // A request that could not be read is answered, whatever it held.
        if (code == cli::kRpcParseError || code == cli::kRpcInvalidRequest)
            FUZZ_CHECK(!request.notification);
        if (code == cli::kRpcParseError)
            FUZZ_CHECK(request.id.isNull());
        if (keys == protocol::KeyVisibility::Hidden)
            FUZZ_CHECK(commands::hide_keys_in_text(request.error->message) ==
                       request.error->message);
        return;
    }
    FUZZ_CHECK(request.id.isNull() || request.id.isString() || request.id.isDouble());
    if (request.method != cli::ServeMethod::Step) {
        FUZZ_CHECK(request.script.steps.empty());
        return;
    }
    FUZZ_CHECK(request.script.steps.size() == 1);
    const cli::Step &step = request.script.steps.front();
    FUZZ_CHECK(step.body.empty());
    switch (step.kind) {
    case cli::StepKind::Command: {
        const commands::CommandPlan plan = plan_cli_command(step.command, QStringLiteral("0001"));
        FUZZ_CHECK(plan.problem == commands::FieldProblem::None);
        FUZZ_CHECK(is_one_frame(plan.frame));
        FUZZ_CHECK(confirmed || !commands::needs_confirmation(plan.frame));
        break;
    }
    case cli::StepKind::Send:
        FUZZ_CHECK(!step.bytes.isEmpty());
        FUZZ_CHECK(confirmed || !commands::needs_confirmation(step.bytes));
        break;
    case cli::StepKind::Expect:
    case cli::StepKind::Wait:
        break;
    case cli::StepKind::Repeat:
    case cli::StepKind::While:
    case cli::StepKind::EachNode:
    case cli::StepKind::For:
    case cli::StepKind::Round:
        FUZZ_CHECK(false);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const std::vector<cli::RequestLine> whole = lines_of(bytes, qMax(1, bytes.size()));
    const std::vector<cli::RequestLine> pieces = lines_of(bytes, kPieceBytes);
    FUZZ_CHECK(whole.size() == pieces.size());
    const int ends = bytes.count('\n');
    FUZZ_CHECK(int(whole.size()) == ends || int(whole.size()) == ends + 1);
    for (size_t i = 0; i < whole.size(); ++i) {
        const cli::RequestLine &line = whole[i];
        FUZZ_CHECK(line.bytes == pieces[i].bytes && line.too_long == pieces[i].too_long);
        FUZZ_CHECK(!line.bytes.contains('\n'));
        FUZZ_CHECK(line.bytes.size() <= console::kServeRequestMaxBytes);
        FUZZ_CHECK(!line.too_long || line.bytes.isEmpty());
        if (line.too_long)
            continue;
        check_request(line.bytes, false, protocol::KeyVisibility::Hidden);
        check_request(line.bytes, true, protocol::KeyVisibility::Shown);
    }
    return 0;
}
