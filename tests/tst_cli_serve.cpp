// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli serve as a program that drives it meets it: the real process, spoken to in JSON-RPC
// lines on its standard input and output, against the simulator on a pseudo-terminal, or against a
// pty pair whose module side the test plays (no answers, a flood, a line that hangs up).

#include "cli_process.h"
#include "pty_pair.h"
#include "sim_process.h"

#include "cli/cli_options.h"
#include "commands/command_catalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>

namespace {

// Each test drives a mesh-cli process and compares its JSON lines, the bytes on the port and the
// exit code with what is expected. Serve owns the process, numbers the requests made through
// call(), and keeps id-less lines apart from answers; small helpers then pull the result, error or
// code out of an answer. Tests that need real answers put SimProcess behind the port, the others
// use PtyPair, where the test itself reads and writes the module's bytes. The port object is
// declared before Serve, so the process is ended before its port goes away.
const QString kNetworkKey = QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
// Written without blanks, so it is a single word of 32 hex digits. The key test also looks for its
// blank-separated spelling, and the bad-params test cuts one digit off it.
const QString kOtherKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");

// Builds one request as one line. Compact JSON matters here: the indented form would spread over
// several lines, and the server takes each line as a message.
QByteArray request_line(const QJsonValue &id, const QString &method, const QStringList &params)
{
    QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                        {QStringLiteral("method"), method}};
    // Undefined and null differ: an undefined id leaves the member out, which makes the request a
    // notification, while a null id is written as "id":null and still gets an answer.
    if (!id.isUndefined())
        request.insert(QStringLiteral("id"), id);
    // Without words the member is left out altogether, so the plain calls also cover requests that
    // have no params.
    if (!params.isEmpty())
        request.insert(QStringLiteral("params"), QJsonArray::fromStringList(params));
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

// mesh-cli serve on a port, with the lines it writes read as they come.
class Serve
{
public:
    // Options go before the action word, as on a shell command line. If the process does not
    // start, next() finds it not running and gives nothing, so the test fails at its first answer.
    Serve(const QString &port, const QStringList &options = {})
    {
        m_process.start(QStringLiteral(MESH_CLI_PATH), QStringList{QStringLiteral("--port"), port} +
                                                           options +
                                                           QStringList{QStringLiteral("serve")});
        m_process.waitForStarted(kRunTimeoutMs);
    }
    // QVERIFY and QCOMPARE return from the test function when they fail, so the process may still
    // be running here. It is killed and waited for, so that none outlives its test and holds the
    // port.
    ~Serve()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kRunTimeoutMs);
        }
    }

    // For the tests that close the input, send a signal or collect the exit code with finish().
    QProcess &process() { return m_process; }
    // QProcess buffers the bytes; they go out when events are processed or one of its waitFor
    // functions runs, as happens in next().
    void write(const QByteArray &bytes) { m_process.write(bytes); }

    // The next line on standard output, as JSON; nothing when none came in time.
    std::optional<QJsonObject> next(int timeout_ms = kRunTimeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        // Lines that are already buffered are returned without waiting, also after the process has
        // ended. A last piece without a newline never counts as a line and is not returned.
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine())
                return std::nullopt;
            if (clock.elapsed() > timeout_ms)
                return std::nullopt;
            // Waits in slices of 50 ms, because new data may be only part of a line and because
            // the process's end and the time limit are checked between slices. The limit can
            // therefore be passed by about one slice.
            m_process.waitForReadyRead(50);
        }
        // Kept as it came, newline included, which is why transcript() joins the lines with
        // nothing between them.
        const QByteArray line = m_process.readLine();
        m_lines.append(QString::fromUtf8(line));
        // A line that is no JSON object gives an empty object, not nothing. call() then files it
        // under notifications, as it has no id, and goes on reading.
        return QJsonDocument::fromJson(line).object();
    }

    // The answer to the request, the notifications before it kept.
    QJsonObject call(const QString &method, const QStringList &params = {})
    {
        // The first call() of a Serve has id 1, the next 2. Requests sent with write() choose
        // their own id and do not advance this count.
        const int id = ++m_id;
        write(request_line(id, method, params));
        // The first line with an id member is returned, and its value is not compared with this
        // request's id. Answers to requests sent with write() must therefore be read with next()
        // before call() is used. The time limit starts anew for each line.
        while (const std::optional<QJsonObject> line = next()) {
            if (line->contains(QStringLiteral("id")))
                return *line;
            notifications.append(*line);
        }
        // On a time-out or an ended process the answer is an empty object, so the helpers below
        // give empty values and code 0, and the caller's comparison fails.
        return {};
    }

    // What the process wrote on standard output so far, for a failure's message.
    QString transcript() const { return m_lines.join(QString()); }

    // Grows over the whole life of the object and is not emptied between calls, so a test that
    // counts entries counts from the start.
    QVector<QJsonObject> notifications;

private:
    QProcess m_process;
    QStringList m_lines;
    // Raised before use, so 0 is never sent as an id by call().
    int m_id = 0;
};

// Empty for an answer without a result, and also when the result is no object. The array from
// commands and the null from shutdown are therefore read straight from the answer.
QJsonObject result_of(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("result")).toObject();
}

QJsonObject error_of(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("error")).toObject();
}

// Gives 0 when the answer holds no error; the codes the tests compare with are all nonzero, so a
// success cannot pass for a failure.
int code_of(const QJsonObject &answer)
{
    return error_of(answer).value(QStringLiteral("code")).toInt();
}

