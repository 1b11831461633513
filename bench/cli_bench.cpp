// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli against the simulated module with no answer delay: the wall time of one-shot commands
// (process start to exit, median of 10) and the run time of a 1,000-step script, each beside the
// time the module itself took, read from its log.
//
//   build/bench/cli_bench [RUNS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDefaultRuns = 10;
// One-shot runs are spaced so that the module's least gap between two answers (40 ms) never
// holds an answer back.
constexpr int kPauseBetweenRunsMs = 100;
// Bounds each single wait: for the module to start, for its first output, for a measured program
// to finish and for the module to end. A script still running after two minutes is therefore
// reported with exit -1.
constexpr int kTimeoutMs = 120000;
constexpr int kLogSettleMs = 20;

// Takes its values by copy because it sorts them. An even count averages the two middle values, so
// 1, 2, 3, 10 gives 2.5; an empty list gives 0.
double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// Owns the module's process and its log for the whole benchmark. start() must succeed before
// device() or answer_times() is of use.
class Simulator
{
public:
    bool start()
    {
        // To a file: a pipe nobody reads while a long script runs would fill and stop the module.
        if (!m_dir.isValid())
            return false;
        m_log_path = m_dir.filePath(QStringLiteral("sim.log"));
        m_process.setStandardErrorFile(m_log_path);
        m_process.start(QStringLiteral(MESH_MODULE_SIM_PATH),
                        {QStringLiteral("--answer-delay"), QStringLiteral("0")});
        if (!m_process.waitForStarted(kTimeoutMs))
            return false;
        // The first line on standard output is the device path. Output may arrive in pieces, so
        // this waits for a whole line rather than for the first bytes.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kTimeoutMs))
                return false;
        }
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !m_device.isEmpty();
    }
    ~Simulator()
    {
        m_process.terminate();
        m_process.waitForFinished(kTimeoutMs);
    }

    QString device() const { return m_device; }

    // Milliseconds from each frame received to the answer written, for the log lines that came
    // since the last call.
    QVector<double> answer_times()
    {
        // The module logs an answer just after writing it: give the last line a moment.
        QThread::msleep(kLogSettleMs);
        // The whole log is read again on each call, and m_read skips what earlier calls have
        // already matched.
        QFile log(m_log_path);
        if (log.open(QIODevice::ReadOnly))
            m_log = QString::fromLocal8Bit(log.readAll());
        static const QRegularExpression line(
            QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) (<-|->) "),
            QRegularExpression::MultilineOption);
        QVector<double> times;
        // The time of the frame still waiting for its answer, or -1 when there is none.
        int received = -1;
        auto matches = line.globalMatch(m_log, m_read);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const int at = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz"))
                               .msecsSinceStartOfDay();
            if (match.captured(2) == QLatin1String("<-")) {
                received = at;
            } else if (received >= 0) {
                // A "<-" at 12:00:00.100 followed by a "->" at 12:00:00.104 adds 4. Resetting
                // received means a further "->" with no new "<-" adds nothing; of two "<-" in a
                // row, the later one counts.
                times.append(at - received);
                received = -1;
            }
            m_read = match.capturedEnd();
        }
        return times;
    }

private:
    // Declared before m_process so that it is destroyed after it: the directory holding the log
    // outlives the process that writes there.
    QTemporaryDir m_dir;
    QString m_log_path;
    QProcess m_process;
    QString m_device;
    QString m_log;
    // Offset in characters into the decoded log, just past the last match. It stays valid between
    // calls because the log only grows.
    int m_read = 0;
};

// exit_code stays -1 when the program did not start, crashed or ran past the timeout; wall_ms is
// set in every case.
struct Run
{
    double wall_ms = 0;
    int exit_code = -1;
};

Run run_program(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    // Started before the process, so that the cost of launching it is part of the wall time.
    clock.start();
    process.start(program, arguments);
    Run run;
    if (process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit)
        run.exit_code = process.exitCode();
    run.wall_ms = double(clock.nsecsElapsed()) / 1e6;
    return run;
}

Run run_cli(const QStringList &arguments)
{
    return run_program(QStringLiteral(MESH_CLI_PATH), arguments);
}

// Median wall time of a program that only starts and ends.
double start_time(const QString &program, const QStringList &arguments, int runs)
{
    QVector<double> walls;
    for (int i = 0; i < runs; ++i)
        walls.append(run_program(program, arguments).wall_ms);
    return median(walls);
}

