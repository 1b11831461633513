// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The simulated module without a pseudo-terminal: frame parsing, the answers' exact bytes, the
// network state behind them, and the contract with the console's own frames and decoders.

#include "command_frames.h"
#include "hex.h"

#include "core/line_shaper.h"
#include "core/sim_options.h"
#include "core/simulated_module.h"

#include "base/console_limits.h"
#include "commands/command_plan.h"
#include "commands/fields.h"
#include "protocol/frame_parser.h"
#include "protocol/frames.h"
#include "protocol/lightness.h"
#include "protocol/rf_power.h"
#include "responses/dispatch.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace sim;

// Registers the enum with Qt's meta-type system, which addColumn<commands::Command>() and QFETCH
// need to carry it in a test table. It has to stand at global scope and ahead of the first
// function that uses the type this way, so it comes before the class.
Q_DECLARE_METATYPE(commands::Command)

namespace {

// Frames written as hex text, "; " between frames.
QList<QByteArray> frames_of(const QByteArray &text)
{
    // Splitting leaves an empty part for empty text and after a trailing ";", and the trim check
    // drops both, so "" means no frame at all. The part itself is passed on untrimmed, so
    // hex_bytes has to accept the blank that follows a ";".
    QList<QByteArray> frames;
    for (const QByteArray &frame : text.split(';')) {
        if (!frame.trimmed().isEmpty())
            frames.append(hex_bytes(frame));
    }
    return frames;
}

// Shows the bytes and the chunk borders but neither delay nor meaning: two answers "AA" and "04"
// read "AA; 04", while one answer reads "AA 04". No answers give an empty string.
QString answers_text(const QVector<Answer> &answers)
{
    QStringList texts;
    for (const Answer &answer : answers)
        texts.append(hex_text(answer.bytes));
    return texts.join(QLatin1String("; "));
}

// Takes the table's text through bytes and back, so spacing in a row does not matter and the
// result is in the same form as answers_text. Empty text gives an empty string, which equals the
// text of no answers.
QString expected_text(const QByteArray &text)
{
    QStringList texts;
    for (const QByteArray &chunk : frames_of(text))
        texts.append(hex_text(chunk));
    return texts.join(QLatin1String("; "));
}

// Each frame in a write of its own, the way the console writes them; the output of the last.
ModuleOutput feed_frames(SimulatedModule &module, const QByteArray &frames)
{
    // Stays default constructed when there are no frames, which is what an empty setup column
    // gives. What the earlier frames returned is thrown away, including the id of a scan they
    // started; such a scan stays open in the module.
    ModuleOutput output;
    for (const QByteArray &frame : frames_of(frames))
        output = module.receive(frame);
    return output;
}

// The node list is no command of its own: it is a Light Lightness Get (opcode 82 4B) sent to FF
// FF, the address of all nodes. The nodes' separate status answers make up the list.
const QByteArray kNodeListQuery = "E8 FF FF FF 82 4B";

// Everything the module keeps, as text a failed comparison shows.
QString state_text(const SimulatedModule &module)
{
    // The power code is shown as one hex byte, then come both keys and the baud rate. When no scan
    // is open the last part is an empty string, so the text differs between a scanning and an idle
    // module even if all else is equal.
    QStringList parts{hex_text(QByteArray(1, char(module.rf_power_code()))),
                      hex_text(module.network_key()), hex_text(module.application_key()),
                      hex_text(module.baud_rate()),
                      module.is_scanning() ? QStringLiteral("scanning") : QString()};
    // Uses last_lightness, not the level a read would report, so a difference in what a
    // switched-off node remembers shows up too. The groups come in the node's own order, which
    // makes the order of subscriptions part of the comparison.
    for (const MeshNode &node : module.network().nodes()) {
        QStringList groups;
        for (const quint16 group : node.groups)
            groups.append(QString::number(group, 16));
        parts.append(QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(node.address, 4, 16, QLatin1Char('0'))
                         .arg(node.device_id, 4, 16)
                         .arg(node.on)
                         .arg(node.last_lightness, 4, 16)
                         .arg(groups.join(QLatin1Char(','))));
    }
    // Waiting devices go in as bare hex ids in the order the network holds them. Two modules that
    // would find their devices in a different order therefore do not compare equal.
    for (const quint16 device : module.network().waiting_devices())
        parts.append(QString::number(device, 16));
    return parts.join(QLatin1Char(' '));
}

// What the window holds when a test clicks a console button, with both levels at level.
commands::CommandInputs console_inputs(int level)
{
    // Starts from the shared typed inputs, the ones the other fields (addresses, keys, power) come
    // from, and changes just the two levels. Setting both means a caller need not know whether a
    // command reads the node's or the group's level.
    commands::CommandInputs inputs = typed_inputs();
    inputs.node_level = level;
    inputs.group_level = level;
    return inputs;
}

// Plans the command with no response pending and keeps the frame alone; whatever else the plan
// holds is dropped here. Tests that care about a brightness pass their own level, the others take
// 5.
QByteArray console_frame(commands::Command command, int level = 5)
{
    return plan_command(command, console_inputs(level), commands::ResponseFlags{}).frame;
}

// Runs one chunk through the console's dispatcher with a default layout and the fixed time 12:00,
// so no result depends on the clock. The flags are the caller's: they tell the dispatcher which
// answer the console is waiting for, and the same bytes can be routed differently under other
// flags.
responses::ChunkOutcome console_decodes(const QByteArray &chunk,
                                        const commands::ResponseFlags &flags)
{
    return responses::dispatch_chunk(chunk, flags, serial::ReceiveLayout{}, QTime(12, 0));
}

} // namespace

// Qt Test runs each private slot as a test, apart from the slots ending in _data: those fill the
// table for the slot of the same name, which then runs once per row. The class holds no fields,
// and the tests build their modules and shapers locally, so no row sees state left by another and
// the order of the slots does not matter.
class TestSimProtocol : public QObject
{
    Q_OBJECT

private slots:
    void recovers_from_noise();
    void log_lines_data();
    void log_lines();
    void answers_data();
    void answers();
    void node_list_spread_data();
    void node_list_spread();
    void scan_data();
    void scan();
    void scan_interrupted_data();
    void scan_interrupted();
    void options_data();
    void options();
    void shaping_options_data();
    void shaping_options();
    void console_frames_are_whole_frames_data();
    void console_frames_are_whole_frames();
    void console_decodes_read_answers();
    void brightness_round_trip_data();
    void brightness_round_trip();
    void acknowledgements_are_not_misread_data();
    void acknowledgements_are_not_misread();
    void acks_none_data();
    void acks_none();
    void split_answers_data();
    void split_answers();
    void drop_share_data();
    void drop_share();
    void shaping_repeats_with_its_seed();
    void jitter_range();
    void noise_data();
    void noise();
    void profile_replay_data();
    void profile_replay();
    void profile_scan();
    void profile_refused_data();
    void profile_refused();
    void profile_without_acknowledgements_data();
    void profile_without_acknowledgements();
    void profile_acknowledgements_data();
    void profile_acknowledgements();
};

// Drives the parser with 200 repeatable random inputs and then checks that one plain command still
// works. The seed decides the length, the bytes and the cuts, so a seed that fails will fail again
// in the same way.
void TestSimProtocol::recovers_from_noise()
{
    // A module fed noise made of frame starts and frame pieces, in random cuts, still answers a
    // power read correctly once the noise is given up.
    const QByteArray alphabet = hex_bytes("AA E9 E8 FF 00 01 02 03 04 0A 0B 82 4B 80 49 1B C0");
    // A generator per seed, rather than one for the whole loop, lets a single failing round be run
    // alone. bounded() excludes its upper limit, so the noise is 1 to 119 bytes long.
    for (quint32 seed = 1; seed <= 200; ++seed) {
        QRandomGenerator random(seed);
        QByteArray noise;
        const int length = random.bounded(1, 120);
        for (int i = 0; i < length; ++i) {
            // About one byte in four can have any value; the rest come from the alphabet of frame
            // starts, opcodes and addresses. Evenly random bytes would seldom get past the first
            // byte of a frame, whereas these often leave the parser in the middle of one.
            noise.append(random.bounded(4) == 0 ? char(random.bounded(256))
                                                : alphabet.at(random.bounded(alphabet.size())));
        }

        SimulatedModule module;
        // Cuts of 1 to 8 bytes. mid() shortens the last piece at the end of the noise, so done
        // grows by the piece's real size and the loop ends exactly at noise.size().
        for (int done = 0; done < noise.size();) {
            const QByteArray piece = noise.mid(done, random.bounded(1, 9));
            done += piece.size();
            module.receive(piece);
        }

        // The noise may end inside a frame: after a final "AA 03" the next byte, the AA of the
        // read below, would be taken as the power code. Dropping the unfinished bytes first lets
        // the read start a frame of its own.
        module.discard_incomplete();
        const ModuleOutput output = module.receive(hex_bytes("AA 04 01"));
        // The expected code is asked of the module and not written as 00, because the noise can
        // contain a valid power set: AA, 03 and 04 are all in the alphabet, and AA 03 04 changes
        // the power to 04.
        QCOMPARE(output.answers.size(), 1);
        QCOMPARE(output.answers.first().bytes, hex_bytes("AA 04") + char(module.rf_power_code()));
    }
}

// Rows hold the bytes of a single receive() and the exact log lines it gives. The column is a list
// because one write can give several lines, as the garbage row does.
void TestSimProtocol::log_lines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("lines");

    // The frame reads E8 FF, destination 00 03, opcode 82 03, value 01. The count in brackets
    // tells how many nodes the command reached, so the same opcode sent to the absent 0x0009 in
    // the next row is logged in full with no node reached.
    QTest::newRow("switch a node")
        << QByteArray("E8 FF 00 03 82 03 01")
        << QStringList{QStringLiteral("E8 FF 00 03 82 03 01 | Generic OnOff Set "
                                      "Unacknowledged to 0x0003: on (1 node)")};
    QTest::newRow("switch a missing node")
        << QByteArray("E8 FF 00 09 82 03 00")
        << QStringList{QStringLiteral("E8 FF 00 09 82 03 00 | Generic OnOff Set "
                                      "Unacknowledged to 0x0009: off (no node reached)")};
    // The two byte orders meet in one frame: the destination is high byte first, the lightness low
    // byte first, so 11 80 is logged as 0x8011. Mixing them up would give 0x1180.
    QTest::newRow("lightness low byte first")
        << QByteArray("E8 FF FF FF 82 4D 11 80")
        << QStringList{QStringLiteral("E8 FF FF FF 82 4D 11 80 | Light Lightness Set "
                                      "Unacknowledged to 0xFFFF (all nodes): 0x8011 (3 nodes)")};
    // Element 00 03 and group C0 00 are high byte first, but the model id is low byte first: 00 10
    // means 0x1000. The text in brackets is the status the node gives.
    QTest::newRow("subscription add")
        << QByteArray("E8 FF 00 03 80 1B 00 03 C0 00 00 10")
        << QStringList{QStringLiteral(
               "E8 FF 00 03 80 1B 00 03 C0 00 00 10 | Config Model Subscription Add to 0x0003: "
               "element 0x0003, group 0xC000, model 0x1000 (success)")};
    QTest::newRow("power read") << QByteArray("AA 04 01")
                                << QStringList{QStringLiteral("AA 04 01 | Transmit power read")};
    // A known command with a wrong parameter is still taken as a whole frame and logged as one. It
    // is ignored, but its bytes are not treated as garbage to be searched for another frame start.
    QTest::newRow("wrong parameter")
        << QByteArray("AA 09 02")
        << QStringList{QStringLiteral("AA 09 02 | Software version read, parameter 0x02, ignored")};
    QTest::newRow("key set")
        << QByteArray("E9 FF 09 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF")
        << QStringList{QStringLiteral("E9 FF 09 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
                                      "| Network key set: 00 11 22 33 44 55 66 77 88 99 AA BB "
                                      "CC DD EE FF")};
    // The bytes ahead of the first frame start are gathered into one line, and the frame behind
    // them in the same write is still carried out. Losing step here would cost the E9 FF AB as
    // well.
    QTest::newRow("garbage then a frame")
        << QByteArray("12 34 E9 FF AB")
        << QStringList{QStringLiteral("12 34 | ignored: not the start of a frame"),
                       QStringLiteral("E9 FF AB | Application key read")};
    // The E8 FF start and the address are in order, so the log can name the opcode it does not
    // know. The row below does the same for the gateway family, where the command is the single
    // byte after E9 FF.
    QTest::newRow("unknown opcode")
        << QByteArray("E8 FF 00 03 12 34")
        << QStringList{QStringLiteral("E8 FF 00 03 12 34 | ignored: unknown mesh opcode 12 34")};
    QTest::newRow("unknown gateway command")
        << QByteArray("E9 FF 07")
        << QStringList{QStringLiteral("E9 FF 07 | ignored: unknown gateway command 0x07")};
}