QString text_of(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What mesh-cli run's check says of a one-line script, without its place.
QString script_check_message(const QString &step)
{
    // Has to live until run_cli returns, since its destructor deletes the directory and the script
    // in it.
    QTemporaryDir dir;
    const QString path = write_file(dir, QStringLiteral("step.mesh"), step + QLatin1Char('\n'));
    const CliRun run = run_cli(
        {QStringLiteral("--port"), QStringLiteral("/dev/null"), QStringLiteral("run"), path});
    const QString line = run.err.section(QLatin1Char('\n'), 0, 0);
    // Drops everything up to the first ": " and keeps later ones: "a: b: c" gives "b: c". What
    // remains can be compared with the message serve gives.
    return line.section(QStringLiteral(": "), 1, -1);
}

} // namespace

// Qt Test runs the slots in the order they are declared; a slot whose name ends in _data fills the
// table for its namesake, which then runs once per row. The class has no fields, so each test and
// each row starts with a fresh port and process.
class CliServeTest : public QObject
{
    Q_OBJECT

private slots:
    void every_method_against_the_simulator();
    void bad_lines_are_answered_data();
    void bad_lines_are_answered();
    void bad_params_say_what_the_script_check_says_data();
    void bad_params_say_what_the_script_check_says();
    void failed_steps_have_their_code();
    void notifications_get_no_answer();
    void keys_are_hidden_unless_shown_data();
    void keys_are_hidden_unless_shown();
    void frames_are_bounded_and_watched();
    void sets_without_acknowledgement_are_sent();
    void shutdown_and_end_of_input_exit_0_data();
    void shutdown_and_end_of_input_exit_0();
    void port_that_goes_data();
    void port_that_goes();
    void port_that_cannot_be_opened();
    void interrupted_step_is_answered();
};

