#pragma once

// What a run reports: TAP on standard output as the steps end, JUnit XML for CI servers at the
// end, or one JSON object per line for other tools.

#include "cli/step_runner.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// "line 5: lightness 0003", or the command alone for a command given on the command line.
QString step_title(const StepResult &result);

QString tap_header();
// "ok 3 - line 5: lightness 0003 => 7", and for a failure a YAML block with the reason and what
// arrived.
QString tap_step(const StepResult &result);
// The plan at the end (the number of steps depends on loops and on where the run stopped), or
// "Bail out!" with the reason when the port was lost or the run was interrupted.
QString tap_footer(int steps_run, bool stopped_early, const QString &bail_out_reason);

struct JUnitRun
{
    QString suite_name; // the script as named on the command line
    QString class_name; // the script's base name
    QVector<StepResult> results;
    QDateTime started;
    double seconds = 0;
};

QByteArray junit_xml(const JUnitRun &run);

// One compact JSON object, without a line end; step and line only for script steps.
QByteArray json_step(const StepResult &result);

// Text that goes into reports: control characters (from a script's quoted words) become '?'.
QString printable(const QString &text);