void TestSimProtocol::log_lines()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, lines);
    // A new module for each row, with the default settings. The counts in the table rest on these:
    // "3 nodes" for the all-nodes address is the default network with nodes 0x0002 to 0x0004.
    SimulatedModule module;
    QCOMPARE(module.receive(hex_bytes(input)).log, lines);
}

// Each row prepares a new module with setup, sends one frame and lists the exact chunks that must
// come back. An empty answers column demands silence, which differs from a refusal: a malformed or
// unknown value gets nothing, while a well-formed command that cannot be carried out gets a status
// byte other than 00.
void TestSimProtocol::answers_data()
{
    QTest::addColumn<QByteArray>("setup"); // frames sent first; their answers are not looked at
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("answers"); // "; " between chunks

    const QByteArray set_key = "E9 FF 09 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";
    const QByteArray new_key = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";
    // The keys a default module begins with. They are spelled out because the start rows, the
    // factory reset rows and the row for the untouched application key all compare with them; a
    // change of the module's defaults has to be made here too.
    const QByteArray net_key_at_start = "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19";
    const QByteArray app_key_at_start = "A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9";
    // The node list of an untouched network: address, status opcode 82 4E, then a lightness of 00
    // 00 for each of the three nodes in address order. Several rows use it as proof that nothing
    // changed or that everything was restored.
    const QByteArray all_dark = "00 02 82 4E 00 00; 00 03 82 4E 00 00; 00 04 82 4E 00 00";
    const QByteArray on3 = "E8 FF 00 03 82 03 01";
    const QByteArray off3 = "E8 FF 00 03 82 03 00";
    const QByteArray get3 = "E8 FF 00 03 82 4B";
    // Sends the lightness low byte first, so 11 80 sets 0x8011. The status that reads it back is
    // high byte first and shows 80 11; the unequal bytes make a wrong order visible.
    const QByteArray dim3 = "E8 FF 00 03 82 4D 11 80";
    const QByteArray reset3 = "E8 FF 00 03 80 49";
    // Subscribes the model 0x1000 (sent as 00 10) of element 0x0003 to group 0xC000. list_of3
    // below asks for the groups of that same element and model.
    const QByteArray subscribe3 = "E8 FF 00 03 80 1B 00 03 C0 00 00 10";
    const QByteArray list_of3 = "E8 FF 00 03 80 29 00 03 00 10";

    // Module commands.
    QTest::newRow("power read at start")
        << QByteArray() << QByteArray("AA 04 01") << QByteArray("AA 04 00");
    // The answer to a set ends in a status, here 00 for done, and does not repeat the new code.
    // The next row therefore has to read the power back to show that the 04 was kept.
    QTest::newRow("power set") << QByteArray() << QByteArray("AA 03 04") << QByteArray("AA 03 00");
    QTest::newRow("power read after set")
        << QByteArray("AA 03 04") << QByteArray("AA 04 01") << QByteArray("AA 04 04");
    // An unknown code gets no answer at all, not a refusal. The row after it reads the power to
    // show that the value was not stored either.
    QTest::newRow("power set, unknown code")
        << QByteArray() << QByteArray("AA 03 05") << QByteArray();
    QTest::newRow("power unknown code changes nothing")
        << QByteArray("AA 03 05") << QByteArray("AA 04 01") << QByteArray("AA 04 00");
    QTest::newRow("power read, wrong parameter")
        << QByteArray() << QByteArray("AA 04 02") << QByteArray();
    QTest::newRow("node address") << QByteArray() << QByteArray("AA 01 02")
                                  << QByteArray("AA 01 00 01");
    QTest::newRow("node address, wrong parameter")
        << QByteArray() << QByteArray("AA 01 01") << QByteArray();
    QTest::newRow("MAC address") << QByteArray() << QByteArray("AA 05 01")
                                 << QByteArray("AA 05 C0 4D 45 53 48 01");
    QTest::newRow("software version")
        << QByteArray() << QByteArray("AA 09 01") << QByteArray("AA 09 01 02 00");
    // The rate travels as six decimal digits, two to a byte: 11 52 00 is 115200, and 00 96 00 in
    // the rows below is 9600. That is why 1A 00 00, with a digit above 9, is turned down, as is a
    // rate of zero; both get silence.
    QTest::newRow("baud rate read")
        << QByteArray() << QByteArray("AA 08 01") << QByteArray("AA 08 11 52 00");
    QTest::newRow("baud rate set")
        << QByteArray() << QByteArray("AA 07 00 96 00") << QByteArray("AA 07 00");
    QTest::newRow("baud rate read after set")
        << QByteArray("AA 07 00 96 00") << QByteArray("AA 08 01") << QByteArray("AA 08 00 96 00");
    QTest::newRow("baud rate not in decimal digits")
        << QByteArray() << QByteArray("AA 07 1A 00 00") << QByteArray();
    QTest::newRow("baud rate zero") << QByteArray() << QByteArray("AA 07 00 00 00") << QByteArray();
    QTest::newRow("restart") << QByteArray() << QByteArray("AA 06 01") << QByteArray("AA 06 00");
    // After the address comes the number of bytes that follow it, here 02 for 11 22. The module
    // acknowledges with 00 when the node exists; the next row, to the absent 0x0009, gets 01.
    QTest::newRow("pass-through to a node")
        << QByteArray() << QByteArray("AA 02 00 03 02 11 22") << QByteArray("AA 02 00");
    QTest::newRow("pass-through to no node")
        << QByteArray() << QByteArray("AA 02 00 09 01 11") << QByteArray("AA 02 01");
    QTest::newRow("factory reset")
        << QByteArray("AA 03 02") << QByteArray("AA 0A 01") << QByteArray("AA 0A 00");
    QTest::newRow("factory reset, wrong parameter")
        << QByteArray() << QByteArray("AA 0A 00") << QByteArray();
    // The three restore rows change something first and reset afterwards. Without the change they
    // would pass on a reset that did nothing but answer.
    QTest::newRow("factory reset restores the power")
        << QByteArray("AA 03 02; AA 0A 01") << QByteArray("AA 04 01") << QByteArray("AA 04 00");
    QTest::newRow("factory reset restores the keys")
        << QByteArray(set_key + "; AA 0A 01") << QByteArray("E9 FF AA") << net_key_at_start;
    // Node 3 is removed on its own and then the whole storage is cleared, so the reset has to
    // bring back nodes lost in both ways, with their original addresses and switched off.
    QTest::newRow("factory reset restores the nodes")
        << QByteArray(reset3 + "; E9 FF 02; AA 0A 01") << kNodeListQuery << all_dark;

    // Gateway commands.
    QTest::newRow("network key at start")
        << QByteArray() << QByteArray("E9 FF AA") << net_key_at_start;
    QTest::newRow("application key at start")
        << QByteArray() << QByteArray("E9 FF AB") << app_key_at_start;
    // A gateway set is acknowledged with its own command byte and a status, E9 FF 09 00, whereas a
    // key read returns the sixteen key bytes with no header around them.
    QTest::newRow("network key set") << QByteArray() << set_key << QByteArray("E9 FF 09 00");
    QTest::newRow("network key read back") << set_key << QByteArray("E9 FF AA") << new_key;
    QTest::newRow("network key set leaves the application key")
        << set_key << QByteArray("E9 FF AB") << app_key_at_start;
    QTest::newRow("application key read back")
        << QByteArray("E9 FF 0B FF EE DD CC BB AA 99 88 77 66 55 44 33 22 11 00")
        << QByteArray("E9 FF AB") << QByteArray("FF EE DD CC BB AA 99 88 77 66 55 44 33 22 11 00");
    QTest::newRow("clear storage")
        << QByteArray() << QByteArray("E9 FF 02") << QByteArray("E9 FF 02 00");
    // With no nodes left a read to all nodes gets silence, because the nodes would have been the
    // ones to answer. The row below shows the other case: a read to one absent node is refused by
    // the module itself with E8 FF 82 4B 01.
    QTest::newRow("node list after clear storage")
        << QByteArray("E9 FF 02") << kNodeListQuery << QByteArray();
    QTest::newRow("read after clear storage")
        << QByteArray("E9 FF 02") << get3 << QByteArray("E8 FF 82 4B 01");

    // Switching and dimming.
    QTest::newRow("node list at start") << QByteArray() << kNodeListQuery << all_dark;
    QTest::newRow("switch a node on") << QByteArray() << on3 << QByteArray("E8 FF 82 03 00");
    QTest::newRow("switch a missing node")
        << QByteArray() << QByteArray("E8 FF 00 09 82 03 01") << QByteArray("E8 FF 82 03 01");
    // The value may be 00 or 01. 02 is a frame the module recognises but does not carry out, and
    // it sends no status for it.
    QTest::newRow("OnOff value out of range")
        << QByteArray() << QByteArray("E8 FF 00 03 82 03 02") << QByteArray();
    // A node that was never dimmed comes on at FF FF. Once it has been dimmed, switching it on
    // brings back the dimmed level instead, as the row about the last lightness shows.
    QTest::newRow("switched on, full lightness") << on3 << get3 << QByteArray("00 03 82 4E FF FF");
    QTest::newRow("switched off") << QByteArray(on3 + ";" + off3) << get3
                                  << QByteArray("00 03 82 4E 00 00");
    QTest::newRow("dim a node") << QByteArray() << dim3 << QByteArray("E8 FF 82 4D 00");
    QTest::newRow("lightness read back high byte first")
        << dim3 << get3 << QByteArray("00 03 82 4E 80 11");
    // A lightness of 0 is not just a very dark level: the node counts as switched off and reads
    // back 00 00.
    QTest::newRow("lightness 0 switches off") << QByteArray(dim3 + "; E8 FF 00 03 82 4D 00 00")
                                              << get3 << QByteArray("00 03 82 4E 00 00");
    // The trace is dim to 0x8011, off, on, read. Off reports 00 00 but keeps 0x8011 in memory, so
    // on restores it and the read gives 80 11. An off that overwrote the remembered level would
    // fail here and nowhere in the plain off row.
    QTest::newRow("switching on restores the last lightness")
        << QByteArray(dim3 + ";" + off3 + ";" + on3) << get3 << QByteArray("00 03 82 4E 80 11");
    // An OnOff read (82 01) is answered with the OnOff status 82 04 and one byte, not with the
    // lightness status the other reads get.
    QTest::newRow("OnOff read") << on3 << QByteArray("E8 FF 00 03 82 01")
                                << QByteArray("00 03 82 04 01");
    QTest::newRow("read a missing node")
        << QByteArray() << QByteArray("E8 FF 00 09 82 4B") << QByteArray("E8 FF 82 4B 01");
    QTest::newRow("all nodes on") << QByteArray("E8 FF FF FF 82 03 01") << kNodeListQuery
                                  << QByteArray("00 02 82 4E FF FF; 00 03 82 4E FF FF; "
                                                "00 04 82 4E FF FF");
    QTest::newRow("all nodes dimmed")
        << QByteArray("E8 FF FF FF 82 4D 4F 33") << kNodeListQuery
        << QByteArray("00 02 82 4E 33 4F; 00 03 82 4E 33 4F; 00 04 82 4E 33 4F");
    // Read back through the whole node list rather than node 3 alone, since the point is as much
    // that nodes 2 and 4 stay dark as that node 3 comes on.
    QTest::newRow("group on reaches its subscribers only")
        << QByteArray(subscribe3 + "; E8 FF C0 00 82 03 01") << kNodeListQuery
        << QByteArray("00 02 82 4E 00 00; 00 03 82 4E FF FF; 00 04 82 4E 00 00");
    QTest::newRow("group dimmed") << QByteArray(subscribe3 + "; E8 FF C0 00 82 4D 4F 33") << get3
                                  << QByteArray("00 03 82 4E 33 4F");
    // A group nobody has subscribed to is handled like an absent node: the command reaches no one
    // and gets status 01.
    QTest::newRow("group without subscribers")
        << QByteArray() << QByteArray("E8 FF C0 00 82 03 01") << QByteArray("E8 FF 82 03 01");
    // Nodes 3 and 4 both join group 0xC000, and one read to the group gives a status from each, in
    // address order and as separate chunks. Node 2 stays silent.
    QTest::newRow("group read answers per subscriber")
        << QByteArray(subscribe3 + "; E8 FF 00 04 80 1B 00 04 C0 00 00 10")
        << QByteArray("E8 FF C0 00 82 4B") << QByteArray("00 03 82 4E 00 00; 00 04 82 4E 00 00");

    // Removing nodes.
    QTest::newRow("node reset") << QByteArray() << reset3 << QByteArray("00 03 80 4A");
    // Here the reset is answered by the node itself with 00 03 80 4A before it goes. Afterwards
    // its address behaves like one that never existed: it is missing from the list, and a read of
    // it is refused with 01.
    QTest::newRow("reset node leaves the node list")
        << reset3 << kNodeListQuery << QByteArray("00 02 82 4E 00 00; 00 04 82 4E 00 00");
    QTest::newRow("reset node no longer answers") << reset3 << get3 << QByteArray("E8 FF 82 4B 01");
    QTest::newRow("reset of a missing node")
        << QByteArray() << QByteArray("E8 FF 00 09 80 49") << QByteArray("E8 FF 80 49 01");
    // The all-nodes address works for switching and dimming but not for a reset, so one frame
    // cannot empty the network. The next row confirms that the refusal had no side effect.
    QTest::newRow("reset to all nodes is refused")
        << QByteArray() << QByteArray("E8 FF FF FF 80 49") << QByteArray("E8 FF 80 49 01");
    QTest::newRow("reset to all nodes removes nobody")
        << QByteArray("E8 FF FF FF 80 49") << kNodeListQuery << all_dark;

    // Subscriptions.
    QTest::newRow("subscription add") << QByteArray() << subscribe3 << QByteArray("00 03 80 1F 00");
    // The list answer is 80 2A, a status, then the groups high byte first in the order they were
    // added: two groups give 00 C0 00 C0 07, and no group leaves the status 00 alone.
    QTest::newRow("subscription list")
        << subscribe3 << list_of3 << QByteArray("00 03 80 2A 00 C0 00");
    QTest::newRow("subscription list of two groups")
        << QByteArray(subscribe3 + "; E8 FF 00 03 80 1B 00 03 C0 07 00 10") << list_of3
        << QByteArray("00 03 80 2A 00 C0 00 C0 07");
    // Adding a group twice succeeds but stores it once. A second copy would use up one of the
    // node's limited places and would still be there after a single delete.
    QTest::newRow("subscription added twice is listed once")
        << QByteArray(subscribe3 + ";" + subscribe3) << list_of3
        << QByteArray("00 03 80 2A 00 C0 00");
    QTest::newRow("subscription list empty")
        << QByteArray() << list_of3 << QByteArray("00 03 80 2A 00");
    QTest::newRow("subscription delete")
        << subscribe3 << QByteArray("E8 FF 00 03 80 1C 00 03 C0 00 00 10")
        << QByteArray("00 03 80 1F 00");
    QTest::newRow("subscription list after delete")
        << QByteArray(subscribe3 + "; E8 FF 00 03 80 1C 00 03 C0 00 00 10") << list_of3
        << QByteArray("00 03 80 2A 00");
    // Deleting is judged by its outcome: the group is not subscribed afterwards, so the status is
    // 00 even though there was nothing to remove.
    QTest::newRow("delete of a group never added")
        << QByteArray() << QByteArray("E8 FF 00 03 80 1C 00 03 C0 05 00 10")
        << QByteArray("00 03 80 1F 00");
    // Status 01 covers an address that does not fit: here the element 0x0002, which does not
    // belong to node 3, and two rows below the group 0x0005, which is a unicast address. A model
    // other than 0x1000 has a status of its own, 02.
    QTest::newRow("add with a foreign element address")
        << QByteArray() << QByteArray("E8 FF 00 03 80 1B 00 02 C0 00 00 10")
        << QByteArray("00 03 80 1F 01");
    QTest::newRow("add for another model")
        << QByteArray() << QByteArray("E8 FF 00 03 80 1B 00 03 C0 00 00 13")
        << QByteArray("00 03 80 1F 02");
    QTest::newRow("add a unicast address as group")
        << QByteArray() << QByteArray("E8 FF 00 03 80 1B 00 03 00 05 00 10")
        << QByteArray("00 03 80 1F 01");
    // Fills node 3 with the groups 0xC100, 0xC101 and so on up to its capacity. The loop index is
    // written as one decimal digit behind a fixed 0, so the text stays valid hex for a capacity of
    // up to ten. The trailing ";" does no harm, as frames_of drops the empty part.
    QByteArray eight_groups;
    for (int i = 0; i < kMaxSubscriptionsPerNode; ++i)
        eight_groups += "E8 FF 00 03 80 1B 00 03 C1 0" + QByteArray::number(i) + " 00 10;";
    // All places are taken, so one more group, 0xC000, is refused with status 05. It has to be a
    // group not yet in the list, because adding a known one again succeeds.
    QTest::newRow("add beyond capacity")
        << eight_groups << subscribe3 << QByteArray("00 03 80 1F 05");
    // An absent node cannot send a subscription status, so the answer comes from the module in its
    // own E8 FF form with status 01. The list row below follows the same pattern.
    QTest::newRow("add to a missing node")
        << QByteArray() << QByteArray("E8 FF 00 09 80 1B 00 09 C0 00 00 10")
        << QByteArray("E8 FF 80 1B 01");
    QTest::newRow("list of a missing node")
        << QByteArray() << QByteArray("E8 FF 00 09 80 29 00 09 00 10")
        << QByteArray("E8 FF 80 29 01");
    // The node does have a group for model 0x1000, so this row would show it if the model in the
    // request were not checked. The answer holds status 02 and no groups.
    QTest::newRow("list for another model")
        << subscribe3 << QByteArray("E8 FF 00 03 80 29 00 03 00 13")
        << QByteArray("00 03 80 2A 02");
}