// One long session in which later checks rest on earlier requests: the power that was set, the
// node the scan found and the frames collected since the start. Adding, removing or moving a
// request can change what the checks further down see.
void CliServeTest::every_method_against_the_simulator()
{
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    Serve serve(sim.device_path());

    QJsonObject answer = serve.call(QStringLiteral("rf-power"));
    QCOMPARE(answer.value(QStringLiteral("jsonrpc")).toString(), QStringLiteral("2.0"));
    QCOMPARE(answer.value(QStringLiteral("id")).toInt(), 1);
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(), QStringLiteral("8dbm"));
    // These are the bytes written to the port, not the answer. The answer's own frame, AA 04 00,
    // is checked through frames below.
    QCOMPARE(result_of(answer).value(QStringLiteral("sent")).toString(),
             QStringLiteral("AA 04 01"));

    answer =
        serve.call(QStringLiteral("rf-power"), {QStringLiteral("set"), QStringLiteral("4dbm")});
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(), QStringLiteral("done"));
    // Read back from the simulator, so the check does not rest on the word "done" alone.
    QCOMPARE(result_of(serve.call(QStringLiteral("rf-power"))).value(QStringLiteral("value")),
             QJsonValue(QStringLiteral("4dbm")));

    // A set and its read, the level in its own type; the step's words as in a script.
    answer = serve.call(QStringLiteral("lightness"), {QStringLiteral("0003"), QStringLiteral("7")});
    QCOMPARE(result_of(answer).value(QStringLiteral("result")).toString(),
             QStringLiteral("passed"));
    answer = serve.call(QStringLiteral("lightness"),
                        {QStringLiteral("0003"), QStringLiteral("within"), QStringLiteral("2s")});
    // A JSON number, although the level was sent as the string "7". The comparison is typed, so a
    // level given as "7" would fail.
    QCOMPARE(result_of(answer).value(QStringLiteral("level")), QJsonValue(7));
    QCOMPARE(result_of(answer).value(QStringLiteral("command")).toString(),
             QStringLiteral("lightness 0003 within 2s"));

    answer =
        serve.call(QStringLiteral("subscribe"), {QStringLiteral("0003"), QStringLiteral("C000")});
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(),
             QStringLiteral("success"));
    answer = serve.call(QStringLiteral("subscriptions"), {QStringLiteral("0003")});
    QCOMPARE(result_of(answer).value(QStringLiteral("groups")),
             QJsonValue(QJsonArray{QStringLiteral("C000")}));
    answer = serve.call(QStringLiteral("subscriptions"), {QStringLiteral("0002")});
    // A node in no group gives an empty list, not a missing member: an undefined value would not
    // equal an empty array.
    QCOMPARE(result_of(answer).value(QStringLiteral("groups")), QJsonValue(QJsonArray()));

    answer =
        serve.call(QStringLiteral("nodes"), {QStringLiteral("within"), QStringLiteral("1500ms")});
    // Array comparison takes order into account, so the nodes must come in rising order. 0005 is
    // not among them; it is the one that scan finds next.
    QCOMPARE(result_of(answer).value(QStringLiteral("nodes")),
             QJsonValue(QJsonArray{QStringLiteral("0002"), QStringLiteral("0003"),
                                   QStringLiteral("0004")}));

    // A scan's node is $node for the requests after it.
    answer = serve.call(QStringLiteral("scan"));
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(), QStringLiteral("0005"));
    answer = serve.call(QStringLiteral("on"), {QStringLiteral("$node")});
    // The command shows both the word as it was sent and the address it stood for, so a client can
    // see which node was meant.
    QCOMPARE(result_of(answer).value(QStringLiteral("command")).toString(),
             QStringLiteral("on $node ($node = 0005)"));

    // send, then expect and wait: what arrives between requests is kept for expect.
    answer = serve.call(QStringLiteral("send"), {QStringLiteral("AA 09 01")});
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(), QStringLiteral("1.2.0"));
    // The pattern is spread over several words, with the star in place of the bytes after AA 09,
    // so the check does not depend on the version number.
    answer = serve.call(QStringLiteral("expect"), {QStringLiteral("hex"), QStringLiteral("AA"),
                                                   QStringLiteral("09"), QStringLiteral("*")});
    QCOMPARE(result_of(answer).value(QStringLiteral("result")).toString(),
             QStringLiteral("passed"));
    // Here the bytes are split over two words and grouped unevenly, where the send above had them
    // in one word; sent gives both in the same spaced form.
    answer = serve.call(QStringLiteral("send"), {QStringLiteral("AA"), QStringLiteral("0501")});
    QCOMPARE(result_of(answer).value(QStringLiteral("sent")).toString(),
             QStringLiteral("AA 05 01"));
    answer = serve.call(QStringLiteral("wait"), {QStringLiteral("20ms")});
    QCOMPARE(result_of(answer).value(QStringLiteral("result")).toString(),
             QStringLiteral("passed"));
    answer = serve.call(QStringLiteral("expect"), {QStringLiteral("c0:4d:45:53:48:01"),
                                                   QStringLiteral("within"), QStringLiteral("1s")});
    // The address was given in lower case and comes back in upper case, so the match does not
    // depend on the case of the digits.
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(),
             QStringLiteral("C0:4D:45:53:48:01"));

    // Every frame that arrived since the start, in order, as monitor --json gives it; then none.
    answer = serve.call(QStringLiteral("frames"));
    const QJsonArray frames = result_of(answer).value(QStringLiteral("frames")).toArray();
    // A lower bound only, since some requests, such as nodes, may bring in several frames.
    QVERIFY2(frames.size() >= 10, qPrintable(text_of(answer)));
    QCOMPARE(frames.first().toObject().value(QStringLiteral("hex")).toString(),
             QStringLiteral("AA 04 00"));
    // The value is decoded from the frame itself: it still says 8dbm, although the power has been
    // 4dbm since the second request.
    QCOMPARE(frames.first().toObject().value(QStringLiteral("value")).toString(),
             QStringLiteral("8dbm"));
    // Only the form of the time can be checked, as its value differs from run to run.
    QVERIFY(
        QDateTime::fromString(frames.first().toObject().value(QStringLiteral("time")).toString(),
                              Qt::ISODateWithMs)
            .isValid());
    QCOMPARE(frames.last().toObject().value(QStringLiteral("hex")).toString(),
             QStringLiteral("AA 05 C0 4D 45 53 48 01"));
    // Reading the frames empties the store, so a second read straight after gives an empty list.
    QCOMPARE(result_of(serve.call(QStringLiteral("frames"))).value(QStringLiteral("frames")),
             QJsonValue(QJsonArray()));

    // watch: a notification for each frame, before the answer of the request it came in.
    answer = serve.call(QStringLiteral("watch"), {QStringLiteral("on")});
    QCOMPARE(result_of(answer).value(QStringLiteral("watch")), QJsonValue(true));
    serve.call(QStringLiteral("version"));
    // One entry right after call() returns means that the notification was written before the
    // answer, because call() stops reading at the answer. The earlier requests left none, as watch
    // was off.
    QCOMPARE(serve.notifications.size(), 1);
    QCOMPARE(serve.notifications.first().value(QStringLiteral("method")).toString(),
             QStringLiteral("frame"));
    QCOMPARE(serve.notifications.first()
                 .value(QStringLiteral("params"))
                 .toObject()
                 .value(QStringLiteral("decoded"))
                 .toString(),
             QStringLiteral("Software version answer: 1.2.0"));
    // The missing id is what lets a client, and call() here, tell a notification from an answer.
    QVERIFY(!serve.notifications.first().contains(QStringLiteral("id")));
    serve.call(QStringLiteral("watch"), {QStringLiteral("off")});
    serve.call(QStringLiteral("version"));
    // Still one: the second version request brought a frame too, but watch was off by then.
    QCOMPARE(serve.notifications.size(), 1);

    // The command forms, for a client that makes a function of each: the catalogue's, in order.
    const QJsonArray forms =
        serve.call(QStringLiteral("commands")).value(QStringLiteral("result")).toArray();
    // Compared before the loop, because QCOMPARE leaves the function on a mismatch and so keeps
    // the index within both lists.
    QCOMPARE(forms.size(), commands::command_catalogue().size());
    for (int i = 0; i < forms.size(); ++i) {
        const QJsonObject form = forms.at(i).toObject();
        const commands::CommandEntry &entry = commands::command_catalogue().at(i);
        QCOMPARE(form.value(QStringLiteral("usage")).toString(), commands::command_usage(entry));
        QCOMPARE(form.value(QStringLiteral("method")).toString(), entry.name);
        // A form counts as a set exactly when the module's acknowledgement is optional for it, so
        // a client can tell that "sent" is a possible result.
        QCOMPARE(form.value(QStringLiteral("set")).toBool(),
                 commands::answer_kind(entry) == protocol::AnswerKind::OptionalAcknowledgement);
        // Names the member of the result that has a type of its own, such as the number in level.
        // Other forms leave it out, which reads as an empty string here. A command that gains such
        // a member needs a branch in this chain.
        const QString typed = form.value(QStringLiteral("typed_value")).toString();
        QCOMPARE(typed, entry.command == commands::Command::GetLightness ? QStringLiteral("level")
                        : entry.command == commands::Command::NodeList   ? QStringLiteral("nodes")
                        : entry.command == commands::Command::GetSubscription
                            ? QStringLiteral("groups")
                            : QString());
    }

    answer = serve.call(QStringLiteral("shutdown"));
    // The result is null, which result_of() could not tell from a missing one, so both the member
    // and its value are checked on the answer.
    QVERIFY(answer.contains(QStringLiteral("result")));
    QVERIFY(answer.value(QStringLiteral("result")).isNull());
    const CliRun run = finish(serve.process());
    QCOMPARE(run.exit_code, cli::kExitPassed);
    QCOMPARE(run.err, QString());
}

