// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The window's joining of answers that arrive in pieces, fed any bytes cut into any pieces at any
// times, with reads started, node lists ended, quiet spells and reopened ports between them, the
// way the window drives it. Checks that no byte is lost, doubled or reordered on the way to the
// dispatch, that nothing stays held once the line is quiet, and that what a decoder takes has the
// form of its answer.

#include "base/console_limits.h"
#include "commands/command_plan.h"
#include "fuzz_support.h"
#include "protocol/protocol_codes.h"
#include "responses/answer_joining.h"
#include "responses/dispatch.h"

#include <QTime>

namespace {

constexpr int kMaxPieceBytes = 40;
constexpr int kMaxGapMs = 120;

const commands::Command kReads[] = {commands::Command::GetRfPower, commands::Command::GetAppKey,
                                    commands::Command::GetNetKey,  commands::Command::GetLightness,
                                    commands::Command::StartScan,  commands::Command::NodeList};
constexpr quint16 kNodeAsked = 0x0003;

bool flags_in_range(const commands::ResponseFlags &f)
{
    const auto flag = [](int v) { return v == 0 || v == 1; };
    return flag(f.port_reopen_pending) && flag(f.scan_pending) && flag(f.node_list_pending) &&
           flag(f.lightness_read_pending) && f.key_read_pending >= 0 && f.key_read_pending <= 2 &&
           f.node_list_row >= 0 && f.scan_row >= 0;
}

struct Window
{
    responses::AnswerJoiner joiner;
    commands::ResponseFlags flags;
    responses::AwaitedReads awaited;
    QByteArray received;
    QByteArray handed_on;

    void handle(qint64 now_ms)
    {
        while (const std::optional<responses::ReceivedGroup> group =
                   joiner.next(now_ms, flags, awaited)) {
            FUZZ_CHECK(!group->bytes.isEmpty());
            handed_on += group->bytes;
            const responses::ChunkOutcome outcome = dispatch_group(
                *group, flags, serial::ReceiveLayout{true, true, true}, QTime(12, 0));
            if (outcome.route == responses::ChunkRoute::AppKey ||
                outcome.route == responses::ChunkRoute::NetKey)
                FUZZ_CHECK(group->bytes.size() == protocol::kKeyLength);
            if (outcome.route == responses::ChunkRoute::Lightness) {
                const QByteArray &bytes = group->bytes;
                FUZZ_CHECK(bytes.size() == 6 && quint8(bytes[2]) == 0x82 &&
                           quint8(bytes[3]) == 0x4E);
                FUZZ_CHECK(quint16(quint8(bytes[0]) << 8 | quint8(bytes[1])) == kNodeAsked);
            }
            if (outcome.route == responses::ChunkRoute::NodeList)
                FUZZ_CHECK(quint8(group->bytes[0]) <= (protocol::kLastUnicastAddress >> 8));
            awaited = after_answer(awaited, outcome.route);
            flags = outcome.flags;
            FUZZ_CHECK(flags_in_range(flags));
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    Window window;
    commands::CommandInputs inputs;
    inputs.node_address = QStringLiteral("0003");
    qint64 now_ms = 0;
    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            now_ms += data.ConsumeIntegralInRange(0, kMaxGapMs);
            const QByteArray piece = fuzz::consume_bytes(data, kMaxPieceBytes);
            window.received += piece;
            window.joiner.add(piece, now_ms);
            window.handle(now_ms);
            break;
        }
        case 1: {
            const commands::Command read = kReads[data.ConsumeIntegralInRange<size_t>(0, 5)];
            const commands::CommandPlan plan = plan_command(read, inputs, window.flags);
            window.flags = plan.flags;
            window.awaited = after_command(window.awaited, read, plan.frame);
            window.handle(now_ms);
            break;
        }
        case 2:
            window.flags = after_node_list_window(window.flags);
            window.handle(now_ms);
            break;
        default:
            // The join timer, possibly after the port was closed and opened again.
            now_ms += data.ConsumeIntegralInRange(0, console::kJoinQuietMs + 10);
            if (data.ConsumeBool())
                window.joiner.not_quiet_until(now_ms);
            window.handle(now_ms);
            break;
        }
    }
    window.handle(now_ms + console::kJoinQuietMs);
    FUZZ_CHECK(!window.joiner.holding());
    FUZZ_CHECK(window.handed_on == window.received);
    return 0;
}