void TestSimProtocol::answers()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, answers);

    SimulatedModule module;
    feed_frames(module, setup);
    // Sends the frame in a single write. The output of the setup frames plays no part, so the
    // checks below see just the answers to this one frame.
    const ModuleOutput output = module.receive(hex_bytes(frame));
    QCOMPARE(answers_text(output.answers), expected_text(answers));
    // No row starts a scan, so nothing may be left open here. An unfinished frame would mean the
    // parser expects more bytes than the command has and would swallow the beginning of the next
    // one.
    QVERIFY(!output.scan);
    QVERIFY(!module.has_incomplete_frame());
    // Only the first answer is tied to the default delay. Later ones, such as the second and third
    // node of a list, are spread out after it; node_list_spread checks those times.
    if (!output.answers.isEmpty())
        QCOMPARE(output.answers.first().delay_ms, kDefaultAnswerDelayMs);
    // Every answer is whole frames the protocol library knows, described in its words.
    for (const Answer &answer : output.answers) {
        // A row that expects the wrong bytes on both sides would still be caught here if the
        // answer has no known description, because the text comes from the same frame knowledge
        // the console's library holds.
        QVERIFY2(!answer.meaning.isEmpty() && !answer.meaning.contains(QLatin1String("Unknown")),
                 qPrintable(answer.meaning));
    }
}

// Covers the ends of both ranges. The last row is the tightest: the greatest number of nodes
// starting at the longest delay still has to fit into the console's window.
void TestSimProtocol::node_list_spread_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("answerDelay");

    QTest::newRow("one node") << 1 << kDefaultAnswerDelayMs;
    QTest::newRow("two nodes") << 2 << kDefaultAnswerDelayMs;
    QTest::newRow("three nodes, no delay") << 3 << 0;
    QTest::newRow("twenty nodes") << 20 << kDefaultAnswerDelayMs;
    QTest::newRow("most nodes, longest delay") << kMaxDevices << kMaxAnswerDelayMs;
}

void TestSimProtocol::node_list_spread()
{
    QFETCH(int, nodes);
    QFETCH(int, answerDelay);

    ModuleSettings settings;
    settings.provisioned_nodes = nodes;
    // Nothing is left waiting, so the row's node count is the whole population of the simulated
    // mesh.
    settings.waiting_devices = 0;
    settings.answer_delay_ms = answerDelay;
    SimulatedModule module(settings);
    const QVector<Answer> answers = module.receive(hex_bytes(kNodeListQuery)).answers;

    QCOMPARE(answers.size(), nodes);
    // The spread is added after the configured delay: the first node answers exactly then, and the
    // others follow.
    QCOMPARE(answers.first().delay_ms, answerDelay);
    QSet<QByteArray> addresses;
    for (int i = 0; i < answers.size(); ++i) {
        // The first two bytes of a status are the node's address. Counting distinct addresses
        // below shows that each node answered once; the number of answers alone would also be
        // right if one node spoke twice and another not at all.
        addresses.insert(answers.at(i).bytes.left(2));
        if (i > 0)
            QVERIFY(answers.at(i).delay_ms - answers.at(i - 1).delay_ms >= kMinAnswerGapMs);
    }
    QCOMPARE(addresses.size(), nodes);
    // Every answer inside the console's collection window, with room for the port's reopen.
    constexpr int kReopenMarginMs = 100;
    // The last answer has to arrive before the console stops collecting, with 100 ms to spare. If
    // the spread, the delay limit or the greatest number of nodes grows, this is the check that
    // ties them to the window.
    QVERIFY(answers.last().delay_ms + kReopenMarginMs < console::kNodeListWindowMs);
    // The answers must really be spread out and not merely keep the smallest gap: the last comes
    // at least half of kNodeListSpreadMs after the first. With a single node first and last are
    // the same answer, so there is no distance to check.
    if (nodes > 1)
        QVERIFY(answers.last().delay_ms - answerDelay >= kNodeListSpreadMs / 2);
}

// In E9 FF 00 01 D0 04 00 05 the 01 says that a device was found, D0 04 is its id and 00 05 the
// address it was given. Three nodes hold 0x0002 to 0x0004, so the next address is 0x0005. When
// nothing is found the result ends after a single 00.
void TestSimProtocol::scan_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("one device found")
        << 3 << 2 << QByteArray() << QByteArray("E9 FF 00 01 D0 04 00 05");
    QTest::newRow("nothing waiting") << 3 << 0 << QByteArray() << QByteArray("E9 FF 00 00");
    QTest::newRow("empty network")
        << 0 << 1 << QByteArray() << QByteArray("E9 FF 00 01 D0 01 00 02");
    // Clearing the storage starts the addresses at 0x0002 again, but the device found first is
    // still D0 04, the one that was waiting before the nodes were cleared.
    QTest::newRow("addresses restart after clear storage")
        << 3 << 2 << QByteArray("E9 FF 02") << QByteArray("E9 FF 00 01 D0 04 00 02");
    // Node 3 is the device D0 02. After its reset it is waiting again and is found, but gets
    // 0x0005 and not its old 0x0003: addresses are not handed out again after a reset of one node.
    QTest::newRow("a reset node is found again with a new address")
        << 3 << 0 << QByteArray("E8 FF 00 03 80 49") << QByteArray("E9 FF 00 01 D0 02 00 05");
}

void TestSimProtocol::scan()
{
    QFETCH(int, nodes);
    QFETCH(int, waiting);
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, result);

    ModuleSettings settings;
    settings.provisioned_nodes = nodes;
    settings.waiting_devices = waiting;
    SimulatedModule module(settings);
    feed_frames(module, setup);
    // Counted after the setup, since two of the rows change the number of nodes before the scan
    // begins.
    const int nodes_before = module.network().nodes().size();

    // Starting a scan gives no answer, just a request: a delay and an id. The module keeps no
    // clock here; the caller waits for the delay and then calls finish_scan with that id.
    const ModuleOutput started = module.receive(hex_bytes("E9 FF 00"));
    QVERIFY(started.answers.isEmpty());
    QVERIFY(started.scan);
    QCOMPARE(started.scan->delay_ms, kDefaultScanDelayMs);

    // Completes the scan at once, without waiting. The result has a delay of 0 because the scan's
    // own time has already been accounted for in started.scan.
    const ModuleOutput finished = module.finish_scan(started.scan->scan_id);
    QCOMPARE(answers_text(finished.answers), expected_text(result));
    QCOMPARE(finished.answers.first().delay_ms, 0);

    const QByteArray result_bytes = hex_bytes(result);
    // A result with a device has eight bytes, one without has four. The length is used to decide
    // whether the network must have grown by one node.
    const bool found = result_bytes.size() >= 8;
    QCOMPARE(module.network().nodes().size(), nodes_before + (found ? 1 : 0));
    if (found) {
        // The new node answers the node list like every other node.
        const QVector<Answer> list = module.receive(hex_bytes(kNodeListQuery)).answers;
        // Bytes 6 and 7 of the result are the new address. The new node stands last in the list in
        // all rows that find one, as its address is higher than those of the nodes still there.
        QCOMPARE(list.last().bytes.left(2), result_bytes.mid(6, 2));
    }
    // An id is good for one completion. A second call must neither answer nor provision another
    // device, so a late or repeated timer does no damage.
    QVERIFY(module.finish_scan(started.scan->scan_id).answers.isEmpty());
}