void CliServeTest::bad_lines_are_answered_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // a part of it
    // The id expected in the answer: the request's own, with its type kept (4 or "a"), or null
    // where none could be taken from the line.
    QTest::addColumn<QJsonValue>("id");

    QTest::newRow("not JSON") << QByteArray("rf-power\n") << -32700 << QStringLiteral("Parse error")
                              << QJsonValue(QJsonValue::Null);
    // The id 4 can be read by eye, but the line does not parse, so the answer has a null id.
    QTest::newRow("JSON cut short")
        << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\n") << -32700
        << QStringLiteral("Parse error") << QJsonValue(QJsonValue::Null);
    // The byte FF cannot occur in UTF-8. In the literal, the escape must not be followed by
    // another hex digit, which C++ would take as part of it.
    QTest::newRow("not UTF-8") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"\xff\"}\n")
                               << -32700 << QStringLiteral("Parse error")
                               << QJsonValue(QJsonValue::Null);
    // The object inside the list would be a good request by itself; the list is refused as a
    // whole, with one answer and a null id.
    QTest::newRow("a batch") << QByteArray("[{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"mac\"}]\n")
                             << -32600 << QStringLiteral("batches are not taken")
                             << QJsonValue(QJsonValue::Null);
    QTest::newRow("no jsonrpc") << QByteArray("{\"id\":4,\"method\":\"mac\"}\n") << -32600
                                << QStringLiteral("\"jsonrpc\" must be \"2.0\"") << QJsonValue(4);
    QTest::newRow("no method") << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":\"a\"}\n") << -32600
                               << QStringLiteral("method is the name of a command")
                               << QJsonValue(QStringLiteral("a"));
    QTest::newRow("an id that is an object")
        << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"mac\"}\n") << -32600
        << QStringLiteral("id is a string or a number") << QJsonValue(QJsonValue::Null);
    // 2 MiB of digits against a limit of 1048576 bytes, which is 1 MiB. The id 4 at the start of
    // the line is not used. The rest of the line must be dropped up to its newline, or the pieces
    // would be answered as further lines.
    QTest::newRow("a line too long")
        << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"send\",\"params\":[\"") +
               QByteArray(2 * 1024 * 1024, 'A') + QByteArray("\"]}\n")
        << -32600 << QStringLiteral("longer than 1048576 bytes") << QJsonValue(QJsonValue::Null);
    QTest::newRow("an unknown method")
        << request_line(4, QStringLiteral("lightnes"), {QStringLiteral("0003")}) << -32601
        << QStringLiteral("Method not found: \"lightnes\"; did you mean lightness?")
        << QJsonValue(4);
    // The name is known to mesh-cli but is no step, so the message says that instead of suggesting
    // a similar name.
    QTest::newRow("an action of the command line")
        << request_line(4, QStringLiteral("run"), {QStringLiteral("x.mesh")}) << -32601
        << QStringLiteral("run is an action of mesh-cli's command line") << QJsonValue(4);
    QTest::newRow("a block") << request_line(4, QStringLiteral("repeat"), {QStringLiteral("3")})
                             << -32601 << QStringLiteral("Method not found") << QJsonValue(4);
    // JSON-RPC also allows params to be an object with named members; serve takes only the list
    // form.
    QTest::newRow("params that are no list")
        << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"on\",\"params\":{\"node\":"
                      "\"0003\"}}\n")
        << -32602 << QStringLiteral("params is a list of words") << QJsonValue(4);
    // The message counts words from 1, so the number 7 is word 2. The param member in an error's
    // data counts from 0.
    QTest::newRow("a word that is a number")
        << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"lightness\",\"params\":[\"0003\","
                      "7]}\n")
        << -32602 << QStringLiteral("word 2 is not a string") << QJsonValue(4);
    QTest::newRow("frames with words")
        << request_line(4, QStringLiteral("frames"), {QStringLiteral("all")}) << -32602
        << QStringLiteral("frames takes no words") << QJsonValue(4);
    QTest::newRow("watch without on or off")
        << request_line(4, QStringLiteral("watch"), {}) << -32602
        << QStringLiteral("watch takes on or off") << QJsonValue(4);
}

// A broken line is answered, never fatal: the next request is answered as usual, and nothing was
// sent for the broken one.
void CliServeTest::bad_lines_are_answered()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QJsonValue, id);
    PtyPair module;
    Serve serve(module.slave_path());
    serve.write(line);
    const std::optional<QJsonObject> answer = serve.next();
    QVERIFY2(answer, qPrintable(serve.transcript()));
    QCOMPARE(code_of(*answer), code);
    QVERIFY2(error_of(*answer).value(QStringLiteral("message")).toString().contains(message),
             qPrintable(text_of(*answer)));
    QCOMPARE(answer->value(QStringLiteral("id")), id);
    // Listens for 100 ms to see that no byte reached the port.
    QCOMPARE(module.read_for(100), QByteArray());

    // wait needs nothing from the module, which stays silent here. Its id 5 is used by no row, so
    // a second answer to the broken line would be noticed by the comparison below.
    serve.write(request_line(5, QStringLiteral("wait"), {QStringLiteral("1ms")}));
    const std::optional<QJsonObject> next = serve.next();
    QVERIFY(next);
    QCOMPARE(next->value(QStringLiteral("id")).toInt(), 5);
    QCOMPARE(result_of(*next).value(QStringLiteral("result")).toString(), QStringLiteral("passed"));
}

