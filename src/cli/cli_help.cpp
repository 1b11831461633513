// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/cli_help.h"

#include "base/console_limits.h"
#include "cli/cli_app.h"
#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "cli/serve.h"
#include "cli/shell.h"
#include "protocol/rf_power.h"

namespace cli {

namespace {

// The commands of the overview: the sets marked, each with its usage and its line of summary.
QString command_list()
{
    // Each line starts with a mark two characters wide plus a blank, so the usage begins at the
    // fourth column for sets and other commands alike. The order is the catalogue's own, and a new
    // catalogue entry shows up here without a change to this file.
    QString list;
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        // The mark follows the answer kind in the catalogue, not the name: an entry whose
        // acknowledgement is optional is what the help calls a set. Changing an entry's answer
        // kind therefore moves its star too.
        const bool set = answer_kind(entry) == protocol::AnswerKind::OptionalAcknowledgement;
        // The width of -30 pads the usage on the right to 30 characters, which lines up the
        // summaries. No blank stands between %2 and %3, so a usage has to stay below 30 characters
        // to keep a gap before its summary. The calls are chained, and each one scans the text put
        // in by those before it, so a usage must not hold a percent sign followed by a digit.
        list += QStringLiteral("%1 %2%3\n")
                    .arg(set ? QStringLiteral(" *") : QStringLiteral("  "))
                    .arg(command_usage(entry), -30)
                    .arg(entry.summary);
    }
    return list;
}

} // namespace

// clang-format off
QString overview_help()
{
    // The text is joined from five pieces: three written here, with command_list and option_list
    // between them. Joining with + instead of filling place markers means that percent signs in
    // the summaries or option texts are never taken for markers. The exit codes and the Usage
    // lines are typed by hand and have to be changed along with the behaviour they describe, while
    // the command and option lists follow their tables.
    return QStringLiteral(
        "mesh-cli: the mesh gateway module's commands from a shell, and scripted test runs.\n"
        "\n"
        "Usage:\n"
        "  mesh-cli [OPTIONS] COMMAND [ARGUMENTS]   send one command, print its answer's value\n"
        "  mesh-cli [OPTIONS] send HEX...           send any frame, strict hex pairs\n"
        "  mesh-cli [OPTIONS] run FILE              run a test script, report TAP\n"
        "  mesh-cli decode [--from-module|--to-module] [--key network|application] [HEX...|-]\n"
        "                                           describe frames, no port needed\n"
        "  mesh-cli decode --log FILE               describe a session log's frames\n"
        "  mesh-cli monitor                         print every frame that arrives, until Ctrl-C\n"
        "  mesh-cli [OPTIONS] shell                 type commands and script steps at a prompt\n"
        "  mesh-cli [OPTIONS] serve                 JSON-RPC on standard input and output, one\n"
        "                                           port open for many steps (Python, pytest)\n"
        "  mesh-cli ports                           list the serial ports\n"
        "  mesh-cli probe --out FILE                record what the module answers to every\n"
        "                                           command that changes nothing\n"
        "  mesh-cli measure --nodes LIST|--all [--count N] [--interval TIME]\n"
        "                                           latency and delivery per node\n"
        "  mesh-cli help [COMMAND|run|send|decode|monitor|ports|probe|measure|shell|serve]\n"
        "                                           a command's or a topic's help\n"
        "\n"
        "Commands, one for each of the console's command buttons:\n")
        + command_list() + QStringLiteral(
        "\n"
        "NODE and GROUP are 4 hex digits (0003, C000); LEVEL 0 to 10; POWER 8dbm, 4dbm, 0dbm,\n"
        "-4dbm or -10dbm; KEY 16 hex pairs, quoted or as 16 words.\n"
        "\n"
        "A command waits for the module's answer and prints its value (4dbm, 7, 0005). The\n"
        "commands marked * are sets: the module's manual defines no answer for them. They wait\n"
        "--settle for an acknowledgement that some firmware sends: \"done\", a failure (exit 1),\n"
        "or nothing, which prints \"sent, no answer\" and passes. A field that fails its check\n"
        "sends nothing.\n"
        "\n"
        "Options stand before or after the command and its words, and -- ends them. A word that\n"
        "starts with a dash and a letter is an option (an unknown one is an error), one with a\n"
        "dash and a digit a value (-4dbm).\n"
        "\n"
        "Options:\n")
        + option_list()
        + QStringLiteral(
        "\n"
        "Exit codes:\n"
        "  0  passed: the answer came and reports success (a set: or nothing came within\n"
        "     --settle), or every step passed\n"
        "  1  a step failed: no answer, an answer that reports a failure, an expectation not met\n"
        "  2  usage, field or script error: nothing was sent\n"
        "  3  port error: the port cannot be opened, or it was lost during the run\n"
        "  4  a report cannot be written: standard output (a full disk, a closed pipe) or the\n"
        "     JUnit file; a line on standard error names it. Instead of 0 or 1 only\n"
        "  SIGINT (Ctrl-C), SIGTERM: the step under way is reported as interrupted, TAP ends with\n"
        "     \"Bail out!\", the JUnit file is written, and mesh-cli ends by the same signal: a\n"
        "     shell reports 130 or 143, and on Ctrl-C a calling shell script stops too. Nothing\n"
        "     is sent after the signal\n");
}