void TestSimProtocol::scan_interrupted_data()
{
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<QByteArray>("result");

    // A restart and a factory reset drop the open scan, so finishing it with the old id gives
    // nothing, as the empty result says.
    QTest::newRow("restart ends the scan") << QByteArray("AA 06 01") << QByteArray();
    QTest::newRow("factory reset ends the scan") << QByteArray("AA 0A 01") << QByteArray();
    // A start during a scan joins the one in progress: it yields no new request, and the one
    // completion finds one device.
    QTest::newRow("second start while scanning")
        << QByteArray("E9 FF 00") << QByteArray("E9 FF 00 01 D0 04 00 05");
    // The scan outlives the clearing of the storage, but the address is chosen when it finishes,
    // so the new node gets 0x0002 and not the 0x0005 that was next when the scan began.
    QTest::newRow("clear storage keeps scanning")
        << QByteArray("E9 FF 02") << QByteArray("E9 FF 00 01 D0 04 00 02");
    QTest::newRow("other commands keep scanning")
        << QByteArray("AA 04 01; E8 FF 00 03 82 03 01") << QByteArray("E9 FF 00 01 D0 04 00 05");
}

void TestSimProtocol::scan_interrupted()
{
    QFETCH(QByteArray, between);
    QFETCH(QByteArray, result);

    SimulatedModule module;
    // Keeps the first scan's id for the whole test. It is used twice: for the regular completion,
    // and later to show that it has no power over the scan that follows.
    const ModuleOutput started = module.receive(hex_bytes("E9 FF 00"));
    QVERIFY(started.scan);
    for (const QByteArray &frame : frames_of(between))
        QVERIFY(!module.receive(frame).scan); // never a second result for one scan
    QCOMPARE(answers_text(module.finish_scan(started.scan->scan_id).answers),
             expected_text(result));

    // A new scan works, and the old one's completion stays without effect.
    const ModuleOutput again = module.receive(hex_bytes("E9 FF 00"));
    // The old id is tried while the new scan is open. If finish_scan ignored the id, the first
    // call would use up the new scan and the second would come back empty. One answer is expected
    // even when no device is left, as "nothing found" is a result too.
    QVERIFY(again.scan);
    QVERIFY(module.finish_scan(started.scan->scan_id).answers.isEmpty());
    QCOMPARE(module.finish_scan(again.scan->scan_id).answers.size(), 1);
}

// A valid row gives the values to expect. An invalid one gives a part of the error text, usually
// the option's name, and fills the number columns with zeros that are not compared.
void TestSimProtocol::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("errorPart");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("answerDelay");
    QTest::addColumn<int>("streamRate"); // -1 flat out, 0 no stream

    // Splits a command line at its blanks. An empty argument cannot be written this way, which is
    // why the row for the empty link builds its list by hand.
    const auto args = [](const char *line) {
        return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    QTest::newRow("defaults") << args("sim") << true << QString() << kDefaultProvisionedNodes
                              << kDefaultAnswerDelayMs << 0;
    // The test compares the nodes, the answer delay and the stream; the other options in this line
    // just have to be accepted together.
    QTest::newRow("all set") << args("sim --nodes 5 --waiting 1 --scan-delay 100 --answer-delay 0 "
                                     "--link /tmp/x --stream 9600 --chunk 32")
                             << true << QString() << 5 << 0 << 9600;
    QTest::newRow("flat out") << args("sim --stream max") << true << QString()
                              << kDefaultProvisionedNodes << kDefaultAnswerDelayMs << -1;
    QTest::newRow("too many nodes")
        << args("sim --nodes 65") << false << QStringLiteral("--nodes") << 0 << 0 << 0;
    // 40 and 30 are each below the 65 that the row above refuses, but together they make 70
    // devices. The error therefore has to speak of the two together.
    QTest::newRow("too many devices") << args("sim --nodes 40 --waiting 30") << false
                                      << QStringLiteral("together") << 0 << 0 << 0;
    QTest::newRow("negative delay") << args("sim --answer-delay -1") << false
                                    << QStringLiteral("--answer-delay") << 0 << 0 << 0;
    // 5000 ms is refused while parsing, because a node list that starts so late would miss the
    // time in which the console collects it.
    QTest::newRow("delay past the node-list window")
        << args("sim --answer-delay 5000") << false << QStringLiteral("--answer-delay") << 0 << 0
        << 0;
    QTest::newRow("not a number") << args("sim --scan-delay soon") << false
                                  << QStringLiteral("--scan-delay") << 0 << 0 << 0;
    QTest::newRow("stream rate zero")
        << args("sim --stream 0") << false << QStringLiteral("--stream") << 0 << 0 << 0;
    QTest::newRow("stream rate text")
        << args("sim --stream fast") << false << QStringLiteral("--stream") << 0 << 0 << 0;
    // A chunk size has no meaning without a stream, so it is an error and is not silently ignored.
    QTest::newRow("chunk without stream")
        << args("sim --chunk 10") << false << QStringLiteral("--chunk") << 0 << 0 << 0;
    QTest::newRow("chunk zero") << args("sim --stream max --chunk 0") << false
                                << QStringLiteral("--chunk") << 0 << 0 << 0;
    QTest::newRow("unknown option")
        << args("sim --verbose") << false << QStringLiteral("verbose") << 0 << 0 << 0;
    QTest::newRow("stray argument")
        << args("sim /dev/ttyUSB0") << false << QStringLiteral("/dev/ttyUSB0") << 0 << 0 << 0;
    QTest::newRow("empty link") << QStringList{QStringLiteral("sim"), QStringLiteral("--link"),
                                               QString()}
                                << false << QStringLiteral("--link") << 0 << 0 << 0;
    // This row shows just that the value is accepted; the last number in shaping_options shows
    // that it reaches the settings.
    QTest::newRow("acks none") << args("sim --acks none") << true << QString()
                               << kDefaultProvisionedNodes << kDefaultAnswerDelayMs << 0;
    QTest::newRow("acks unknown") << args("sim --acks some") << false << QStringLiteral("--acks")
                                  << 0 << 0 << 0;
}

void TestSimProtocol::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(QString, errorPart);
    QFETCH(int, nodes);
    QFETCH(int, answerDelay);
    QFETCH(int, streamRate);

    const ParsedOptions parsed = parse_options(arguments);
    // No row asks for help, so a set flag would mean an option was misread.
    QVERIFY(!parsed.help_requested);
    QCOMPARE(parsed.error.isEmpty(), valid);
    if (!valid) {
        // Looks for a part of the message and stops. The options of a failed parse are not
        // examined, so nothing may be concluded from the zeros in the row.
        QVERIFY2(parsed.error.contains(errorPart), qPrintable(parsed.error));
        return;
    }
    const SimOptions &options = parsed.options;
    QCOMPARE(options.module.provisioned_nodes, nodes);
    QCOMPARE(options.module.answer_delay_ms, answerDelay);
    // Undoes the coding of the column: 0 means no stream, -1 a stream that is flat out, and a
    // positive number a stream at that rate. In the flat out case the rate itself is left
    // unchecked.
    QCOMPARE(options.stream.enabled, streamRate != 0);
    QCOMPARE(options.stream.flat_out, streamRate == -1);
    if (streamRate > 0)
        QCOMPARE(options.stream.bytes_per_second, qint64(streamRate));
}

// The settings column packs six values into one string, in the order its comment gives, with flags
// as 0 or 1. The defaults "0 0 0 0 1 1" thus mean nothing shaped, seed 1 and acknowledgements on.
void TestSimProtocol::shaping_options_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("error");    // empty: valid
    QTest::addColumn<QString>("settings"); // split jitter drop noise seed acks

    QTest::newRow("defaults") << QString() << QString() << QStringLiteral("0 0 0 0 1 1");
    // Takes the extreme values that are still allowed: the longest jitter, a drop of everything,
    // the slowest noise and the largest seed that fits into 32 bits. The rows below step just past
    // several of these limits.
    QTest::newRow("all set") << QStringLiteral(
                                    "--split-answers --jitter 5000 --drop 100 --noise 0.1 --seed "
                                    "4294967295 --acks none --stream max")
                             << QString() << QStringLiteral("1 5000 100 0.1 4294967295 0");
    QTest::newRow("fastest noise")
        << QStringLiteral("--noise 1000") << QString() << QStringLiteral("0 0 0 1000 1 1");
    QTest::newRow("noise too slow")
        << QStringLiteral("--noise 0.05") << QStringLiteral("--noise") << QString();
    QTest::newRow("noise not a number")
        << QStringLiteral("--noise often") << QStringLiteral("--noise") << QString();
    QTest::newRow("jitter too long")
        << QStringLiteral("--jitter 5001") << QStringLiteral("--jitter") << QString();
    QTest::newRow("drop above all")
        << QStringLiteral("--drop 101") << QStringLiteral("--drop") << QString();
    QTest::newRow("negative seed")
        << QStringLiteral("--seed -1") << QStringLiteral("--seed") << QString();
    // The "=" form gives the option an empty value. Written with a blank, the value would vanish
    // when the line is split, and the row would test a missing argument instead.
    QTest::newRow("empty profile path")
        << QStringLiteral("--profile=") << QStringLiteral("--profile") << QString();
}

void TestSimProtocol::shaping_options()
{
    QFETCH(QString, arguments);
    QFETCH(QString, error);
    QFETCH(QString, settings);
    // parse_options expects the program's name as the first argument, so it is put in front of the
    // row's options.
    const ParsedOptions parsed = parse_options(
        QStringList{QStringLiteral("sim")} + arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!error.isEmpty()) {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        return;
    }
    QCOMPARE(parsed.error, QString());
    const ShapingSettings &shaping = parsed.options.shaping;
    // Builds the same six-part text from the parsed settings, so one comparison covers them and a
    // failure shows them side by side. The sixth comes from the module's settings, not from the
    // shaping ones.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6")
                 .arg(shaping.split_answers)
                 .arg(shaping.jitter_ms)
                 .arg(shaping.drop_percent)
                 .arg(shaping.noise_per_second)
                 .arg(shaping.seed)
                 .arg(parsed.options.module.acknowledge_sets),
             settings);
}

// The rows come from the shared list of console buttons, so a button added there is tested here
// without further work.
void TestSimProtocol::console_frames_are_whole_frames_data()
{
    QTest::addColumn<commands::Command>("command");
    for (const CommandFrame &button : command_frames())
        QTest::newRow(button.object_name) << button.command;
}

void TestSimProtocol::console_frames_are_whole_frames()
{
    // Each button's frame, written alone, is exactly one frame to the module, and the module
    // does something the console can see: an answer or a scan result to come.
    QFETCH(commands::Command, command);
    const QByteArray frame = console_frame(command);
    QVERIFY(!frame.isEmpty());

    // Reads the frame with the protocol library on its own, apart from the module: one item,
    // recognised as a frame, whose bytes are the whole input. A byte too many or too few would
    // show up as a second item or as no frame.
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, frame);
    QCOMPARE(items.size(), 1);
    QVERIFY(items.first().is_frame);
    QCOMPARE(items.first().frame.bytes, frame);

    SimulatedModule module;
    const ModuleOutput output = module.receive(frame);
    // One frame must give one log line, and that line must not say "ignored". Checking for an
    // answer alone would not tell a command that was carried out from one that left bytes over.
    QCOMPARE(output.log.size(), 1);
    QVERIFY2(!output.log.first().contains(QLatin1String("ignored")),
             qPrintable(output.log.first()));
    QVERIFY(!output.answers.isEmpty() || output.scan);
}