void CliServeTest::bad_params_say_what_the_script_check_says_data()
{
    QTest::addColumn<QStringList>("words"); // the method, then params
    // Counted from 0 among the params, without the method: in "rf-power set 5dbm" the word 5dbm is
    // 1.
    QTest::addColumn<int>("param");         // the word named in data, -1 for none

    QTest::newRow("a power") << QStringList{QStringLiteral("rf-power"), QStringLiteral("set"),
                                            QStringLiteral("5dbm")}
                             << 1;
    QTest::newRow("a node") << QStringList{QStringLiteral("on"), QStringLiteral("00G3")} << 0;
    QTest::newRow("too many words")
        << QStringList{QStringLiteral("mac"), QStringLiteral("now")} << 0;
    QTest::newRow("a level") << QStringList{QStringLiteral("lightness"), QStringLiteral("0003"),
                                            QStringLiteral("11")}
                             << 1;
    // The misspelt word itself is named, not the time after it.
    QTest::newRow("a misspelt within")
        << QStringList{QStringLiteral("version"), QStringLiteral("withn"), QStringLiteral("2s")}
        << 0;
    // The two words would read as a time if joined, but a time is one word, so the first of them
    // is named.
    QTest::newRow("a time with a blank")
        << QStringList{QStringLiteral("wait"), QStringLiteral("2"), QStringLiteral("s")} << 0;
    // A single word that contains a blank. Its three digits make one byte and a half.
    QTest::newRow("send that is no hex")
        << QStringList{QStringLiteral("send"), QStringLiteral("AA 0")} << 0;
    // Something is lacking, so there is no word to point at and data is left out; the same goes
    // for the reset below.
    QTest::newRow("expect without value") << QStringList{QStringLiteral("expect")} << -1;
    QTest::newRow("factory reset without --yes")
        << QStringList{QStringLiteral("factory-reset")} << -1;
    QTest::newRow("a key set a digit short")
        << QStringList{QStringLiteral("net-key"), QStringLiteral("set"), kOtherKey.chopped(1)} << 1;
}

void CliServeTest::bad_params_say_what_the_script_check_says()
{
    QFETCH(QStringList, words);
    QFETCH(int, param);
    PtyPair module;
    Serve serve(module.slave_path());
    const QJsonObject answer = serve.call(words.first(), words.mid(1));
    QCOMPARE(code_of(answer), -32602);
    // The words joined by blanks make the same step as a script line. The expected text is taken
    // from mesh-cli run itself, so a reworded message needs no change here as long as both say the
    // same.
    const QString expected = script_check_message(words.join(QLatin1Char(' ')));
    // Without this, a run that printed nothing would give an empty text, which would equal the
    // message of an answer that has none.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(error_of(answer).value(QStringLiteral("message")).toString(), expected);
    const QJsonValue data = error_of(answer).value(QStringLiteral("data"));
    if (param < 0)
        QVERIFY2(data.isUndefined(), qPrintable(text_of(answer)));
    else
        QCOMPARE(data.toObject().value(QStringLiteral("param")).toInt(), param);
    QCOMPARE(module.read_for(100), QByteArray());
}

void CliServeTest::failed_steps_have_their_code()
{
    SimProcess sim(sim_arguments());
    // The short limit keeps the step that gets no answer from taking long.
    Serve serve(sim.device_path(), {QStringLiteral("--timeout"), QStringLiteral("300ms")});
    // The module answers that no node was reached: the step fails, its object is the error's data.
    QJsonObject answer = serve.call(QStringLiteral("on"), {QStringLiteral("0009")});
    QCOMPARE(code_of(answer), 1);
    QCOMPARE(error_of(answer).value(QStringLiteral("message")).toString(),
             QStringLiteral("on 0009: the module answered: No node reached: Generic OnOff Set "
                            "Unacknowledged"));
    // The object that would have been the result of a passed step. Its value is the short form of
    // what the message says in full.
    QJsonObject data = error_of(answer).value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("result")).toString(), QStringLiteral("failed"));
    QCOMPARE(data.value(QStringLiteral("value")).toString(), QStringLiteral("no node reached"));
    // No answer within the time.
    answer = serve.call(QStringLiteral("lightness"), {QStringLiteral("0009")});
    // Only the step's name at the start of the message is fixed here, not the reason after it.
    QCOMPARE(code_of(answer), 1);
    QVERIFY2(error_of(answer)
                 .value(QStringLiteral("message"))
                 .toString()
                 .contains(QStringLiteral("lightness 0009: ")),
             qPrintable(text_of(answer)));
    // An expectation not met says what came instead.
    serve.call(QStringLiteral("rf-power"));
    // The rf-power read just before makes 8dbm the newest value, which is what the failure has to
    // report as having come instead.
    answer = serve.call(QStringLiteral("expect"),
                        {QStringLiteral("4dbm"), QStringLiteral("within"), QStringLiteral("50ms")});
    QCOMPARE(code_of(answer), 1);
    QCOMPARE(error_of(answer).value(QStringLiteral("message")).toString(),
             QStringLiteral("expect 4dbm within 50ms: expected 4dbm, got 8dbm within 50 ms"));
    // The server goes on.
    answer = serve.call(QStringLiteral("mac"));
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(),
             QStringLiteral("C0:4D:45:53:48:01"));
}

