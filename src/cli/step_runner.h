// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Runs a script's steps against the module on an open serial port, inside the event loop: each
// step sends its frame and waits (without blocking) for its answer, for an expected value, or
// for its time to pass; the next step starts as soon as one ends.

#include "base/console_limits.h"
#include "cli/script.h"
#include "protocol/capture_file.h"
#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "protocol/frame_parser.h"

#include "serial/port_device.h"
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>

#include <QSerialPort>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <deque>
#include <optional>
#include <vector>

namespace cli {

// What a list of received items left out before its oldest item: whole items, and every byte of
// them and of the start of an item kept only in part.
struct ReceivedLeftOut
{
    int items = 0;
    qint64 bytes = 0;

    bool is_empty() const { return items == 0 && bytes == 0; }
};

// The newest items received: at most console::kStepReceivedMaxItems, holding at most
// console::kStepReceivedMaxBytes bytes; the older ones are dropped (-v has shown them) and
// counted.
class KeptItems
{
public:
    // bytes_cut: bytes left out from the start of the item itself.
    void append(const ReceivedItem &item, qint64 bytes_cut = 0);
    // An item taken out, met by an expect: it is not counted as left out.
    void remove(int index);
    void clear();

    int size() const { return int(m_items.size()); }
    bool is_empty() const { return m_items.empty(); }
    const ReceivedItem &at(int index) const { return m_items.at(size_t(index)); }
    QVector<ReceivedItem> items() const;
    ReceivedLeftOut left_out() const { return m_left_out; }

private:
    std::deque<ReceivedItem> m_items;
    qint64 m_bytes = 0;
    ReceivedLeftOut m_left_out;
};

// A received frame or run longer than console::kStepReceivedMaxBytes: its last bytes as unknown
// bytes that say how long it was. Other items as they are.
protocol::ParsedItem within_kept_size(const protocol::ParsedItem &item);

// The value of a set that got no answer: nothing says it failed, nothing says it worked.
QString sent_without_answer_value();

struct RunSettings
{
    std::optional<int> timeout_ms;             // --timeout: every wait, scan and node list included
    int settle_ms = console::kDefaultSettleMs; // --settle
    // --frame-gap: how long a step whose bytes nothing answers holds the line after them.
    int frame_gap_ms = console::kFrameGapMs;
    bool require_answer = false; // --require-answer: a set without acknowledgement fails
    bool keep_going = false;     // run on after a failed step
    // Items that arrive between runs are reported by traffic() and kept for expect, as during a
    // wait: an interactive session starts a run per line typed.
    bool between_runs = false;
    // Key bytes in step texts, sent and received hex and traffic lines (--show-keys shows them).
    protocol::KeyVisibility keys = protocol::KeyVisibility::Hidden;
    // --capture: every frame written and received, as it happens; none without it.
    protocol::CaptureFile *capture = nullptr;
};

enum class StepStatus { Passed, Failed, PortError, Interrupted };
enum class RunOutcome { Passed, Failed, PortError, Interrupted };

struct StepResult
{
    int number = 0; // 1-based, in the order the steps ran
    int line = 0;
    int column = 0;
    QString text;
    // Inside loops, the round of each from the outermost: "3/11", "2/4, 3/11"; a while loop's
    // round alone ("2"), as its end is not known.
    QString round;
    StepStatus status = StepStatus::Passed;
    QByteArray sent;
    QString sent_hex;              // sent, as hex pairs for reports, key bytes hidden or not
    QVector<ReceivedItem> answers; // the awaited answer, or the node list with its statuses
    QString value;                 // the answer's value, or the value an expect step met
    // What arrived while the step ran (or, for an expect that failed, since the last command), the
    // newest of it as KeptItems keeps it, and what came before that.
    QVector<ReceivedItem> received;
    ReceivedLeftOut received_left_out;
    QString message; // why it failed
    double elapsed_ms = 0;
    // Passed: the frame was written and nothing came back in the settle time, which is all a
    // module without acknowledgements ever says.
    bool sent_unanswered = false;
};

class StepRunner : public QObject
{
    Q_OBJECT

public:
    StepRunner(serial::PortDevice *serial_port, const RunSettings &run_settings,
               QObject *parent = nullptr);

    // Starts the script from the event loop; finished() follows its last step. The script must
    // stay alive until then.
    void start(const Script *script);