// Plays one session on one module, with the console's frames going in and its dispatcher reading
// what comes out. The order matters: the scan adds node 0x0005, which the node list then expects,
// and the last part uses up whatever devices are left.
void TestSimProtocol::console_decodes_read_answers()
{
    SimulatedModule module;

    // Transmit power: set from the power box, read back as the box's text.
    module.receive(console_frame(commands::Command::SetRfPower));
    const QByteArray power =
        module.receive(console_frame(commands::Command::GetRfPower)).answers.first().bytes;
    // No flag is set: a power answer is recognised by its own bytes. The expected text is made
    // from -4dbm, the power in the shared inputs, so the set has to have taken effect before the
    // read.
    const responses::ChunkOutcome power_outcome = console_decodes(power, commands::ResponseFlags{});
    QCOMPARE(power_outcome.route, responses::ChunkRoute::PowerAnswer);
    QCOMPARE(power_outcome.note,
             responses::rf_power_answer_text(*protocol::rf_power_code(QStringLiteral("-4dbm"))));

    // Keys: the field gets text that the set command sends again as the same key.
    for (const commands::Command read :
         {commands::Command::GetNetKey, commands::Command::GetAppKey}) {
        // A key answer is sixteen bare bytes with no sign of which key they are. The pending flag
        // is what tells the console, 2 for the network key and 1 for the application key, and with
        // the wrong one the key would end up in the other field.
        const QByteArray key = module.receive(console_frame(read)).answers.first().bytes;
        commands::ResponseFlags flags;
        flags.key_read_pending = read == commands::Command::GetNetKey ? 2 : 1;
        const responses::ChunkOutcome outcome = console_decodes(key, flags);
        QCOMPARE(outcome.route, read == commands::Command::GetNetKey
                                    ? responses::ChunkRoute::NetKey
                                    : responses::ChunkRoute::AppKey);
        // Parses the field's text as the set command would. Getting the same bytes back shows that
        // a key which was read can be sent again without a change.
        QCOMPARE(commands::parse_key_field(outcome.key_text), std::optional<QByteArray>(key));
        QCOMPARE(key, read == commands::Command::GetNetKey ? module.network_key()
                                                           : module.application_key());
    }

    // Scan: the new node's address into the address field, in the form a command can send.
    const ModuleOutput started = module.receive(console_frame(commands::Command::StartScan));
    // The scan is finished directly with its id, and its result is decoded with scan_pending set,
    // as the address goes into the field only for a scan the console has started.
    const QByteArray scan_result = module.finish_scan(started.scan->scan_id).answers.first().bytes;
    commands::ResponseFlags scan_flags;
    scan_flags.scan_pending = 1;
    const responses::ChunkOutcome scan_outcome = console_decodes(scan_result, scan_flags);
    QCOMPARE(scan_outcome.led_addr, std::optional<QString>(QStringLiteral("00 05")));
    QCOMPARE(scan_outcome.indicator, commands::IndicatorChange::On);
    QVERIFY(module.network().node(0x0005));

    // Node list: one row per provisioned node, in the table's address form.
    commands::ResponseFlags list_flags;
    // Each answer is decoded as a chunk of its own with the list pending, and each gives one row
    // of the table. The last row, "00 05", is the node provisioned by the scan above.
    list_flags.node_list_pending = 1;
    QStringList rows;
    for (const Answer &answer : module.receive(console_frame(commands::Command::NodeList)).answers)
        rows.append(console_decodes(answer.bytes, list_flags).table_address);
    QCOMPARE(rows, (QStringList{QStringLiteral("00 02"), QStringLiteral("00 03"),
                                QStringLiteral("00 04"), QStringLiteral("00 05")}));

    // No device left to find: the console's no-node path, not a made-up address.
    QByteArray no_node;
    // Each round provisions one waiting device until the result has four bytes, which means
    // nothing was found. The supply is finite and nothing here returns a device to it, so the loop
    // ends; should a scan fail to start, QVERIFY leaves the test.
    while (no_node.size() != 4) {
        const ModuleOutput next = module.receive(console_frame(commands::Command::StartScan));
        QVERIFY(next.scan);
        no_node = module.finish_scan(next.scan->scan_id).answers.first().bytes;
    }
    QVERIFY(module.network().waiting_devices().isEmpty());
    // The outcome holds an empty string, which is not the same as holding no value: the console is
    // told to put an empty text into the address field.
    QCOMPARE(console_decodes(no_node, scan_flags).led_addr, std::optional<QString>(QString()));
}

// One row for each level from 0 up to and including the greatest the console offers, so a rounding
// error at a single level is reported by its number.
void TestSimProtocol::brightness_round_trip_data()
{
    QTest::addColumn<int>("level");
    for (int level = 0; level <= protocol::kMaxLightnessLevel; ++level)
        QTest::addRow("level %d", level) << level;
}

void TestSimProtocol::brightness_round_trip()
{
    // What the console sets is what its brightness read shows.
    QFETCH(int, level);
    SimulatedModule module;
    // The level is turned into a 16-bit lightness, sent low byte first, stored by the module and
    // returned high byte first. The read goes to the same node, as both frames are built from the
    // same typed inputs.
    module.receive(console_frame(commands::Command::SetLightness, level));
    const QVector<Answer> answers =
        module.receive(console_frame(commands::Command::GetLightness)).answers;
    QCOMPARE(answers.size(), 1);
    commands::ResponseFlags flags;
    // A status such as 00 03 82 4E 80 11 counts as the answer to a brightness read only while one
    // is pending; without the flag the label would not be expected to change.
    flags.lightness_read_pending = 1;
    const responses::ChunkOutcome outcome = console_decodes(answers.first().bytes, flags);
    QCOMPARE(outcome.route, responses::ChunkRoute::Lightness);
    QCOMPARE(outcome.brightness_label, std::optional<QString>(QString::number(level)));
}

void TestSimProtocol::acknowledgements_are_not_misread_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<commands::Command>("command");

    // Every button whose answer the console only shows, with and without a node to reach.
    const QVector<commands::Command> acknowledged{
        commands::Command::SetAppKey,       commands::Command::SetNetKey,
        commands::Command::ResetGateway,    commands::Command::LedOn,
        commands::Command::LedOff,          commands::Command::AllOn,
        commands::Command::AllOff,          commands::Command::DeleteNode,
        commands::Command::SetLightness,    commands::Command::GroupOn,
        commands::Command::GroupOff,        commands::Command::GroupSetLightness,
        commands::Command::SetSubscription, commands::Command::DeleteSubscription,
        commands::Command::GetNodeAddress,  commands::Command::SetRfPower,
        commands::Command::GetVersion,      commands::Command::FactoryReset,
    };
    for (const CommandFrame &button : command_frames()) {
        if (!acknowledged.contains(button.command))
            continue;
        // Two rows per button: the untouched network gives the acknowledgement, and after E9 FF 02
        // has cleared the nodes the commands to a node give a refusal. Both kinds of bytes have to
        // pass as mere text.
        QTest::addRow("%s, nodes present", button.object_name) << QByteArray() << button.command;
        QTest::addRow("%s, no node", button.object_name)
            << QByteArray("E9 FF 02") << button.command;
    }
    // Added by hand because the brightness read is not in the list above: with a node present its
    // answer is meant to be interpreted. Without one it is the refusal E8 FF 82 4B 01, which must
    // not be read as a brightness.
    QTest::newRow("lightness read of a missing node")
        << QByteArray("E9 FF 02") << commands::Command::GetLightness;
}

void TestSimProtocol::acknowledgements_are_not_misread()
{
    // A stray answer must not pass for a power answer, a brightness or a scanned address, even
    // when the console is waiting for one of those.
    QFETCH(QByteArray, setup);
    QFETCH(commands::Command, command);
    SimulatedModule module;
    feed_frames(module, setup);
    const QVector<Answer> answers = module.receive(console_frame(command)).answers;
    // Even the commands to all nodes or a group give one acknowledgement for the whole command,
    // not one per node, so there is exactly one chunk to examine.
    QCOMPARE(answers.size(), 1);
    const QByteArray chunk = answers.first().bytes;

    // The same chunk is decoded three times: with nothing pending, with a scan pending and with a
    // brightness read pending. The first must show it as plain text, the second must give an empty
    // address, and the third must give no label at all.
    QCOMPARE(console_decodes(chunk, commands::ResponseFlags{}).route,
             responses::ChunkRoute::Display);
    commands::ResponseFlags scan_flags;
    scan_flags.scan_pending = 1;
    QCOMPARE(console_decodes(chunk, scan_flags).led_addr, std::optional<QString>(QString()));
    commands::ResponseFlags lightness_flags;
    lightness_flags.lightness_read_pending = 1;
    QVERIFY(!console_decodes(chunk, lightness_flags).brightness_label);
}

void TestSimProtocol::acks_none_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("answered"); // with --acks none

    const QByteArray key = " 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";
    // The table separates who speaks. Acknowledgements and refusals by the module itself fall
    // silent, even the refusal of a read to an absent node, while the data of reads, scan results
    // and messages from the nodes remain. So "node reset" is answered, but "node reset, no such
    // node" is not.
    const struct
    {
        // Used as the row's name in the test report, so it has to be unique among the rows.
        const char *name;
        const char *setup;
        // A byte array and not a plain literal, because the key rows and the node list row are put
        // together from other byte arrays.
        QByteArray frame;
        bool answered;
    } rows[] = {
        {"node address read", "", "AA 01 02", true},
        {"pass-through", "", "AA 02 00 03 02 11 22", false},
        {"pass-through to no node", "", "AA 02 00 09 01 11", false},
        {"power set", "", "AA 03 04", false},
        {"power read", "AA 03 04", "AA 04 01", true},
        {"MAC read", "", "AA 05 01", true},
        {"restart", "E9 FF 00", "AA 06 01", false},
        {"baud rate set", "", "AA 07 00 96 00", false},
        {"baud rate read", "", "AA 08 01", true},
        {"version read", "", "AA 09 01", true},
        {"factory reset", "AA 03 02; E8 FF 00 03 80 49", "AA 0A 01", false},
        {"scan", "", "E9 FF 00", true},
        {"clear storage", "", "E9 FF 02", false},
        {"network key set", "", "E9 FF 09" + key, false},
        {"application key set", "", "E9 FF 0B" + key, false},
        {"network key read", "", "E9 FF AA", true},
        {"application key read", "", "E9 FF AB", true},
        {"on", "", "E8 FF 00 03 82 03 01", false},
        {"on, no such node", "", "E8 FF 00 09 82 03 01", false},
        {"all on", "", "E8 FF FF FF 82 03 01", false},
        {"lightness set", "", "E8 FF 00 03 82 4D 11 80", false},
        {"lightness read", "E8 FF 00 03 82 03 01", "E8 FF 00 03 82 4B", true},
        {"lightness read, no such node", "", "E8 FF 00 09 82 4B", false},
        {"node list", "", kNodeListQuery, true},
        {"OnOff read", "", "E8 FF 00 03 82 01", true},
        {"node reset", "", "E8 FF 00 03 80 49", true},
        {"node reset, no such node", "", "E8 FF 00 09 80 49", false},
        {"subscription add", "", "E8 FF 00 03 80 1B 00 03 C0 00 00 10", true},
        {"subscription add, no such node", "", "E8 FF 00 09 80 1B 00 09 C0 00 00 10", false},
        {"subscription delete", "", "E8 FF 00 03 80 1C 00 03 C0 00 00 10", true},
        {"subscription list", "E8 FF 00 03 80 1B 00 03 C0 00 00 10",
         "E8 FF 00 03 80 29 00 03 00 10", true},
        {"subscription list, no such node", "", "E8 FF 00 09 80 29 00 09 00 10", false},
    };
    // The setups prepare a state the frame can change or reveal: the restart row has a scan to
    // end, the factory reset row a changed power and a missing node to restore. Otherwise the
    // comparison of the two states would prove little.
    for (const auto &row : rows)
        QTest::newRow(row.name) << QByteArray(row.setup) << row.frame << row.answered;
}

void TestSimProtocol::acks_none()
{
    // Without acknowledgements the sets go unanswered, the reads and the nodes' own status
    // messages are answered as before, and the module's state changes alike.
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, frame);
    QFETCH(bool, answered);

    // Two modules get the same frames and differ in one setting. The acknowledging one is the
    // reference for the log, for the answers and for the state.
    SimulatedModule acknowledging;
    ModuleSettings settings;
    settings.acknowledge_sets = false;
    SimulatedModule silent(settings);
    feed_frames(acknowledging, setup);
    feed_frames(silent, setup);

    ModuleOutput with_acks = acknowledging.receive(hex_bytes(frame));
    ModuleOutput without = silent.receive(hex_bytes(frame));
    // The log tells what was received and done, so it must not depend on whether the answer goes
    // out.
    QCOMPARE(without.log, with_acks.log);
    QCOMPARE(bool(without.scan), bool(with_acks.scan));
    // A scan has its answer in its completion, so both are finished before the answers are
    // compared, each with the id its own module gave out.
    if (with_acks.scan) {
        with_acks = acknowledging.finish_scan(with_acks.scan->scan_id);
        without = silent.finish_scan(without.scan->scan_id);
    }
    // Guards the table: every frame in it is answered by an ordinary module. Without this check a
    // frame that gets no answer anyway would pass as silenced.
    QVERIFY(!with_acks.answers.isEmpty());
    QCOMPARE(answers_text(without.answers), answered ? answers_text(with_acks.answers) : QString());
    // A withheld answer leaves a note, one for each, beginning with the bytes that would have been
    // sent. So the notes are empty exactly when the row says the frame is answered.
    QCOMPARE(without.notes.isEmpty(), answered);
    if (!answered) {
        QCOMPARE(without.notes.size(), with_acks.answers.size());
        QVERIFY2(without.notes.first().startsWith(hex_text(with_acks.answers.first().bytes)),
                 qPrintable(without.notes.first()));
    }
    // Compared last, after any scan has finished, so a device provisioned by one module and not by
    // the other would be seen as well.
    QCOMPARE(state_text(silent), state_text(acknowledging));
}