void CliServeTest::notifications_get_no_answer()
{
    SimProcess sim(sim_arguments());
    Serve serve(sim.device_path());
    // A step without id runs, answered or failing; an unknown method without id is not answered.
    serve.write(request_line(QJsonValue(QJsonValue::Undefined), QStringLiteral("lightness"),
                             {QStringLiteral("0003"), QStringLiteral("5")}));
    serve.write(request_line(QJsonValue(QJsonValue::Undefined), QStringLiteral("on"),
                             {QStringLiteral("0009")}));
    serve.write(
        request_line(QJsonValue(QJsonValue::Undefined), QStringLiteral("no-such-method"), {}));
    // Requests are handled in order, so once this one is answered the three before it are done.
    // Level 5 shows that the set without an id took effect.
    const QJsonObject answer = serve.call(QStringLiteral("lightness"), {QStringLiteral("0003")});
    // Had any of the three been answered with an id, even a null one, call() would have returned
    // that line and this would not be 1.
    QCOMPARE(answer.value(QStringLiteral("id")).toInt(), 1);
    QCOMPARE(result_of(answer).value(QStringLiteral("level")), QJsonValue(5));
    // Catches the other case, a reply written without an id, which call() would have put here.
    QVERIFY2(serve.notifications.isEmpty(), qPrintable(serve.transcript()));
    // The simulator's log shows that the failing step was really sent: 00 09 in these bytes is the
    // node.
    QVERIFY(sim.wait_for_log(QStringLiteral("E8 FF 00 09 82 03 01")));
    // A request whose id is null is answered, with id null.
    serve.write(request_line(QJsonValue(QJsonValue::Null), QStringLiteral("mac"), {}));
    const std::optional<QJsonObject> null_id = serve.next();
    QVERIFY(null_id);
    QVERIFY(null_id->value(QStringLiteral("id")).isNull());
    QCOMPARE(result_of(*null_id).value(QStringLiteral("value")).toString(),
             QStringLiteral("C0:4D:45:53:48:01"));
}

void CliServeTest::keys_are_hidden_unless_shown_data()
{
    QTest::addColumn<bool>("show_keys");
    QTest::newRow("hidden") << false;
    QTest::newRow("--show-keys") << true;
}

void CliServeTest::keys_are_hidden_unless_shown()
{
    QFETCH(bool, show_keys);
    SimProcess sim(sim_arguments());
    Serve serve(sim.device_path(),
                show_keys ? QStringList{QStringLiteral("--show-keys")} : QStringList());
    // The same key without blanks, to be sent as one word and searched for as a second spelling.
    const QString key_digits = QString(kNetworkKey).remove(QLatin1Char(' '));
    QStringList answers;

    // A key read: its value, answer and frames.
    QJsonObject answer = serve.call(QStringLiteral("net-key"));
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(),
             show_keys ? kNetworkKey : QStringLiteral("<network key hidden>"));
    // The whole answer is kept, not only its value, so that a key in any other member is found by
    // the search at the end.
    answers << text_of(answer);
    // An expect met by the key, and one that is not met while the key is the newest value.
    answer = serve.call(QStringLiteral("expect"), {key_digits});
    QCOMPARE(result_of(answer).value(QStringLiteral("result")).toString(),
             QStringLiteral("passed"));
    answers << text_of(answer);
    serve.call(QStringLiteral("net-key"));
    answer = serve.call(QStringLiteral("expect"),
                        {kOtherKey, QStringLiteral("within"), QStringLiteral("10ms")});
    // The message of an expectation not met gives both the expected and the received value, so two
    // keys could show in this one answer.
    QCOMPARE(code_of(answer), 1);
    answers << text_of(answer);
    // A key set, and a key set refused: the key is in the words sent.
    answer = serve.call(QStringLiteral("net-key"), {QStringLiteral("set"), kOtherKey});
    QCOMPARE(result_of(answer).value(QStringLiteral("command")).toString(),
             show_keys ? QStringLiteral("net-key set ") + kOtherKey
                       : QStringLiteral("net-key set <network key hidden>"));
    answers << text_of(answer);
    answer = serve.call(QStringLiteral("net-keyy"), {QStringLiteral("set"), kOtherKey});
    // The method is unknown because of the extra letter, yet the word after set is still a key and
    // must not come back in the error.
    QCOMPARE(code_of(answer), -32601);
    answers << text_of(answer);
    answer = serve.call(QStringLiteral("expect"), {kOtherKey, QStringLiteral("within")});
    // within has no time after it, so the words are refused before the step runs; the key stands
    // among them.
    QCOMPARE(code_of(answer), -32602);
    answers << text_of(answer);
    // Frames give their bytes as spaced hex, a way for a key to show apart from the decoded value.
    answer = serve.call(QStringLiteral("frames"));
    answers << text_of(answer);

    const QString all = answers.join(QLatin1Char('\n'));
    const QString other_spaced = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    // Both keys, each with and without blanks. Case is ignored, so lower-case digits are found
    // too.
    for (const QString &key : {kNetworkKey, key_digits, kOtherKey, other_spaced}) {
        if (!show_keys)
            QVERIFY2(!all.contains(key, Qt::CaseInsensitive), qPrintable(all));
    }
    // With --show-keys the keys must appear in the collected answers. This proves that the search
    // has something to find, and that the hidden row does not pass merely because no answer
    // carried a key.
    if (show_keys)
        QVERIFY(all.contains(kNetworkKey) && all.contains(kOtherKey));
    // The placeholder must appear when keys are hidden and must be absent when they are shown.
    QCOMPARE(all.contains(QStringLiteral("hidden>")), !show_keys);
}