    RunOutcome outcome() const { return m_final_outcome; }
    // A step failed and the run stopped there (without RunSettings::keep_going).
    bool stopped_early() const { return m_stopped_before_end; }
    QString port_problem() const { return m_port_failure; }
    // Why the run was stopped from outside ("interrupted by SIGINT"), empty if it was not.
    QString interruption() const { return m_interruption_reason; }

    // Ends the step under way with the reason, and the run after it; nothing more is sent.
    void interrupt(const QString &reason);

signals:
    void step_finished(const StepResult &result);
    // "-> AA 04 01 | Transmit power read" for each frame sent, "<- …" for each item received.
    void traffic(const QString &line);
    // Each item received, as traffic() shows it.
    void item_received(const ReceivedItem &item);
    // Just before each write: a stop that was already requested (a signal that came while the
    // port was being opened) can still interrupt() the run, and nothing is written.
    void about_to_write();
    void finished();

private:
    enum class Waiting { Nothing, Answer, Settle, Collection, Expect, Delay, Written };

    struct Block
    {
        const std::vector<Step> *steps = nullptr;
        size_t next = 0;
        const Step *owner = nullptr; // the repeat, while or each step; none for the script
        int remaining = 0;           // repeat: runs after this one
        QStringList nodes;           // each: the node list it goes through
        int node_index = 0;
    };

    void advance();
    void end_of_block();
    void begin_step(const Step &step, bool condition);
    QString round_text() const;
    void begin_exchange(const QByteArray &bytes);
    void begin_expect();
    void finish_step(StepStatus status, const QString &message = QString());
    void finish_answer(const ReceivedItem &answer, const protocol::Frame &frame);
    void finish_collection();
    // An expect whose time ran out: the reason names what arrived instead.
    void fail_expect();
    // The port took none of the step's bytes in time: the run ends with a port error.
    void fail_unwritten();
    void read_port();
    void take_items(const QVector<protocol::ParsedItem> &items);
    void take_item(const protocol::ParsedItem &parsed);
    // The step of an earlier command that the item answers late, if any.
    std::optional<int> late_answer_step(const protocol::ParsedItem &parsed);
    void keep(const ReceivedItem &item, qint64 bytes_cut);
    void on_piece_end();
    void on_deadline();
    void on_bytes_written();
    void on_port_error(QSerialPort::SerialPortError error);
    void stop(RunOutcome outcome);
    int wait_for(int default_ms) const;

    serial::PortDevice *m_port;
    RunSettings m_settings;
    const Script *m_script = nullptr;
    std::vector<Block> m_blocks;
    protocol::FrameParser m_parser{protocol::Direction::FromModule};
    KeptItems m_inbox;                 // received since the last command or send, not yet expected
    QString m_node;                    // $node
    QStringList m_node_list;           // from the last node list
    QElapsedTimer m_run_clock;         // the time of each read, for joining the pieces of an answer
    QTimer m_piece_end;                // the quiet that ends a piece
    protocol::OpenExchanges m_settled; // sets that settled without an answer, open for a late one
    int m_last_exchange_step = 0;      // the step of the last command or send
    QTimer m_deadline;
    bool m_advancing = false;
    bool m_running = false;

    // The step under way.
    const Step *m_current = nullptr;
    bool m_current_is_condition = false;
    Waiting m_waiting = Waiting::Nothing;
    StepResult m_result;
    QElapsedTimer m_clock;
    std::optional<protocol::Frame> m_command_frame;
    protocol::AwaitedAnswer m_awaited;
    QStringList m_collected; // the nodes of a node list, in the order they answered
    QSet<QString> m_collected_set;
    KeptItems m_step_received; // while the step runs
    KeptItems m_node_answers;  // the statuses of a node list
    bool m_written = false;    // Settle: the frame has left, the settle time runs
    qint64 m_written_at_ms = 0;
    bool m_enter_loop = false;               // a while condition that says to run the block
    QHash<const Step *, int> m_while_rounds; // the rounds a while loop under way has begun

    int m_step_count = 0;
    RunOutcome m_final_outcome = RunOutcome::Passed;
    bool m_stopped_before_end = false;
    QString m_port_failure;
    QString m_interruption_reason;
};

} // namespace cli