// Sizes around the limits of cutting: one byte cannot be cut, two bytes allow one cut, three or
// more allow two. The last row has splitting switched off.
void TestSimProtocol::split_answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("split");

    QTest::newRow("one byte stays whole") << QByteArray("AA") << true;
    QTest::newRow("two bytes") << QByteArray("AA 04") << true;
    QTest::newRow("power answer") << QByteArray("AA 04 00") << true;
    QTest::newRow("node status") << QByteArray("00 03 82 4E 80 11") << true;
    QTest::newRow("key") << QByteArray("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19") << true;
    QTest::newRow("not split") << QByteArray("00 03 82 4E 80 11") << false;
}

void TestSimProtocol::split_answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, split);
    const QByteArray bytes = hex_bytes(answer);
    // The most pieces an answer can have, with at least one byte in each: 1 for a single byte, 2
    // for two bytes and 3 from three bytes on. Without splitting it is 1.
    const int most_pieces = split ? qMin(3, int(bytes.size())) : 1;
    QSet<int> piece_counts;
    // One shaper per seed and one cut from each, so the test sees 200 first choices and can repeat
    // any of them.
    for (quint32 seed = 1; seed <= 200; ++seed) {
        ShapingSettings settings;
        settings.split_answers = split;
        settings.seed = seed;
        LineShaper shaper(settings);
        const QVector<AnswerPiece> pieces = shaper.cut(bytes);
        QByteArray joined;
        for (int i = 0; i < pieces.size(); ++i) {
            const AnswerPiece &piece = pieces.at(i);
            QVERIFY(!piece.bytes.isEmpty());
            // The first piece has no wait of its own; its time is the answer's delay. The wait of
            // a later piece is measured from the piece before it and has to lie within both
            // limits, ends included.
            if (i == 0)
                QCOMPARE(piece.after_ms, 0);
            else
                QVERIFY2(piece.after_ms >= kMinPieceGapMs && piece.after_ms <= kMaxPieceGapMs,
                         qPrintable(QString::number(piece.after_ms)));
            joined += piece.bytes;
        }
        // Whatever the cuts, the bytes put back together must be the answer, with nothing lost,
        // repeated or moved.
        QCOMPARE(hex_text(joined), hex_text(bytes));
        // With splitting on, an answer of two bytes or more must really be cut. For six bytes the
        // count is 2 or 3, for two bytes exactly 2, and for one byte or with splitting off exactly
        // 1.
        QVERIFY(pieces.size() >= qMin(2, most_pieces) && pieces.size() <= most_pieces);
        piece_counts.insert(pieces.size());
    }
    // Both two and three pieces occur where the answer allows both.
    QCOMPARE(piece_counts.size(), most_pieces == 3 ? 2 : 1);
}

// The seeds are fixed, so a row gives the same count on each run; the tolerance in the test is for
// the choice of seed, not for luck from run to run.
void TestSimProtocol::drop_share_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("none") << 0 << 1u;
    QTest::newRow("a tenth") << 10 << 1u;
    QTest::newRow("a third, another seed") << 33 << 99u;
    QTest::newRow("half") << 50 << 7u;
    QTest::newRow("all") << 100 << 1u;
}

void TestSimProtocol::drop_share()
{
    QFETCH(int, percent);
    QFETCH(quint32, seed);
    ShapingSettings settings;
    settings.drop_percent = percent;
    settings.seed = seed;
    LineShaper shaper(settings);
    // Enough draws to make the tolerance narrow compared with the share: at 10 percent about 212
    // on an expected 2000.
    constexpr int kAnswers = 20000;
    int dropped = 0;
    for (int i = 0; i < kAnswers; ++i)
        dropped += shaper.drop_next() ? 1 : 0;
    // Five standard deviations of the binomial share: a fair generator stays inside.
    const double expected = kAnswers * percent / 100.0;
    const double margin = 5 * std::sqrt(expected * (1 - percent / 100.0));
    QVERIFY2(std::abs(dropped - expected) <= margin,
             qPrintable(QStringLiteral("%1 of %2 dropped").arg(dropped).arg(kAnswers)));
}

void TestSimProtocol::shaping_repeats_with_its_seed()
{
    // The same seed gives the same drops, delays, cuts and noise; another seed others.
    const auto run = [](quint32 seed) {
        // Every kind of shaping is switched on, because a choice that is switched off could not
        // show whether it follows the seed.
        ShapingSettings settings;
        settings.split_answers = true;
        settings.jitter_ms = 500;
        settings.drop_percent = 50;
        settings.noise_per_second = 10;
        settings.seed = seed;
        LineShaper shaper(settings);
        // A new network of three nodes for each run, the same every time, so a difference in the
        // noise can come from the seed alone.
        MeshNetwork network;
        network.reset(3, 0);
        QStringList choices;
        // The five choices are drawn in a fixed order in each round and joined with blanks. The
        // cuts are joined with commas instead, to keep them a single column when the line is split
        // again below.
        for (int i = 0; i < 50; ++i) {
            QStringList cut;
            for (const AnswerPiece &piece : shaper.cut(hex_bytes("00 03 82 4E 80 11")))
                cut.append(QStringLiteral("%1+%2").arg(piece.after_ms).arg(piece.bytes.size()));
            choices.append(QStringLiteral("%1 %2 %3 %4 %5")
                               .arg(shaper.drop_next())
                               .arg(shaper.next_jitter_ms())
                               .arg(cut.join(QLatin1Char(',')))
                               .arg(shaper.next_noise_interval_ms())
                               .arg(hex_text(shaper.next_noise(network).bytes)));
        }
        return choices;
    };
    // Two separate runs with the same seed must agree in all 50 rounds, so nothing may come from a
    // global generator or from the clock.
    QCOMPARE(run(kDefaultSeed), run(kDefaultSeed));
    QCOMPARE(run(12345), run(12345));
    const QStringList first = run(kDefaultSeed);
    const QStringList other = run(2);
    // Looks at each kind of choice by itself: in at least one of the 50 rounds it must differ
    // between the seeds. Comparing whole lines would hide one that ignores the seed behind the
    // other four. Column 4 is the first byte of the noise, as its hex text contains blanks as
    // well.
    for (int column = 0; column < 5; ++column) {
        bool differs = false;
        for (int i = 0; i < first.size(); ++i)
            differs = differs || first.at(i).split(QLatin1Char(' ')).at(column) !=
                                     other.at(i).split(QLatin1Char(' ')).at(column);
        QVERIFY2(differs, qPrintable(QStringLiteral("choice %1 ignores the seed").arg(column)));
    }
}

void TestSimProtocol::jitter_range()
{
    ShapingSettings settings;
    // A small range, so that 2000 draws can be expected to hit all of its 31 values, 0 to 30, and
    // the count below can ask for each of them.
    settings.jitter_ms = 30;
    LineShaper shaper(settings);
    QSet<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int jitter = shaper.next_jitter_ms();
        QVERIFY(jitter >= 0 && jitter <= settings.jitter_ms);
        seen.insert(jitter);
    }
    QCOMPARE(seen.size(), settings.jitter_ms + 1); // every value, both ends included
    // A shaper with default settings adds no delay at all, so unshaped answers keep their exact
    // times.
    QCOMPARE(LineShaper().next_jitter_ms(), 0);
}

// The rates include both ends of the allowed range, 0.1 and 1000 per second. A network without
// nodes has no state to report, so stray bytes are all that noise can be.
void TestSimProtocol::noise_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<double>("rate");
    QTest::newRow("three nodes") << 3 << 10.0;
    QTest::newRow("one node, fast") << 1 << 1000.0;
    QTest::newRow("no node: stray bytes only") << 0 << 0.1;
}

void TestSimProtocol::noise()
{
    // Each event is a whole status message telling a node's real state, or bytes that start no
    // frame; intervals average 1 / rate.
    QFETCH(int, nodes);
    QFETCH(double, rate);
    ShapingSettings settings;
    settings.noise_per_second = rate;
    LineShaper shaper(settings);
    MeshNetwork network;
    network.reset(nodes, 0);
    // Gives the first node a lightness with two different bytes, so a message with invented zeros
    // or a swapped byte order would be noticed. The other nodes stay dark. Without nodes there is
    // nothing to set, and first() would have no element to return.
    if (nodes > 0) {
        set_lightness(*network.reached_by(kFirstNodeAddress).first(), 0x8011);
    }

    constexpr int kEvents = 2000;
    int stray = 0;
    double total_ms = 0;
    for (int i = 0; i < kEvents; ++i) {
        total_ms += shaper.next_noise_interval_ms();
        const Noise noise = shaper.next_noise(network);
        // Parsed in the direction from the module, the way the console would see it. A status
        // message must be the only item; bytes that start no frame come back as items that are not
        // frames.
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::FromModule, noise.bytes);
        QVERIFY(!items.isEmpty());
        if (items.first().is_frame) {
            QCOMPARE(items.size(), 1);
            const protocol::Frame &frame = items.first().frame;
            QCOMPARE(frame.family, protocol::FrameFamily::NodeMessage);
            const MeshNode *node = network.node(frame.address);
            QVERIFY(node);
            // The expected bytes come from the node's present state: one byte for OnOff, or the
            // 16-bit lightness high byte first. address_bytes serves as the conversion, so 0x8011
            // becomes 80 11.
            const QByteArray state = frame.opcode == protocol::mesh_opcode::kGenericOnOffStatus
                                         ? QByteArray(1, char(node->on ? 1 : 0))
                                         : protocol::address_bytes(node->present_lightness());
            // These are the two messages noise may consist of. The line above takes anything that
            // is not an OnOff status for a lightness, so this check is what excludes a third
            // opcode.
            QVERIFY(frame.opcode == protocol::mesh_opcode::kGenericOnOffStatus ||
                    frame.opcode == protocol::mesh_opcode::kLightLightnessStatus);
            QCOMPARE(hex_text(frame.parameters), hex_text(state));
            QCOMPARE(noise.description, describe_answer(noise.bytes));
            continue;
        }
        ++stray;
        QVERIFY(noise.bytes.size() >= kMinStrayBytes && noise.bytes.size() <= kMaxStrayBytes);
        for (const protocol::ParsedItem &item : items)
            QVERIFY2(!item.is_frame, qPrintable(hex_text(noise.bytes)));
        // No frame start, no unicast address's first byte anywhere in them.
        for (const char byte : noise.bytes)
            QVERIFY2(quint8(byte) >= 0x80 && !hex_bytes("AA E8 E9").contains(byte),
                     qPrintable(hex_text(noise.bytes)));
    }
    // Without nodes all 2000 events must be stray bytes. With nodes the count must lie strictly
    // between 200 and 600, around the expected 400.
    if (nodes == 0) {
        QCOMPARE(stray, kEvents);
    } else {
        // About one in five, well inside these bounds.
        QVERIFY2(stray > kEvents / 10 && stray < kEvents * 3 / 10,
                 qPrintable(QString::number(stray)));
    }
    // The tolerance is 15 percent plus 1 ms: at 10 per second the mean must be within 16 ms of 100
    // ms. The extra millisecond matters at 1000 per second, where the expected interval is itself
    // 1 ms.
    const double mean_ms = total_ms / kEvents;
    const double expected_ms = 1000 / rate;
    QVERIFY2(std::abs(mean_ms - expected_ms) <= 0.15 * expected_ms + 1,
             qPrintable(QStringLiteral("mean interval %1 ms").arg(mean_ms)));
}