void CliServeTest::frames_are_bounded_and_watched()
{
    PtyPair module;
    Serve serve(module.slave_path());
    // Its answer shows that the server is up and has the port open before the module writes.
    serve.call(QStringLiteral("wait"), {QStringLiteral("1ms")});
    // 300 transmit power answers that nothing asked for: the newest 256 are kept, the rest counted.
    QByteArray flood;
    for (int i = 0; i < 300; ++i)
        flood += QByteArray::fromHex("AA0400");
    QVERIFY(module.write(flood));
    // Gives the server 300 ms to read the flood. The answer itself is not looked at; the next line
    // replaces it.
    QJsonObject answer = serve.call(QStringLiteral("wait"), {QStringLiteral("300ms")});
    answer = serve.call(QStringLiteral("frames"));
    const QJsonObject result = result_of(answer);
    const QJsonArray frames = result.value(QStringLiteral("frames")).toArray();
    QCOMPARE(frames.size(), 256);
    // 300 frames less the 256 kept leaves 44, and at 3 bytes each that is 132 bytes.
    QCOMPARE(result.value(QStringLiteral("left_out")).toObject(),
             (QJsonObject{{QStringLiteral("items"), 44}, {QStringLiteral("bytes"), 132}}));
    QCOMPARE(frames.last().toObject().value(QStringLiteral("value")).toString(),
             QStringLiteral("8dbm"));

    // Watched, frames come between requests too, each a notification as it arrives.
    serve.call(QStringLiteral("watch"), {QStringLiteral("on")});
    QVERIFY(module.write(QByteArray::fromHex("0003820401")));
    // No request is pending, so next() is used: call() would have sent one and hidden that the
    // frame came by itself.
    const std::optional<QJsonObject> notification = serve.next();
    QVERIFY2(notification, qPrintable(serve.transcript()));
    QCOMPARE(notification->value(QStringLiteral("method")).toString(), QStringLiteral("frame"));
    QCOMPARE(notification->value(QStringLiteral("params")).toObject().value(QStringLiteral("hex")),
             QJsonValue(QStringLiteral("00 03 82 04 01")));
    answer = serve.call(QStringLiteral("frames"));
    // A watched frame is also kept for frames. The count is 1 and left_out is gone, so the earlier
    // read cleared both the store and the count of what was dropped.
    QCOMPARE(result_of(answer).value(QStringLiteral("frames")).toArray().size(), 1);
    QVERIFY(!result_of(answer).contains(QStringLiteral("left_out")));
}

// A module that acknowledges nothing: a set is sent, and --require-answer makes that a failure.
void CliServeTest::sets_without_acknowledgement_are_sent()
{
    PtyPair module;
    // Short times, because the module never answers and each set here has to wait one of them out.
    Serve serve(module.slave_path(), {QStringLiteral("--settle"), QStringLiteral("50ms"),
                                      QStringLiteral("--timeout"), QStringLiteral("200ms")});
    QJsonObject answer = serve.call(QStringLiteral("all-on"));
    // "sent" is neither passed nor failed: the answer is still a result, not an error.
    QCOMPARE(result_of(answer).value(QStringLiteral("result")).toString(), QStringLiteral("sent"));
    QCOMPARE(result_of(answer).value(QStringLiteral("value")).toString(),
             QStringLiteral("sent, no answer"));
    // FF FF stands where a single node's address would be; the same command to node 0009 has 00 09
    // there.
    QCOMPARE(module.read_at_least(7, kRunTimeoutMs), QByteArray::fromHex("E8FFFFFF820301"));
    // Given as a word of this one request, without dashes, so the server's other requests are not
    // affected. The 200 ms in the message come from --timeout.
    answer = serve.call(QStringLiteral("all-on"), {QStringLiteral("require-answer")});
    QCOMPARE(code_of(answer), 1);
    QVERIFY2(error_of(answer)
                 .value(QStringLiteral("message"))
                 .toString()
                 .endsWith(QStringLiteral("no answer within 200 ms")),
             qPrintable(text_of(answer)));
}

void CliServeTest::shutdown_and_end_of_input_exit_0_data()
{
    // The bytes written last; empty when only the end of input is tested.
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<bool>("close_input");
    QTest::newRow("shutdown") << request_line(9, QStringLiteral("shutdown"), {}) << false;
    QTest::newRow("end of input") << QByteArray() << true;
    // The input ends while the step still has most of its 300 ms to run; the step must be finished
    // and answered before the process exits.
    QTest::newRow("end of input while a step runs")
        << request_line(9, QStringLiteral("wait"), {QStringLiteral("300ms")}) << true;
    // chopped(1) takes off the newline, so only the end of input marks the end of this request. It
    // must still be run.
    QTest::newRow("a last line without its end")
        << request_line(9, QStringLiteral("wait"), {QStringLiteral("10ms")}).chopped(1) << true;
}