// Prints one table row for the command. The first failing run ends it with a failure line in place
// of the figures. floor is the bare program's start time in milliseconds.
void one_shot(Simulator &sim, const QStringList &command, int runs, double floor)
{
    QVector<double> walls;
    QVector<double> module;
    // Discards the answers logged before this command, so that they don't enter its median.
    sim.answer_times();
    for (int i = 0; i < runs; ++i) {
        QThread::msleep(kPauseBetweenRunsMs);
        const Run run = run_cli(QStringList{QStringLiteral("--port"), sim.device()} + command);
        if (run.exit_code != 0) {
            std::printf("%-22s failed (exit %d)\n", qPrintable(command.join(QLatin1Char(' '))),
                        run.exit_code);
            return;
        }
        walls.append(run.wall_ms);
        // Adds every answer logged during the run, so the module median is taken over answers, not
        // over runs.
        module += sim.answer_times();
    }
    const double wall = median(walls);
    const double answer = median(module);
    // With a median wall of 30 ms, a module median of 5 and a floor of 10, tool is 25 and beyond
    // is 15.
    std::printf("%-22s %8.1f %8.1f %8.1f %8.1f %8.1f\n", qPrintable(command.join(QLatin1Char(' '))),
                wall, *std::min_element(walls.cbegin(), walls.cend()), answer, wall - answer,
                wall - answer - floor);
}

// Runs the text once as a script file. steps only divides the result, so it must equal the number
// of steps the text executes, repeats included.
void script(Simulator &sim, const QString &name, const QString &text, int steps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mesh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    // Closing flushes the text to disk before mesh-cli opens the file.
    file.close();
    QThread::msleep(kPauseBetweenRunsMs);
    sim.answer_times();
    const Run run = run_cli({QStringLiteral("run"), QStringLiteral("--port"), sim.device(), path});
    const QVector<double> module = sim.answer_times();
    // Summed, not a median: one process waits for all these answers in turn. A wall time of 1500
    // ms with 500 ms of answers leaves 1000 ms for the tool, or 1 ms per step over 1,000 steps.
    double answers = 0;
    for (const double time : module)
        answers += time;
    std::printf("%-30s exit %d: %9.1f ms, module answering %9.1f ms (%d answers), tool %7.1f ms "
                "= %.3f ms per step\n",
                qPrintable(name), run.exit_code, run.wall_ms, answers, int(module.size()),
                run.wall_ms - answers, (run.wall_ms - answers) / steps);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number converts to 0 and is raised to 1, so the medians and the
    // minimum always have a value to work on.
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRuns;
    Simulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "cli_bench: the simulated module did not start\n");
        return 1;
    }

    std::printf("One-shot commands, %d runs each, ms (wall: process start to exit)\n", runs);
    // Measured first because each one_shot row subtracts it.
    const double floor = start_time(QStringLiteral(BARE_CORE_START_PATH), {}, runs);
    std::printf("bare QtCore program start and exit: %.1f\n", floor);
    std::printf("mesh-cli --version (no port):        %.1f\n\n",
                start_time(QStringLiteral(MESH_CLI_PATH), {QStringLiteral("--version")}, runs));
    std::printf("%-22s %8s %8s %8s %8s %8s\n", "command", "median", "min", "module", "tool",
                "beyond");
    one_shot(sim, {QStringLiteral("rf-power")}, runs, floor);
    one_shot(sim, {QStringLiteral("version")}, runs, floor);
    one_shot(sim, {QStringLiteral("lightness"), QStringLiteral("0003")}, runs, floor);
    one_shot(sim, {QStringLiteral("on"), QStringLiteral("0003")}, runs, floor);
    one_shot(sim, {QStringLiteral("net-key")}, runs, floor);
    std::printf("(module: its own answer time from its log; tool: median less module; beyond: "
                "tool less the bare QtCore start)\n");

    std::printf("\nScripts of 1,000 steps\n");
    // Two steps in each of 500 rounds make the 1,000 passed as steps.
    script(sim, QStringLiteral("500 x (rf-power, expect)"),
           QStringLiteral("repeat 500 {\n    rf-power\n    expect 8dbm\n}\n"), 1000);
    script(sim, QStringLiteral("1000 x lightness read"),
           QStringLiteral("repeat 1000 {\n    lightness 0003\n}\n"), 1000);
    script(sim, QStringLiteral("1000 x wait 0ms"),
           QStringLiteral("repeat 1000 {\n    wait 0ms\n}\n"), 1000);
    return 0;
}
