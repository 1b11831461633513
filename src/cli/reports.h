// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// What a run reports: TAP on standard output as the steps end, JUnit XML for CI servers at the
// end, or one JSON object per line for other tools.

#include "cli/step_runner.h"
#include "protocol/describe.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>
#include <QXmlStreamWriter>

namespace cli {

// "line 5: lightness 0003", inside loops with the round ("line 5 [3/11]: lightness 0003 $level"),
// or the command alone for a command given on the command line.
QString step_title(const StepResult &result);

QString tap_header();
// "ok 3 - line 5: lightness 0003 => 7", and for a failure a YAML block with the reason and what
// arrived.
QString tap_step(const StepResult &result);
// The plan at the end (the number of steps depends on loops and on where the run stopped), or
// "Bail out!" with the reason when the port was lost or the run was interrupted.
QString tap_footer(int steps_run, bool stopped_early, const QString &bail_out_reason);

struct JUnitCounts
{
    int tests = 0;
    int failures = 0;
    int errors = 0;
};

struct JUnitRun
{
    QString suite_name; // the script as named on the command line
    QString class_name; // the script's base name
    QVector<StepResult> results;
    QDateTime started;
    double seconds = 0;
};

// The whole document of the results in run.
QByteArray junit_xml(const JUnitRun &run);

// The document in pieces, for a run that keeps no results: the head with the counts (run.results
// is not read), one <testcase> element per step in the order they ran (written to xml, whose
// device may be a file), and the tail.
QByteArray junit_head(const JUnitRun &run, const JUnitCounts &counts);
// case_name names a case that is no script step (a node's measurement) for what it is, so that a CI
// server sees the same case from run to run; its figures, in result.value, are the failure's text
// or the case's output.
void write_junit_case(QXmlStreamWriter &xml, const StepResult &result, const QString &class_name,
                      const QString &case_name = QString());
QByteArray junit_tail();
void count_result(JUnitCounts &counts, const StepResult &result);

// One compact JSON object, without a line end; step and line only for script steps.
QByteArray json_step(const StepResult &result);
// The same as an object.
QJsonObject json_step_object(const StepResult &result);

// The hex pairs of parsed items; with keys hidden, a key's 16 bytes read "<network key hidden>".
QString items_hex(const QVector<protocol::ParsedItem> &items, protocol::KeyVisibility keys);

// The text of a step whose frames set a key, with the key hidden: "net-key set <network key
// hidden>", "send E9 FF 09 <network key hidden> within 2s"; items with key sets whole
// (with_key_sets_whole). Other steps' keys are hidden as in any text (hide_keys_in_text), except a
// send's: its frames say whether it holds one.
QString text_with_keys_hidden(const QString &text, const Step &step,
                              const QVector<protocol::ParsedItem> &items);

// "left out before these: 1300 items, 104857600 bytes": what came before the received items kept.
QString left_out_text(const ReceivedLeftOut &left_out);

// What arrived during the step, for a failure told on one line: the newest items that fit in
// max_chars ("hex | description", separated by "; "), after what was left out before them.
QString received_line(const StepResult &result, int max_chars);

// Text that goes into reports: control characters (from a script's quoted words) become '?'.
QString printable(const QString &text);

} // namespace cli
