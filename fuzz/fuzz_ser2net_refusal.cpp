// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The refusal watch of a network port, fed any line bytes cut into any pieces at any times after
// the connect, with time passing and the far end closing between them, the way the port drives
// it. Checks that no byte is lost, doubled or reordered on the way to the reader, that a refusal
// is only ever the connection's first bytes and one of ser2net's sentences, that what is held is
// bounded and that nothing stays held once the watch is over.

#include "base/console_limits.h"
#include "fuzz_support.h"
#include "serial/ser2net_refusal.h"

namespace {

constexpr int kMaxPieceBytes = 64;
constexpr int kMaxGapMs = 255;
constexpr int kMaxSettleMs = 200;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    serial::RefusalWatch watch;
    qint64 now_ms = 0;
    watch.start(now_ms, data.ConsumeIntegralInRange(0, kMaxSettleMs));
    QByteArray sent;  // what the far end sent
    QByteArray given; // what the reader got
    std::optional<serial::Ser2netRefusalText> refusal;
    bool closed = false;
    const auto pass = [&](qint64 ms) {
        // The port's timer comes at each due moment on the way.
        while (watch.next_due_ms() && *watch.next_due_ms() <= ms) {
            FUZZ_CHECK(*watch.next_due_ms() >= now_ms);
            now_ms = *watch.next_due_ms();
            given += watch.advance(now_ms);
        }
        now_ms = ms;
        given += watch.advance(now_ms);
    };
    while (!closed && data.remaining_bytes() > 0) {
        const int step = data.ConsumeIntegralInRange(0, 2);
        const int gap_ms = data.ConsumeIntegralInRange(0, kMaxGapMs);
        pass(now_ms + gap_ms);
        if (step == 0) {
            const QByteArray piece = fuzz::consume_bytes(data, kMaxPieceBytes);
            sent += piece;
            given += watch.take(piece, now_ms);
        } else if (step == 2) {
            const serial::RefusalWatch::Close close = watch.close(now_ms);
            given += close.released;
            refusal = close.refusal;
            closed = true;
        }
        // What is held is what was sent and not given, and may still be a sentence.
        FUZZ_CHECK(sent.startsWith(given));
        const QByteArray held = sent.mid(given.size());
        FUZZ_CHECK(held.isEmpty() == !watch.holding() || (closed && refusal));
        if (watch.holding()) {
            FUZZ_CHECK(held.size() <= console::kRefusalMaxBytes);
            FUZZ_CHECK(serial::could_be_ser2net_refusal(held));
        }
    }
    if (!closed)
        pass(now_ms + console::kRefusalWatchMs + console::kRefusalCloseMs);
    if (refusal) {
        // Nothing reached the reader: the whole of what was sent is the sentence.
        FUZZ_CHECK(given.isEmpty());
        FUZZ_CHECK(serial::ser2net_refusal_in(sent).has_value());
        FUZZ_CHECK(serial::ser2net_refusal_in(sent)->sentence == refusal->sentence);
        FUZZ_CHECK(serial::could_be_ser2net_refusal(sent));
    } else {
        FUZZ_CHECK(given == sent);
    }
    FUZZ_CHECK(!watch.holding());
    FUZZ_CHECK(!watch.next_due_ms());
    return 0;
}