namespace {

// A profile as mesh-cli probe writes it, with these exchanges.
QByteArray profile_json(const QByteArray &exchanges)
{
    // The exchanges are pasted between the brackets as they are, so the caller supplies the commas
    // between them; empty text makes a valid profile with an empty list.
    return R"({"format": "mesh-module-profile", "version": 1, "recorded": "2026-12-17T10:00:00Z",
               "port": "/dev/ttyUSB0", "baud_rate": 115200, "exchanges": [)" +
           exchanges + "]}";
}

// Holds the cases the replay has to get right: an answer in pieces with fractional times, a frame
// nothing came back for, keys marked as hidden, one command recorded twice with different answers,
// a member the reader does not know, and a piece at 60000 ms, the latest time allowed.
const QByteArray kRecordedExchanges = R"(
    { "command": "rf-power", "sent": "AA 04 01",
      "pieces": [ { "at_ms": 11.8, "bytes": "AA 04" }, { "at_ms": 14.4, "bytes": "00" } ] },
    { "command": "on 0003", "sent": "E8 FF 00 03 82 03 01", "pieces": [] },
    { "command": "net-key", "sent": "E9 FF AA", "hidden": "network key",
      "pieces": [ { "at_ms": 9.1, "bytes": "00 00 00 00 00 00 00 00" },
                  { "at_ms": 12.0, "bytes": "00 00 00 00 00 00 00 00" } ] },
    { "command": "app-key", "sent": "E9 FF AB", "hidden": "application key",
      "pieces": [ { "at_ms": 5, "bytes": "E1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E2" } ] },
    { "command": "set-app-key", "sent": "E9 FF 0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
      "hidden": "application key", "pieces": [ { "at_ms": 20, "bytes": "E9 FF 0B 00" } ] },
    { "command": "version", "sent": "AA 09 01", "unknown member": [1, 2],
      "pieces": [ { "at_ms": 30, "bytes": "AA 09 01 02 00" } ] },
    { "command": "scan", "sent": "E9 FF 00", "pieces": [ { "at_ms": 2500, "bytes": "E9 FF 00 00" } ] },
    { "command": "version", "sent": "AA 09 01", "pieces": [ { "at_ms": 40, "bytes": "AA 09 07 07 07" } ] },
    { "command": "node-address", "sent": "AA 01 02",
      "pieces": [ { "at_ms": 5, "bytes": "AA 01" }, { "at_ms": 60000, "bytes": "00 01" } ] },
    { "command": "send AA 08 01", "sent": "AA 08 01",
      "pieces": [ { "at_ms": 3.2, "bytes": "AA 08" }, { "at_ms": 3.2, "bytes": "11 52 00" } ] }
)";

// Each answer as its delay, then its pieces with the time since the previous one.
QString recorded_text(const QVector<Answer> &answers)
{
    // An answer made by the simulator itself has no recorded pieces and shows as its delay alone,
    // "250: ". This is how the table tells a replayed answer from one of the module's own.
    QStringList texts;
    for (const Answer &answer : answers) {
        QStringList pieces;
        for (const AnswerPiece &piece : answer.recorded_pieces)
            pieces.append(QStringLiteral("+%1 %2").arg(piece.after_ms).arg(hex_text(piece.bytes)));
        texts.append(
            QStringLiteral("%1: %2").arg(answer.delay_ms).arg(pieces.join(QLatin1String(" | "))));
    }
    return texts.join(QLatin1String("; "));
}

} // namespace

void TestSimProtocol::profile_replay_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("answers"); // recorded_text, or the simulator's own as hex

    const QByteArray app_key = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";
    // Times are rounded first and subtracted afterwards: 11.8 becomes 12 and 14.4 becomes 14, so
    // the second piece follows after 2 ms. Rounding the difference of 2.6 would give 3.
    QTest::newRow("pieces at their times")
        << QByteArray() << QByteArray("AA 04 01") << QStringLiteral("12: +0 AA 04 | +2 00");
    QTest::newRow("nothing came back")
        << QByteArray() << QByteArray("E8 FF 00 03 82 03 01") << QString();
    // The setup stores a key that differs from the one at start in its last byte, so the answer
    // shows the module's present key. It is laid over the two recorded pieces of eight bytes, and
    // their times, 9.1 and 12.0, stay as 9 and +3.
    QTest::newRow("hidden key read gets the module's key")
        << QByteArray("E9 FF 09 7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 20")
        << QByteArray("E9 FF AA")
        << QStringLiteral("9: +0 7D 2E 41 C8 09 B3 5A F6 | +3 12 8E D4 67 3B A0 C5 20");
    // Just the sixteen bytes of the key are replaced. The E1 before and the E2 after them come
    // through as they were recorded.
    QTest::newRow("hidden key among other bytes")
        << QByteArray("E9 FF 0B " + app_key) << QByteArray("E9 FF AB")
        << QStringLiteral("5: +0 E1 ") + QString::fromLatin1(app_key) + QStringLiteral(" E2");
    // When the key in a set is marked as hidden, the frame matches whatever key it carries, and
    // the recorded acknowledgement is sent unchanged.
    QTest::newRow("hidden key set matches any key")
        << QByteArray() << QByteArray("E9 FF 0B " + app_key)
        << QStringLiteral("20: +0 E9 FF 0B 00");
    // The version is recorded twice, at 30 and at 40 ms with different bytes. Repeated frames go
    // through the recordings in order, and after the last one that one is given again; the next
    // two rows follow this with one and two reads in the setup.
    QTest::newRow("first of two recordings")
        << QByteArray() << QByteArray("AA 09 01") << QStringLiteral("30: +0 AA 09 01 02 00");
    QTest::newRow("second of two recordings") << QByteArray("AA 09 01") << QByteArray("AA 09 01")
                                              << QStringLiteral("40: +0 AA 09 07 07 07");
    QTest::newRow("the last one again")
        << QByteArray("AA 09 01; AA 09 01") << QByteArray("AA 09 01")
        << QStringLiteral("40: +0 AA 09 07 07 07");
    // The second piece is recorded at 60000 ms and the first at 5, so the wait between them is
    // 59995 ms.
    QTest::newRow("a piece at the longest time")
        << QByteArray() << QByteArray("AA 01 02") << QStringLiteral("5: +0 AA 01 | +59995 00 01");
    // Both pieces are recorded at 3.2 ms. They stay two pieces with a wait of 0 and are not joined
    // into one.
    QTest::newRow("two pieces at one time")
        << QByteArray() << QByteArray("AA 08 01") << QStringLiteral("3: +0 AA 08 | +0 11 52 00");
    // The profile holds no such frame, so the module answers by itself with its default delay and
    // no recorded pieces.
    QTest::newRow("other frames answered by the simulator")
        << QByteArray() << QByteArray("AA 05 01") << QStringLiteral("250: ");
    // The profile holds this command for node 0x0003. The whole frame has to match, so the one to
    // 0x0002 is answered by the simulator. That it is acknowledged at all follows from the
    // profile's acknowledged key set.
    QTest::newRow("other parameters are other frames")
        << QByteArray() << QByteArray("E8 FF 00 02 82 03 01") << QStringLiteral("250: ");
}

void TestSimProtocol::profile_replay()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, frame);
    QFETCH(QString, answers);

    QString error;
    const std::optional<ModuleProfile> profile =
        ModuleProfile::from_json(profile_json(kRecordedExchanges), error);
    QVERIFY2(profile, qPrintable(error));
    SimulatedModule module;
    module.set_profile(*profile);
    SimulatedModule own; // the same frames without the profile
    // Both modules get the same frames, setup included, so that the comparison of the states at
    // the end measures the effect of the profile alone.
    feed_frames(module, setup);
    feed_frames(own, setup);
    const ModuleOutput output = module.receive(hex_bytes(frame));
    own.receive(hex_bytes(frame));
    QCOMPARE(recorded_text(output.answers), answers);
    // For a replayed answer, bytes must equal its pieces put together, since other code reads the
    // one and the line gets the other. The meaning has to mark it as recorded. The simulator's own
    // answers are passed over.
    for (const Answer &answer : output.answers) {
        if (answer.recorded_pieces.isEmpty())
            continue;
        QByteArray joined;
        for (const AnswerPiece &piece : answer.recorded_pieces)
            joined += piece.bytes;
        QCOMPARE(answer.bytes, joined);
        QVERIFY(answer.meaning.startsWith(QLatin1String("recorded (")));
    }
    // The state changes as without the profile.
    QCOMPARE(state_text(module), state_text(own));
}

void TestSimProtocol::profile_scan()
{
    // A recorded scan start: the recorded answer goes, the scan still provisions a device, and
    // its own result is not sent.
    QString error;
    const std::optional<ModuleProfile> profile =
        ModuleProfile::from_json(profile_json(kRecordedExchanges), error);
    QVERIFY2(profile, qPrintable(error));
    SimulatedModule module;
    module.set_profile(*profile);
    const ModuleOutput started = module.receive(hex_bytes("E9 FF 00"));
    // The recorded result, "nothing found", is given as the answer to the start itself with its
    // time of 2500 ms as the delay. The scan request beside it is still issued.
    QCOMPARE(recorded_text(started.answers), QStringLiteral("2500: +0 E9 FF 00 00"));
    QVERIFY(started.scan);
    // Finishing the scan provisions device D0 04 as node 0x0005 although the recorded answer said
    // that nothing was found. The result is kept as a note, so the log can show what was held
    // back.
    const ModuleOutput finished = module.finish_scan(started.scan->scan_id);
    QVERIFY(finished.answers.isEmpty());
    QCOMPARE(finished.notes.size(), 1);
    QVERIFY(finished.notes.first().startsWith(QLatin1String("E9 FF 00 01 D0 04 00 05 |")));
    QVERIFY(module.network().node(0x0005));
}

// Each row is a profile that must be refused, with the beginning of the message it must give. The
// message leads to the place by a path counted from 0: exchanges[0].pieces[1].bytes is the second
// piece of the first exchange.
void TestSimProtocol::profile_refused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // A correct piece put in front of a bad one, so the index in the message has to be 1. A reader
    // that always blamed the first piece would not pass.
    const QByteArray piece = R"({ "at_ms": 1, "bytes": "AA 04 00" })";
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << QStringLiteral("not JSON");
    QTest::newRow("a list") << QByteArray("[]") << QStringLiteral("not a JSON object");
    QTest::newRow("other format") << QByteArray(
                                         R"({"format": "other", "version": 1, "exchanges": []})")
                                  << QStringLiteral("format");
    QTest::newRow("version 2")
        << QByteArray(R"({"format": "mesh-module-profile", "version": 2, "exchanges": []})")
        << QStringLiteral("version: only 1 is known, got \"2\"");
    QTest::newRow("no exchanges") << QByteArray(
                                         R"({"format": "mesh-module-profile", "version": 1})")
                                  << QStringLiteral("exchanges: expected a list");
    QTest::newRow("bad hex sent") << profile_json(R"({"sent": "AA 0G 01", "pieces": []})")
                                  << QStringLiteral("exchanges[0].sent: bad hex \"AA 0G 01\"");
    QTest::newRow("odd digits")
        << profile_json(R"({"sent": "AA 04 01", "pieces": []}, {"sent": "AA 4", "pieces": []})")
        << QStringLiteral("exchanges[1].sent: bad hex");
    QTest::newRow("no sent") << profile_json(R"({"pieces": []})")
                             << QStringLiteral("exchanges[0].sent: expected hex");
    QTest::newRow("bad hex piece")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [)" + piece +
                        R"(, { "at_ms": 2, "bytes": "xyz" }]})")
        << QStringLiteral("exchanges[0].pieces[1].bytes: bad hex \"xyz\"");
    // The error is one line, whatever the file holds.
    QTest::newRow("bad hex with a line break")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [{ "at_ms": 2, "bytes": "00\n0G" }]})")
        << QStringLiteral("exchanges[0].pieces[0].bytes: bad hex \"00?0G\"");
    QTest::newRow("bad hex with a lone surrogate")
        << profile_json(R"({"sent": "\uD800 AA", "pieces": []})")
        << QStringLiteral("exchanges[0].sent: bad hex \"? AA\"");
    // A bad value is quoted up to its 60th character and then cut off with an ellipsis, so 100
    // letters do not make an endless message.
    QTest::newRow("long bad hex") << profile_json(R"({"sent": ")" + QByteArray(100, 'G') +
                                                  R"(", "pieces": []})")
                                  << QStringLiteral("exchanges[0].sent: bad hex \"") +
                                         QString(60, QLatin1Char('G')) + QStringLiteral("…\"");
    // The version comes as text with two control characters, and each becomes a "?" of its own.
    // This shows that the quoting of bad values is the same for a member outside the exchanges.
    QTest::newRow("version with a line break")
        << QByteArray(R"({"format": "mesh-module-profile", "version": "1\r\n2", "exchanges": []})")
        << QStringLiteral("version: only 1 is known, got \"1??2\"");
    QTest::newRow("empty piece")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [{ "at_ms": 2, "bytes": "" }]})")
        << QStringLiteral("exchanges[0].pieces[0].bytes");
    // Times count from the sent frame, so a negative one would mean that an answer came before its
    // question.
    QTest::newRow("negative time")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [{ "at_ms": -2, "bytes": "00" }]})")
        << QStringLiteral("exchanges[0].pieces[0].at_ms");
    QTest::newRow("unknown hidden")
        << profile_json(R"({"sent": "E9 FF AA", "hidden": "keys", "pieces": []})")
        << QStringLiteral("exchanges[0].hidden");
    QTest::newRow("pieces missing") << profile_json(R"({"sent": "AA 04 01"})")
                                    << QStringLiteral("exchanges[0].pieces: expected a list");
    QTest::newRow("a piece that is no object")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [)" + piece + R"(, 12]})")
        << QStringLiteral("exchanges[0].pieces[1]: expected an object");
    QTest::newRow("time as text")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [{ "at_ms": "12", "bytes": "00" }]})")
        << QStringLiteral("exchanges[0].pieces[0].at_ms: expected milliseconds from 0 to 60000");
    // 3e9 ms once overflowed the simulator's timer: it never answered again.
    QTest::newRow("time past an int")
        << profile_json(R"({"sent": "AA 04 01", "pieces": []},
                           {"sent": "AA 09 01", "pieces": [{ "at_ms": 3e9, "bytes": "00" }]})")
        << QStringLiteral("exchanges[1].pieces[0].at_ms: 3000000000 ms is not from 0 to 60000 ms "
                          "(a piece comes at most 60 s after its frame)");
    // The limit applies to the time as written, ahead of any rounding: 60000 is accepted in
    // kRecordedExchanges, but 60000.5 is refused.
    QTest::newRow("time just past 60 s")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [)" + piece +
                        R"(, { "at_ms": 60000.5, "bytes": "00" }]})")
        << QStringLiteral("exchanges[0].pieces[1].at_ms: 60000.5 ms is not from 0 to 60000 ms");
    // A piece before the one before it held every later answer back for good.
    QTest::newRow("pieces out of order")
        << profile_json(R"({"sent": "AA 04 01", "pieces": [{ "at_ms": 20, "bytes": "AA 04" },
                                                           { "at_ms": 5.5, "bytes": "00" }]})")
        << QStringLiteral("exchanges[0].pieces[1].at_ms: 5.5 ms is before the piece before it "
                          "(20 ms)");
    // The common beginning of a profile that is valid so far. It ends after a comma, so each row
    // adds its baud rate and the closing brace.
    const QByteArray head = R"({"format": "mesh-module-profile", "version": 1, "exchanges": [], )";
    QTest::newRow("baud rate as text")
        << QByteArray(head + R"("baud_rate": "fast"})")
        << QStringLiteral("baud_rate: expected a whole number of bit/s from 1 to 4000000, got "
                          "\"fast\"");
    // One above the greatest rate allowed. Together with the fraction and the zero below it marks
    // the edges of the rule that the first baud rate row spells out.
    QTest::newRow("baud rate too high")
        << QByteArray(head + R"("baud_rate": 4000001})") << QStringLiteral("baud_rate: expected");
    QTest::newRow("baud rate not whole")
        << QByteArray(head + R"("baud_rate": 115200.5})") << QStringLiteral("baud_rate: expected");
    QTest::newRow("baud rate zero")
        << QByteArray(head + R"("baud_rate": 0})") << QStringLiteral("baud_rate: expected");
}