void CliServeTest::shutdown_and_end_of_input_exit_0()
{
    QFETCH(QByteArray, last);
    QFETCH(bool, close_input);
    PtyPair module;
    Serve serve(module.slave_path());
    // Waits until the server is up, and takes this answer off the output so that only the last
    // request's answer is left in run.out.
    serve.call(QStringLiteral("wait"), {QStringLiteral("1ms")});
    serve.write(last);
    // QProcess closes the channel once the pending bytes are written, so the last request is not
    // lost.
    if (close_input)
        serve.process().closeWriteChannel();
    const CliRun run = finish(serve.process());
    QCOMPARE(run.exit_code, cli::kExitPassed);
    if (!last.isEmpty()) {
        // The whole remaining output is parsed as one document. A second line would make the parse
        // fail, and the id would then be 0 instead of 9.
        const QJsonObject answer = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(answer.value(QStringLiteral("id")).toInt(), 9);
        QVERIFY2(answer.contains(QStringLiteral("result")), qPrintable(run.out));
    }
    // The port is closed: the line can be opened exclusively again.
    const CliRun again =
        run_cli({QStringLiteral("--port"), module.slave_path(), QStringLiteral("--settle"),
                 QStringLiteral("1ms"), QStringLiteral("all-off")});
    // A set that the silent module does not acknowledge still exits as passed, so this tells only
    // whether the port could be opened.
    QCOMPARE(again.exit_code, cli::kExitPassed);
}

void CliServeTest::port_that_goes_data()
{
    QTest::addColumn<bool>("during_step");
    QTest::newRow("during a step") << true;
    QTest::newRow("between requests") << false;
}

void CliServeTest::port_that_goes()
{
    QFETCH(bool, during_step);
    PtyPair module;
    Serve serve(module.slave_path());
    serve.call(QStringLiteral("wait"), {QStringLiteral("1ms")});
    if (during_step) {
        // 60 s is far longer than the test waits, so the step can end only through the hang-up.
        serve.write(request_line(7, QStringLiteral("rf-power"),
                                 {QStringLiteral("within"), QStringLiteral("60s")}));
        // Once the request's bytes have arrived the step is known to be running. Hanging up
        // earlier could hit the time before it.
        QCOMPARE(module.read_at_least(3, kRunTimeoutMs), QByteArray::fromHex("AA0401"));
    }
    module.hang_up();
    const std::optional<QJsonObject> line = serve.next();
    QVERIFY2(line, qPrintable(serve.transcript()));
    // Ends at the open bracket, because the reason that follows is not fixed by this test.
    const QString gone = QStringLiteral("the port %1 is gone (").arg(module.slave_path());
    if (during_step) {
        // The running request gets the loss of the port as its own error, so the client is not
        // left waiting for id 7.
        QCOMPARE(line->value(QStringLiteral("id")).toInt(), 7);
        QCOMPARE(code_of(*line), 3);
        QVERIFY2(error_of(*line).value(QStringLiteral("message")).toString().startsWith(gone),
                 qPrintable(text_of(*line)));
    } else {
        // With no request to answer, the same message goes out as a notification.
        QCOMPARE(line->value(QStringLiteral("method")).toString(), QStringLiteral("port-error"));
        QVERIFY(!line->contains(QStringLiteral("id")));
        QVERIFY2(line->value(QStringLiteral("params"))
                     .toObject()
                     .value(QStringLiteral("message"))
                     .toString()
                     .startsWith(gone),
                 qPrintable(text_of(*line)));
    }
    const CliRun run = finish(serve.process());
    QCOMPARE(run.exit_code, cli::kExitPort);
    // next() has already taken the one line that was written, so nothing may follow it: a loss
    // reported in an answer is not repeated as a notification.
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("mesh-cli: ") + gone), qPrintable(run.err));
}

void CliServeTest::port_that_cannot_be_opened()
{
    const CliRun run = run_cli(
        {QStringLiteral("--port"), QStringLiteral("/dev/no-such-port"), QStringLiteral("serve")},
        request_line(1, QStringLiteral("mac"), {}));
    QCOMPARE(run.exit_code, cli::kExitPort);
    // The request was waiting on standard input, but it gets no answer; the failure is told by the
    // exit code and standard error alone.
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("mesh-cli: cannot open /dev/no-such-port")),
             qPrintable(run.err));
    // Checked before any port is opened.
    const CliRun usage =
        run_cli({QStringLiteral("serve"), QStringLiteral("--junit"), QStringLiteral("x.xml")});
    // No --port is given either, yet the complaint is about --junit, which shows that the options
    // are judged first.
    QCOMPARE(usage.exit_code, cli::kExitUsage);
    QVERIFY2(usage.err.startsWith(QStringLiteral("mesh-cli: --junit does not apply to serve")),
             qPrintable(usage.err));
}

void CliServeTest::interrupted_step_is_answered()
{
    PtyPair module;
    Serve serve(module.slave_path());
    serve.write(request_line(3, QStringLiteral("rf-power"),
                             {QStringLiteral("within"), QStringLiteral("60s")}));
    // Waits for the step's bytes, so that the signal arrives while the step is running and not
    // before it.
    QCOMPARE(module.read_at_least(3, kRunTimeoutMs), QByteArray::fromHex("AA0401"));
    ::kill(pid_t(serve.process().processId()), SIGTERM);
    const CliRun run = finish(serve.process());
    // The process ends by the signal itself, not with an exit code of its own, so whoever started
    // it sees an interruption. The answer must have been written before that.
    QCOMPARE(run.signal, SIGTERM);
    const QJsonObject answer = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // A code from the range that JSON-RPC leaves to servers, apart from the 1 of a failed step and
    // the 3 of a lost port.
    QCOMPARE(code_of(answer), -32000);
    QCOMPARE(error_of(answer).value(QStringLiteral("message")).toString(),
             QStringLiteral("rf-power within 60s: interrupted by SIGTERM"));
}

// Makes a main with a QCoreApplication and no GUI, so no display is needed. The .moc include after
// it is required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(CliServeTest)
#include "tst_cli_serve.moc"