namespace {

// Serves two topics, run and script, and is also where the shell's help sends the reader for the
// step syntax. A change to the script language has to be described here by hand, since nothing in
// this text is taken from a table of steps.
QString run_help()
{
    // The markers are numbered in the order of the arg calls at the end, not in the order they
    // appear: %2 and %3 (items and KB) stand in the text before %1 (seconds). Each call replaces
    // the lowest number left, so the calls must not be reordered to match the reading order. The
    // divisions are whole-number ones: a limit of 1500 ms would be printed as 1 s.
    return QStringLiteral(
        "mesh-cli run [--port PATH] [--junit FILE] [--keep-going] [--json] [--yes]\n"
        "             [--capture FILE.pcapng] FILE\n"
        "\n"
        "Runs a test script, one step per line, and prints TAP (version 13) on standard output.\n"
        "The whole script is checked first: every error is listed with its line and column (and\n"
        "the nearest known word for a misspelt one), and nothing is sent. The run stops at the\n"
        "first failed step unless --keep-going is given. FILE - reads the script from standard\n"
        "input. Inside loops each step's name carries its round: line 5 [3/11]: ...\n"
        "A script is UTF-8 text, or UTF-16 with its byte order mark; a NUL byte, bytes that are\n"
        "not UTF-8 and a script without steps are errors too.\n"
        "\n"
        "Steps:\n"
        "  COMMAND [within TIME] [require-answer]\n"
        "                             any command, as on the command line; waits for its answer\n"
        "                             and fails when none comes or it reports a failure. A set\n"
        "                             (no answer defined) waits --settle, or TIME, for an\n"
        "                             acknowledgement and passes without one (\"sent, no\n"
        "                             answer\"); with require-answer it fails without one\n"
        "                             within --timeout, or TIME: on 0003 require-answer\n"
        "  send HEX [within TIME] [require-answer]\n"
        "                             any bytes; a known frame waits for its answer, whatever it\n"
        "                             says, as a command does\n"
        "  expect VALUE [within TIME] an answer with this value (4dbm, 7, 0005, done, success,\n"
        "                             \"no node reached\"); case and blanks do not matter\n"
        "  expect hex PATTERN [within TIME]\n"
        "                             a frame or a run of unknown bytes that the pattern covers:\n"
        "                             hex pairs, ?? for any byte, * for any run of bytes\n"
        "  wait TIME                  let time pass (answers that come meanwhile are kept)\n"
        "  repeat N {                 the steps up to } N times\n"
        "  while scan {               a scan; while it provisions a device, the steps up to },\n"
        "                             then the next scan\n"
        "  each node {                the steps up to } once for every node that answered the\n"
        "                             last nodes step\n"
        "  for NAME in FIRST..LAST {  the steps up to } once for each whole number from FIRST to\n"
        "                             LAST, $NAME standing for it: for level in 0..10 {\n"
        "  for NAME in WORD... {      … once for each word: for node in 0002 0003 {\n"
        "  }                          ends a block\n"
        "  # text                     a comment, also at the end of a line\n"
        "\n"
        "TIME is a whole number with ms or s, without a blank: 500ms, 2s. Words with blanks go\n"
        "in double quotes.\n"
        "$node stands for a node address: the one the last scan provisioned, or inside each\n"
        "node { } the node of the round.\n"
        "\n"
        "expect looks at what has arrived since the last command or send and has not yet met an\n"
        "expectation (the newest %2 items, %3 KB of bytes at most), then waits (default %1 s)\n"
        "for more. An answer that comes after its step ended is shown with -v and goes to that\n"
        "step, never to a later one.\n"
        "\n"
        "Example:\n"
        "  rf-power set 4dbm\n"
        "  rf-power\n"
        "  expect 4dbm\n"
        "  lightness 0003 7\n"
        "  lightness 0003\n"
        "  expect 7 within 500ms\n"
        "  for level in 0..10 {\n"
        "    lightness 0003 $level\n"
        "  }\n"
        "  send AA 04 01\n"
        "  expect hex AA 04 01\n")
        .arg(console::kReadAnswerMs / 1000)
        .arg(console::kStepReceivedMaxItems)
        .arg(console::kStepReceivedMaxBytes / 1024);
}

// This topic exists although send has no row of its own in the action table of cli_options.cpp. As
// a first word, send falls through to the command row there, and the invocation carries it among
// its words.
QString send_help()
{
    return QStringLiteral(
        "mesh-cli send HEX...\n"
        "    Sends the bytes as typed: hex digit pairs, in groups separated by blanks (AA 04 01,\n"
        "    AA0401). Anything else sends nothing. When the bytes are one frame the module\n"
        "    answers, waits for that answer and prints its value; otherwise only sends.\n"
        "    A factory reset or storage clear frame needs --yes.\n");
}

// The options --from-module, --to-module, --log and --key have no help text in the option table,
// so the option list of --help cannot explain them. This topic does that instead, and a change to
// one of those rows has to be repeated here.
QString decode_help()
{
    return QStringLiteral(
        "mesh-cli decode [--from-module|--to-module] [--key network|application] [HEX...|-]\n"
        "mesh-cli decode --log FILE\n"
        "    Describes frames without a port, one line each: -> for frames to the module, <- for\n"
        "    answers. Without a direction the bytes are read both ways when both readings are\n"
        "    frames that say different things (AA 04 00 is a power read and an 8 dBm answer),\n"
        "    else the way that finds only frames. --key reads a bare 16-byte key answer.\n"
        "    Without HEX, or with -, reads hex from standard input, each line on its own\n"
        "    (# starts a comment). --log reads a session log of the console (its --log or\n"
        "    \"save log\"): each line with bytes, with its time; hidden keys stay hidden.\n"
        "    Exits 1 when some bytes belong to no frame, 2 when the input is not hex.\n");
}

// The usage repeats by hand the options whose rows in the option table carry kProbe. --out comes
// first because check_probe refuses the action without it, while the others may be left out.
QString probe_help()
{
    // The first marker is filled with the constant as it is, in ms, and the other two are divided
    // down to whole seconds. Unit and divisor belong together: a limit that is no longer a whole
    // number of seconds needs its marker's text changed to ms as well.
    return QStringLiteral(
        "mesh-cli probe --out FILE [--port PATH] [--baud RATE] [--timeout TIME] [--show-keys]\n"
        "               [--capture FILE.pcapng]\n"
        "    For new firmware on the desk: sends once every command that changes nothing (the\n"
        "    reads, the node list, the first node's lightness and subscriptions) and sets back\n"
        "    to the value just read (transmit power, both keys, the node's lightness, the baud\n"
        "    rate), and records for each every piece that came back with its time. Writes FILE\n"
        "    (mode 0600, keys zeroed unless --show-keys) and prints a table. mesh-module-sim\n"
        "    --profile FILE then answers as that module did. Each exchange ends %1 ms after its\n"
        "    answer, or after --timeout (default %2 s; the node list %3 s). Exits 1 when nothing\n"
        "    came back at all (the file is written all the same), 3 when the port fails.\n")
        .arg(console::kProbeQuietMs)
        .arg(console::kReadAnswerMs / 1000)
        .arg(console::kNodeListWindowMs / 1000);
}

// The usage names the six options whose rows in the option table carry kMonitor. The parser
// decides by those rows and not by this text, so an option given to or taken from monitor has to
// be changed in both places.
QString monitor_help()
{
    return QStringLiteral(
        "mesh-cli monitor [--port PATH] [--baud RATE] [--json] [--show-keys] [-v]\n"
        "                 [--capture FILE.pcapng]\n"
        "    Sends nothing: prints every frame that arrives, decoded, one line each with the time\n"
        "    to the millisecond (12:00:01.234 <- AA 04 00 | Transmit power answer: 8 dBm); --json\n"
        "    prints one object per frame (time, hex, decoded, value). Bytes that were waiting in\n"
        "    the port before it started are discarded (-v shows them). Runs until Ctrl-C or\n"
        "    SIGTERM, and then exits 0; 3 when the port cannot be opened or is lost.\n");
}

// The longest topic, since it describes three ways to run the action: --nodes, --all and
// --provisioning. Which of them may be combined is decided by check_measure in cli_options.cpp,
// and the first two usage forms here mirror its rules.
QString measure_help()
{
    // %1, the gap between frames, appears twice, and one arg call fills both places. The path and
    // the closing note go in together through the last call with two arguments, which fills %6 and
    // %7 in one pass: a percent sign in the install path is then not read as a marker. %7 follows
    // its sentence directly and brings its own line break, so a build with plots prints no empty
    // line there. Both branches are compiled in each build, so the reason macro has to be a string
    // literal even where plots are available.
    return QStringLiteral(
        "mesh-cli measure --nodes LIST|--all [--count N] [--interval TIME] [--timeout TIME]\n"
        "                 [--read lightness|subscriptions] [--csv FILE] [--plot FILE]\n"
        "                 [--max-p90 TIME] [--min-delivery PERCENT] [--json] [--junit FILE]\n"
        "mesh-cli measure --provisioning [--json]\n"
        "    Sends the read (Light Lightness Get, or Config SIG Model Subscription Get) to each\n"
        "    node --count times, every --interval (default %2 requests, %3ms), at most one\n"
        "    request per node at a time: a node whose answer is still due is held until it\n"
        "    comes or --timeout (default %4 s) passes, which counts the request as lost. The\n"
        "    requests go out one at a time, %1 ms apart (a round of N nodes takes N x %1 ms),\n"
        "    each timed from its own write. --all measures the nodes that answer a node list\n"
        "    first (collected for %5 s).\n"
        "    Prints a table per node and overall: requests, answers, delivery, latency p50, p90,\n"
        "    p99 and max in ms. --json: one object per request in the order sent\n"
        "    ({\"node\":\"0003\",\"sent_ms\":120,\"latency_ms\":14.2}, latency null when lost), then\n"
        "    one {\"summary\":{…}} object. --csv FILE: node,sent_ms,latency_ms, one row per\n"
        "    request. --plot FILE runs mesh-plot on those lines, found beside mesh-cli, in the\n"
        "    build tree (../plot/mesh-plot), where the build installs it (%6) or on PATH.%7\n"
        "    --max-p90 and --min-delivery fail the run (exit 1) when a node misses them: a TAP\n"
        "    line per node after the table, a JUnit test case per node with the figures.\n"
        "    While standard error is a terminal, a line there shows how far the run is\n"
        "    (measure: 120/400 requests, 3 lost), rewritten in place and gone at the end.\n"
        "    Ctrl-C ends the run early and reports what was measured; requests still within\n"
        "    their timeout are left out.\n"
        "    --provisioning: scans again and again until no device waits, and prints the time\n"
        "    from each scan's start to the new node's address.\n"
        "    Exits 1 when a threshold is missed or nothing answered, 2 when mesh-plot is\n"
        "    missing (checked before anything is sent), 3 on a port error, 4 when a report, the\n"
        "    CSV or the plot cannot be written.\n")
        .arg(console::kFrameGapMs)
        .arg(console::kDefaultMeasureCount)
        .arg(console::kDefaultMeasureIntervalMs)
        .arg(console::kReadAnswerMs / 1000)
        .arg(console::kNodeListWindowMs / 1000)
        .arg(QStringLiteral(MESH_CONSOLE_INSTALL_BINDIR),
             MESH_CONSOLE_PLOTS ? QString()
                                : QStringLiteral("\n    Not in this mesh-cli, which is " MESH_CONSOLE_NO_PLOTS_REASON
                                                 ":\n    --plot is a usage error (exit 2)."));
}

// --json is the one option whose row carries kPorts, so the usage shows it alone. The text has no
// markers to fill and is returned as written.
QString ports_help()
{
    return QStringLiteral(
        "mesh-cli ports [--json]\n"
        "    Lists the serial ports with what the system knows of them: USB vendor and product,\n"
        "    serial number, manufacturer, description. USB adapters are marked; without --port\n"
        "    the one present is used.\n");
}

// What the shell accepts is settled by its row in the action table, which takes the options of
// run, and by check_shell, which then refuses --junit. This usage shows those that matter at a
// prompt and does not decide anything.
QString shell_help()
{
    // One marker is filled here, the number of history lines, so the shell's limit and its help
    // come from the same constant. The steps themselves are not explained again: the text points
    // to the run topic, which has to keep covering what a prompt line may hold.
    return QStringLiteral(
        "mesh-cli shell [--port PATH] [--baud RATE] [--timeout TIME] [--settle TIME]\n"
        "               [--frame-gap TIME] [--yes] [-v]\n"
        "    An interactive session on one open port. At the prompt (mesh> ) every line is a\n"
        "    step as in a script (mesh-cli help run): a command, send, expect, wait, or a block\n"
        "    (repeat 3 {, for level in 0..10 {) whose lines follow until its }. Each step's\n"
        "    result is printed (ok rf-power => 8dbm, not ok ... with the reason), and every frame\n"
        "    that arrives is printed decoded, as monitor prints it, also while a line is being\n"
        "    typed: the line is drawn again below it.\n"
        "      script FILE   runs a script file's steps (run FILE too)\n"
        "      help [TOPIC]  this overview, or a command's or topic's help\n"
        "      quit, exit    ends the session; so does Ctrl-D on an empty line\n"
        "    Tab completes commands and steps, their words, powers, the step options within and\n"
        "    require-answer, file names, and the node and group addresses seen this session (in\n"
        "    answers, the node list, subscriptions). Ctrl-C stops the step under way, or at the\n"
        "    prompt clears the line. The history is kept in $XDG_STATE_HOME/mesh-cli/history\n"
        "    (~/.local/state without it), the last %1 lines, readable by its owner only.\n"
        "    When standard input is not a terminal the lines are read as they come, without\n"
        "    editing: mesh-cli shell < FILE runs FILE and prints each step's result; it exits 1\n"
        "    when a step failed or a line was not understood. Exits 3 when the port cannot be\n"
        "    opened or is lost.\n")
        .arg(console::kShellHistoryLines);
}

} // namespace
// clang-format on