void TestSimProtocol::profile_refused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QString message;
    // A refusal is shown by an empty optional, with the reason in message. Checking the beginning
    // alone lets a row leave out the end of a long message.
    QVERIFY(!ModuleProfile::from_json(json, message));
    QVERIFY2(message.startsWith(error), qPrintable(message));
    QVERIFY(!message.contains(QLatin1Char('\n')));
}

namespace {

// What mesh-cli probe recorded of a module that acknowledges nothing: its sets got no answer, its
// reads did. None of these frames is in acks_none's table.
const QByteArray kUnacknowledgedExchanges = R"(
    { "command": "rf-power set 8dbm", "sent": "AA 03 00", "pieces": [] },
    { "command": "lightness 0002", "sent": "E8 FF 00 02 82 4B",
      "pieces": [ { "at_ms": 12, "bytes": "00 02 82 4E 80 00" } ] },
    { "command": "send E8 FF 00 02 82 4D 00 80", "sent": "E8 FF 00 02 82 4D 00 80", "pieces": [] },
    { "command": "send AA 07 11 52 00", "sent": "AA 07 11 52 00", "pieces": [] }
)";

SimulatedModule module_with_profile(const QByteArray &exchanges, bool acknowledge_sets = true)
{
    ModuleSettings settings;
    settings.acknowledge_sets = acknowledge_sets;
    SimulatedModule module(settings);
    QString error;
    const std::optional<ModuleProfile> profile =
        ModuleProfile::from_json(profile_json(exchanges), error);
    // A check macro cannot be used here, because it would leave the function without a value.
    // Exchanges that cannot be read are reported as a warning, and the module is returned without
    // a profile for the caller's own checks to judge.
    if (profile)
        module.set_profile(*profile);
    else
        qWarning("%s", qPrintable(error));
    return module;
}

} // namespace

void TestSimProtocol::profile_without_acknowledgements_data()
{
    // Uses the table of acks_none for this test as well: addColumn and newRow fill the table of
    // whichever test is about to run. A row added there is run here too, so its frame must not be
    // one of those in kUnacknowledgedExchanges.
    acks_none_data();
}

void TestSimProtocol::profile_without_acknowledgements()
{
    // A replay of a module that acknowledged none of its sets answers every frame the profile does
    // not hold as --acks none does: reads and status messages as before, no set acknowledged.
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, frame);
    QFETCH(bool, answered);

    // The module is created with acknowledgements on. The two checks below show that setting the
    // profile has turned them off and that the module knows the profile to be the cause.
    SimulatedModule replay = module_with_profile(kUnacknowledgedExchanges);
    QVERIFY(replay.profile_withholds_acknowledgements());
    QVERIFY(!replay.settings().acknowledge_sets);
    ModuleSettings settings;
    settings.acknowledge_sets = false;
    SimulatedModule silent(settings);
    feed_frames(replay, setup);
    feed_frames(silent, setup);

    // From here the two modules must behave alike, though one is silent because of its profile and
    // the other because of its options. Log, scan, answers, notes and state are compared in turn.
    ModuleOutput replayed = replay.receive(hex_bytes(frame));
    ModuleOutput without = silent.receive(hex_bytes(frame));
    QCOMPARE(replayed.log, without.log);
    QCOMPARE(bool(replayed.scan), bool(without.scan));
    if (without.scan) {
        replayed = replay.finish_scan(replayed.scan->scan_id);
        without = silent.finish_scan(without.scan->scan_id);
    }
    QCOMPARE(answers_text(replayed.answers), answers_text(without.answers));
    QCOMPARE(replayed.answers.isEmpty(), !answered);
    // The same notes, each giving the profile as the reason.
    QStringList notes = replayed.notes;
    for (const QString &note : qAsConst(notes))
        QVERIFY2(note.endsWith(QLatin1String(": not sent (the profile acknowledges no set)")),
                 qPrintable(note));
    notes.replaceInStrings(QStringLiteral("(the profile acknowledges no set)"),
                           QStringLiteral("(--acks none)"));
    QCOMPARE(notes, without.notes);
    QCOMPARE(state_text(replay), state_text(silent));
}

void TestSimProtocol::profile_acknowledgements_data()
{
    QTest::addColumn<QByteArray>("exchanges");
    QTest::addColumn<bool>("acksAll");  // --acks all (the default) or none
    QTest::addColumn<int>("recorded");  // RecordedSets
    QTest::addColumn<bool>("answered"); // on 0003, which the profile does not hold

    // The enum values are carried as int because, unlike Command, RecordedSets is not declared as
    // a meta-type here.
    const int none = int(RecordedSets::None);
    const int none_acknowledged = int(RecordedSets::NoneAcknowledged);
    const int some = int(RecordedSets::SomeAcknowledged);
    QTest::newRow("no set acknowledged")
        << kUnacknowledgedExchanges << true << none_acknowledged << false;
    QTest::newRow("a set acknowledged")
        << QByteArray(
               R"({ "sent": "AA 03 00", "pieces": [ { "at_ms": 4, "bytes": "AA 03 00" } ] })")
        << true << some << true;
    // Status 01 says that the set was not carried out, but it is still an answer to it. What
    // counts is whether the module speaks after a set, not what it says.
    QTest::newRow("a refusal is an acknowledgement")
        << QByteArray(
               R"({ "sent": "AA 03 00", "pieces": [ { "at_ms": 4, "bytes": "AA 03 01" } ] })")
        << true << some << true;
    // Neither E9 FF nor 02 00 is an acknowledgement by itself. The pieces have to be put together
    // before the answer is judged.
    QTest::newRow("acknowledged in pieces")
        << QByteArray(R"({ "sent": "E9 FF 02", "pieces": [ { "at_ms": 4, "bytes": "E9 FF" },
                                                           { "at_ms": 6, "bytes": "02 00" } ] })")
        << true << some << true;
    // One acknowledged set outweighs several unanswered ones: the module evidently does
    // acknowledge, so the simulator goes on doing so for the sets the profile does not hold.
    QTest::newRow("one of several acknowledged")
        << kUnacknowledgedExchanges + R"(, { "sent": "E8 FF 00 02 82 03 00",
                                             "pieces": [ { "at_ms": 9, "bytes": "E8 FF 82 03 00" } ] })"
        << true << some << true;
    QTest::newRow("a hidden key set acknowledged")
        << QByteArray(R"({ "sent": "E9 FF 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                           "hidden": "network key",
                           "pieces": [ { "at_ms": 4, "bytes": "E9 FF 09 00" } ] })")
        << true << some << true;
    // A node's status after a lightness set is the node's news, not the module's acknowledgement.
    QTest::newRow("a node's status is no acknowledgement")
        << QByteArray(R"({ "sent": "E8 FF 00 02 82 4D 00 80",
                           "pieces": [ { "at_ms": 30, "bytes": "00 02 82 4E 80 00" } ] })")
        << true << none_acknowledged << false;
    // The answer has the form of an acknowledgement, but for the network key, while the frame sent
    // was a power set. The command in the answer has to be the one that was sent.
    QTest::newRow("another set's acknowledgement does not count")
        << QByteArray(
               R"({ "sent": "AA 03 00", "pieces": [ { "at_ms": 4, "bytes": "E9 FF 09 00" } ] })")
        << true << none_acknowledged << false;
    // The second read got no answer, yet this says nothing about sets. Without a recorded set
    // there is nothing to conclude, and the options decide, as they do for the empty profile in
    // the next row.
    QTest::newRow("reads only")
        << QByteArray(R"({ "sent": "AA 04 01", "pieces": [ { "at_ms": 4, "bytes": "AA 04 00" } ] },
                         { "sent": "E9 FF AA", "pieces": [] })")
        << true << none << true;
    QTest::newRow("no exchanges") << QByteArray() << true << none << true;
    // The profile can turn acknowledgements off but not on: with --acks none in force a recorded
    // acknowledgement does not bring them back for other sets.
    QTest::newRow("--acks none stays")
        << QByteArray(
               R"({ "sent": "AA 03 00", "pieces": [ { "at_ms": 4, "bytes": "AA 03 00" } ] })")
        << false << some << false;
}

void TestSimProtocol::profile_acknowledgements()
{
    // Whether the profile's sets show acknowledgements decides for the sets it does not hold:
    // none acknowledged, none acknowledged; otherwise as the options say.
    QFETCH(QByteArray, exchanges);
    QFETCH(bool, acksAll);
    QFETCH(int, recorded);
    QFETCH(bool, answered);

    QString error;
    const std::optional<ModuleProfile> profile =
        ModuleProfile::from_json(profile_json(exchanges), error);
    QVERIFY2(profile, qPrintable(error));
    // Checks the verdict on the profile by itself first, so that a wrong classification is not
    // mistaken for a fault in how the module applies it.
    QCOMPARE(int(profile->recorded_sets()), recorded);

    SimulatedModule replay = module_with_profile(exchanges, acksAll);
    SimulatedModule acknowledging;
    // Switching node 3 on is a set that none of the profiles in the table holds. Its answer
    // therefore shows the general rule and not a replay.
    const QByteArray on = hex_bytes("E8 FF 00 03 82 03 01");
    const ModuleOutput output = replay.receive(on);
    const ModuleOutput own = acknowledging.receive(on);
    QVERIFY(!own.answers.isEmpty());
    QCOMPARE(answers_text(output.answers), answered ? answers_text(own.answers) : QString());
    // True just when the profile is the reason for the silence. In the --acks none row the frame
    // goes unanswered too, but there the option is the cause, so the result must be false and the
    // note must name the option.
    QCOMPARE(replay.profile_withholds_acknowledgements(), acksAll && !answered);
    if (!answered) {
        QCOMPARE(output.notes.size(), 1);
        QVERIFY2(output.notes.first().endsWith(
                     acksAll ? QLatin1String("not sent (the profile acknowledges no set)")
                             : QLatin1String("not sent (--acks none)")),
                 qPrintable(output.notes.first()));
    }
    // A frame the profile holds is answered as recorded either way.
    if (exchanges.contains("\"E8 FF 00 02 82 4B\"")) {
        const ModuleOutput read = replay.receive(hex_bytes("E8 FF 00 02 82 4B"));
        QCOMPARE(answers_text(read.answers), QStringLiteral("00 02 82 4E 80 00"));
    }
}

// Creates a main() with a core application and no GUI, so the tests run without a display. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestSimProtocol)
#include "tst_sim_protocol.moc"