namespace {

// The help topics besides the command names: the actions that are not commands.
struct HelpTopic
{
    // The word as typed after help, in Latin-1. It must not be null, because topic_names and
    // topic_help turn it into text without a check.
    const char *name;
    // Called only when the topic is asked for, so the texts are built on demand and the table
    // itself can be a compile-time constant.
    QString (*help)();
};
// Two names may share one function, as run and script do. The order here is the order in which
// topic_names offers them to the completion. topic_help searches this table before the commands,
// so a topic given the name of a command would hide that command's help.
constexpr HelpTopic kHelpTopics[] = {
    {"run", run_help},       {"script", run_help},      {"send", send_help},
    {"decode", decode_help}, {"ports", ports_help},     {"monitor", monitor_help},
    {"probe", probe_help},   {"measure", measure_help}, {"shell", shell_help},
    {"serve", serve_help},
};

// Gives the names in table order with aliases included, so script is offered next to run.
// completion_words adds the command names after them.
QStringList topic_names()
{
    QStringList names;
    for (const HelpTopic &topic : kHelpTopics)
        names.append(QString::fromLatin1(topic.name));
    return names;
}

} // namespace

// The kind decides which table the words come from. An unknown kind gives nothing instead of an
// empty list, and words_invocation in cli_options.cpp relies on that difference to reject a bad
// --list-words before show_words runs.
std::optional<QStringList> completion_words(const QString &kind)
{
    QStringList words;
    if (kind == QLatin1String("commands")) {
        // Whole usages are listed, not bare names, so a command with a reading and a setting form
        // contributes one line for each of its catalogue entries.
        for (const commands::CommandEntry &entry : commands::command_catalogue())
            words.append(command_usage(entry));
        // These actions are not in the command catalogue, so their forms are written out here. An
        // action added to the table in cli_options.cpp has to be added to this list too, or the
        // completion will not offer it.
        words << QStringLiteral("send HEX...") << QStringLiteral("run FILE")
              << QStringLiteral("decode HEX...") << QStringLiteral("monitor")
              << QStringLiteral("ports") << QStringLiteral("probe") << QStringLiteral("help TOPIC")
              << QStringLiteral("measure") << QStringLiteral("shell") << QStringLiteral("serve");
    } else if (kind == QLatin1String("options")) {
        words = option_words();
    } else if (kind == QLatin1String("powers")) {
        words = protocol::rf_power_items();
    } else if (kind == QLatin1String("topics")) {
        // The topics of this file go first and the command names follow, which is the same order
        // in which topic_help looks them up.
        words = topic_names();
        for (const commands::CommandEntry &entry : commands::command_catalogue()) {
            // A command name can stand in several catalogue entries, since lightness has one form
            // that reads and one that sets. Help is given per name, so the second entry is
            // skipped; a name that is already a topic is skipped in the same way.
            if (!words.contains(entry.name))
                words.append(entry.name);
        }
    } else {
        return std::nullopt;
    }
    return words;
}

// The lookup goes from the empty topic to the topic table and then to the command catalogue. An
// empty optional means that none of them knows the word, and show_help turns that into a usage
// error.
std::optional<QString> topic_help(const QString &topic)
{
    // An empty topic is the normal case of mesh-cli --help or help without a word: the parser
    // stores an empty string when no topic follows.
    if (topic.isEmpty())
        return overview_help();
    for (const HelpTopic &entry : kHelpTopics) {
        if (topic == QLatin1String(entry.name))
            return entry.help();
    }
    // The last resort, so its empty result is also this function's answer for a misspelt topic.
    return command_help(topic);
}

// Serves both the help action and --help, which parse_invocation reduces to the same action and
// help_topic. Help that was asked for goes to standard output and can be piped; a topic without
// help leaves that stream empty.
int show_help(const Invocation &invocation, const CliOutput &output)
{
    const std::optional<QString> help = topic_help(invocation.help_topic);
    if (!help) {
        // The topic is the user's own typing, so it is passed through typed_text with the
        // visibility that --show-keys sets, in line with the promise in --help that keys stay
        // hidden in error messages.
        output.err(QStringLiteral("mesh-cli: no help on %1; mesh-cli --help lists the commands\n")
                       .arg(typed_text(invocation.help_topic, key_visibility(invocation))));
        return kExitUsage;
    }
    output.out(*help);
    return kExitPassed;
}

// The invocation is not needed, but the parameter has to stay: the action table holds this
// function through the same pointer type as the other actions.
int show_version(const Invocation &, const CliOutput &output)
{
    // The version macro has to be a string literal, because QStringLiteral builds its text at
    // compile time.
    output.out(QStringLiteral("mesh-cli %1\n").arg(QStringLiteral(MESH_CONSOLE_VERSION)));
    return kExitPassed;
}

// Writes one word or form a line, as the shell completion expects it. It builds the list a second
// time, since words_invocation only tested the kind and did not keep the result.
int show_words(const Invocation &invocation, const CliOutput &output)
{
    // The optional is read without a check, which holds only for an invocation that parsed without
    // an error: words_invocation has already refused a kind for which completion_words gives
    // nothing. join puts line breaks between the words only, so the last line gets its own.
    output.out(completion_words(invocation.help_topic)->join(QLatin1Char('\n')) +
               QLatin1Char('\n'));
    return kExitPassed;
}

} // namespace cli
