// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Network ports without a network: the address forms a user types, and the telnet layer of an
// rfc2217 port at byte level, against the bytes RFC 854/856/858/2217 give for each step, and
// against a far end that breaks them (subnegotiations too long or without end, a command in
// place of IAC SE, answers asked for faster than they are read).

#include "hex.h"

#include "base/console_limits.h"
#include "serial/network_address.h"
#include "serial/port_failure.h"
#include "serial/telnet_codec.h"

#include <QtTest>

Q_DECLARE_METATYPE(serial::NetworkProtocol)
Q_DECLARE_METATYPE(serial::TelnetFault)

namespace {

// The line settings a client sends for baud_hex (4 bytes, most significant first), 8N1 and no
// flow control: SET-BAUDRATE, SET-DATASIZE 8, SET-PARITY NONE, SET-STOPSIZE 1, SET-CONTROL 1.
QByteArray settings_bytes(const QByteArray &baud_hex)
{
    return hex_bytes("FF FA 2C 01 " + baud_hex +
                     " FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 "
                     "FF FA 2C 04 01 FF F0 FF FA 2C 05 01 FF F0");
}

// A subnegotiation of the COM-port option whose bytes between IAC SB and IAC SE number size
// (the option byte, a SIGNATURE answer's code and its text), ended by IAC SE.
QByteArray subnegotiation(int size)
{
    return hex_bytes("FF FA 2C 64") + QByteArray(size - 2, 'S') + hex_bytes("FF F0");
}

// The codec after a greeting like ser2net's (without its WILL SGA): the COM-port option
// accepted, the answers taken.
void greeted(serial::TelnetCodec *codec)
{
    codec->start(115200);
    codec->decode(hex_bytes("FF FD 03 FF FD 00 FF FB 00 FF FD 2C"));
    codec->take_replies();
}

} // namespace

class TestNetworkPort : public QObject
{
    Q_OBJECT

private slots:
    void address_forms_data();
    void address_forms();
    void not_addresses_data();
    void not_addresses();
    void network_names_are_their_own_path();

    void escaping_doubles_only_ff_data();
    void escaping_doubles_only_ff();
    void decoding_in_any_pieces_data();
    void decoding_in_any_pieces();
    void negotiation_answers_data();
    void negotiation_answers();
    void settings_wait_for_the_com_port_option();
    void baud_rate_changes_and_server_reports();

    void subnegotiations_are_bounded_data();
    void subnegotiations_are_bounded();
    void a_command_ends_a_subnegotiation_data();
    void a_command_ends_a_subnegotiation();
    void answers_owed_are_bounded();
};

void TestNetworkPort::address_forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<serial::NetworkProtocol>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");
    QTest::newRow("raw tcp") << QStringLiteral("tcp://127.0.0.1:7000")
                             << serial::NetworkProtocol::RawTcp << QStringLiteral("127.0.0.1")
                             << 7000 << QStringLiteral("tcp://127.0.0.1:7000");
    QTest::newRow("rfc2217 host name")
        << QStringLiteral("rfc2217://lab-pc.local:2001") << serial::NetworkProtocol::Rfc2217
        << QStringLiteral("lab-pc.local") << 2001 << QStringLiteral("rfc2217://lab-pc.local:2001");
    QTest::newRow("ipv6 in brackets")
        << QStringLiteral("rfc2217://[::1]:7000") << serial::NetworkProtocol::Rfc2217
        << QStringLiteral("::1") << 7000 << QStringLiteral("rfc2217://[::1]:7000");
    QTest::newRow("long ipv6") << QStringLiteral("tcp://[fe80::1:2ff:fe3:4]:65535")
                               << serial::NetworkProtocol::RawTcp
                               << QStringLiteral("fe80::1:2ff:fe3:4") << 65535
                               << QStringLiteral("tcp://[fe80::1:2ff:fe3:4]:65535");
    QTest::newRow("scheme in capitals, trailing slash")
        << QStringLiteral("TCP://board7:1/") << serial::NetworkProtocol::RawTcp
        << QStringLiteral("board7") << 1 << QStringLiteral("tcp://board7:1");
    // As pyserial writes a raw TCP port, and labgrid with its slash.
    QTest::newRow("pyserial socket")
        << QStringLiteral("socket://lab-a:7000") << serial::NetworkProtocol::RawTcp
        << QStringLiteral("lab-a") << 7000 << QStringLiteral("tcp://lab-a:7000");
    QTest::newRow("labgrid socket")
        << QStringLiteral("SOCKET://[fd00::17]:7001/") << serial::NetworkProtocol::RawTcp
        << QStringLiteral("fd00::17") << 7001 << QStringLiteral("tcp://[fd00::17]:7001");
}

void TestNetworkPort::address_forms()
{
    QFETCH(QString, text);
    QFETCH(serial::NetworkProtocol, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, name);
    QVERIFY(serial::is_network_port_name(text));
    const serial::NetworkAddressParse parse = serial::parse_network_address(text);
    QVERIFY2(parse.address.has_value(), qPrintable(parse.error));
    QCOMPARE(parse.address->protocol, protocol);
    QCOMPARE(parse.address->host, host);
    QCOMPARE(int(parse.address->port), port);
    QCOMPARE(serial::network_port_name(*parse.address), name);
    // The written-back name is itself the same address.
    const serial::NetworkAddressParse again = serial::parse_network_address(name);
    QVERIFY(again.address.has_value());
    QCOMPARE(again.address->host, host);
}

void TestNetworkPort::not_addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("looks_like_one");
    QTest::addColumn<QString>("reason");
    QTest::newRow("serial device")
        << QStringLiteral("/dev/ttyUSB0") << false << QStringLiteral("not a network address");
    QTest::newRow("other scheme") << QStringLiteral("telnet://host:23") << false
                                  << QStringLiteral("not a network address");
    QTest::newRow("no port") << QStringLiteral("tcp://host") << true
                             << QStringLiteral("no port after the host");
    QTest::newRow("no host") << QStringLiteral("tcp://:7000") << true
                             << QStringLiteral("no host name");
    QTest::newRow("port 0") << QStringLiteral("tcp://host:0") << true
                            << QStringLiteral("from 1 to 65535");
    QTest::newRow("port too large")
        << QStringLiteral("rfc2217://host:65536") << true << QStringLiteral("from 1 to 65535");
    QTest::newRow("port not a number")
        << QStringLiteral("tcp://host:70a") << true << QStringLiteral("from 1 to 65535");
    QTest::newRow("signed port") << QStringLiteral("tcp://host:+80") << true
                                 << QStringLiteral("from 1 to 65535");
    QTest::newRow("ipv6 without brackets")
        << QStringLiteral("tcp://::1:7000") << true << QStringLiteral("stands in brackets");
    QTest::newRow("bracket not closed")
        << QStringLiteral("rfc2217://[::1:7000") << true << QStringLiteral("closing bracket");
    QTest::newRow("no colon after bracket")
        << QStringLiteral("tcp://[::1]7000") << true << QStringLiteral("no port after");
    QTest::newRow("pyserial options")
        << QStringLiteral("socket://lab-a:7000?logging=debug") << true
        << QStringLiteral("?logging=debug is a pyserial option, which is not taken here: name the "
                          "port without it, socket://lab-a:7000");
    QTest::newRow("labgrid's rfc2217 options")
        << QStringLiteral("rfc2217://lab-a:7001?ign_set_control&timeout=3.0") << true
        << QStringLiteral("?ign_set_control&timeout=3.0 is a pyserial option");
    QTest::newRow("an empty option part")
        << QStringLiteral("tcp://lab-a:7000?") << true << QStringLiteral("? is a pyserial option");
}

void TestNetworkPort::not_addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, looks_like_one);
    QFETCH(QString, reason);
    QCOMPARE(serial::is_network_port_name(text), looks_like_one);
    const serial::NetworkAddressParse parse = serial::parse_network_address(text);
    QVERIFY(!parse.address.has_value());
    QVERIFY2(parse.error.contains(reason), qPrintable(parse.error));
    // The options refused are named as such, for the window's note.
    QCOMPARE(parse.options, text.contains(QLatin1Char('?'))
                                ? text.mid(text.indexOf(QLatin1Char('?')))
                                : QString());
}

void TestNetworkPort::network_names_are_their_own_path()
{
    // The views and reports name the port by its path: an address is not a device under /dev.
    QCOMPARE(serial::port_device_path(QStringLiteral("rfc2217://[::1]:7000")),
             QStringLiteral("rfc2217://[::1]:7000"));
    QCOMPARE(serial::port_device_path(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

void TestNetworkPort::escaping_doubles_only_ff_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("no ff") << hex_bytes("AA 06 00 FE FD") << hex_bytes("AA 06 00 FE FD");
    QTest::newRow("key of ff") << hex_bytes("E9 FF 05 FF FF")
                               << hex_bytes("E9 FF FF 05 FF FF FF FF");
    QTest::newRow("ff alone") << hex_bytes("FF") << hex_bytes("FF FF");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestNetworkPort::escaping_doubles_only_ff()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, wire);
    QCOMPARE(hex_text(serial::TelnetCodec::escape(line)), hex_text(wire));
    // What the server sends back the same way is the line's bytes again.
    serial::TelnetCodec codec;
    QCOMPARE(hex_text(codec.decode(wire)), hex_text(line));
    QVERIFY(codec.take_replies().isEmpty());
}

void TestNetworkPort::decoding_in_any_pieces_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("line");
    // A key answer with FF bytes and, in its middle, a NOP and the server's baud rate report.
    QTest::newRow("data around commands")
        << hex_bytes("E9 FF FF 06 FF F1 FF FF 01 FF FA 2C 65 00 01 C2 00 FF F0 FF FF 02")
        << hex_bytes("E9 FF 06 FF 01 FF 02");
    // An FF doubled inside a subnegotiation belongs to it, not to the line.
    QTest::newRow("ff inside subnegotiation")
        << hex_bytes("01 FF FA 2C 6A FF FF FF F0 02") << hex_bytes("01 02");
}

void TestNetworkPort::decoding_in_any_pieces()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, line);
    // The network cuts where it likes: every cut gives the same bytes.
    for (int cut = 0; cut <= wire.size(); ++cut) {
        serial::TelnetCodec codec;
        QByteArray got = codec.decode(wire.left(cut));
        got += codec.decode(wire.mid(cut));
        QVERIFY2(got == line,
                 qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(hex_text(got))));
    }
}

void TestNetworkPort::negotiation_answers_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("replies");
    // What ser2net's telnet(rfc2217) accepter says on a connection: WILL SGA, DO SGA, WILL ECHO,
    // DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT. The client agrees to SGA both ways, refuses
    // the echo, has already asked for binary and offered the COM-port option, and once the server
    // accepts that, sends the line settings (115200 = 00 01 C2 00).
    QTest::newRow("ser2net greeting")
        << hex_bytes("FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C")
        << hex_bytes("FF FD 03 FF FB 03 FF FE 01") + settings_bytes("00 01 C2 00");
    // Options the client does not know: refused, every time they are asked for.
    QTest::newRow("terminal type and status refused")
        << hex_bytes("FF FD 18 FF FB 05 FF FD 18") << hex_bytes("FF FC 18 FF FE 05 FF FC 18");
    // An option agreed once is not agreed again: no reply loop.
    QTest::newRow("repeated requests")
        << hex_bytes("FF FB 03 FF FB 03 FF FD 03 FF FD 03") << hex_bytes("FF FD 03 FF FB 03");
    // The server withdraws binary mode: the client confirms each way once.
    QTest::newRow("binary withdrawn")
        << hex_bytes("FF FE 00 FF FC 00 FF FC 00") << hex_bytes("FF FC 00 FF FE 00");
    // A DONT for an option never offered needs no answer.
    QTest::newRow("dont for nothing") << hex_bytes("FF FE 01 FF FC 01") << QByteArray();
    // The COM-port option withdrawn and asked for again: each change answered once, and the line
    // settings sent again each time it is on; a DO while it is on changes nothing.
    QTest::newRow("com-port toggled")
        << hex_bytes("FF FD 2C FF FD 2C FF FE 2C FF FE 2C FF FD 2C FF FD 2C FF FE 2C FF FD 2C")
        << settings_bytes("00 01 C2 00") + hex_bytes("FF FC 2C FF FB 2C") +
               settings_bytes("00 01 C2 00") + hex_bytes("FF FC 2C FF FB 2C") +
               settings_bytes("00 01 C2 00");
    QTest::newRow("sga toggled by the server")
        << hex_bytes("FF FB 03 FF FC 03 FF FB 03 FF FB 03 FF FC 03 FF FC 03")
        << hex_bytes("FF FD 03 FF FE 03 FF FD 03 FF FE 03");
}

void TestNetworkPort::negotiation_answers()
{
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, replies);
    serial::TelnetCodec codec;
    // The client's own opening: WILL BINARY, WILL COM-PORT, DO BINARY.
    QCOMPARE(hex_text(codec.start(115200)), QStringLiteral("FF FB 00 FF FB 2C FF FD 00"));
    QVERIFY(codec.decode(server).isEmpty());
    QCOMPARE(hex_text(codec.take_replies()), hex_text(replies));
    QVERIFY(codec.take_replies().isEmpty());
}

void TestNetworkPort::settings_wait_for_the_com_port_option()
{
    serial::TelnetCodec codec;
    codec.start(9600);
    // Asked before the server agreed: kept, and sent at the new rate when it does.
    QVERIFY(codec.change_baud_rate(4800).isEmpty());
    QVERIFY(!codec.com_port_accepted());
    codec.decode(hex_bytes("FF FD 2C"));
    QVERIFY(codec.com_port_accepted());
    QCOMPARE(hex_text(codec.take_replies()), hex_text(settings_bytes("00 00 12 C0")));
    // A server that refuses the option gets no settings at all.
    serial::TelnetCodec refused;
    refused.start(9600);
    refused.decode(hex_bytes("FF FE 2C"));
    QCOMPARE(hex_text(refused.take_replies()), QStringLiteral("FF FC 2C"));
    QVERIFY(refused.change_baud_rate(115200).isEmpty());
}

void TestNetworkPort::baud_rate_changes_and_server_reports()
{
    serial::TelnetCodec codec;
    codec.start(115200);
    codec.decode(hex_bytes("FF FD 2C"));
    codec.take_replies();
    QCOMPARE(hex_text(codec.change_baud_rate(9600)), hex_text(settings_bytes("00 00 25 80")));
    // A rate whose bytes hold FF is escaped inside the subnegotiation.
    QCOMPARE(hex_text(codec.change_baud_rate(0x00FF00FF)),
             hex_text(settings_bytes("00 FF FF 00 FF FF")));
    QVERIFY(!codec.server_baud_rate().has_value());
    codec.decode(hex_bytes("FF FA 2C 65 00 00 25 80 FF F0"));
    QCOMPARE(codec.server_baud_rate().value_or(0), 9600);
    codec.decode(hex_bytes("FF FA 2C 65 00 FF FF 00 FF FF FF F0"));
    QCOMPARE(codec.server_baud_rate().value_or(0), 0x00FF00FF);
}

void TestNetworkPort::subnegotiations_are_bounded_data()
{
    using L = QByteArray; // the line's bytes
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<serial::TelnetFault>("fault");
    const int most = console::kTelnetMaxSubnegotiationBytes;
    const int skipped = console::kTelnetMaxSkippedSubnegotiationBytes;
    QTest::newRow("the longest kept, three times")
        << L("a") + subnegotiation(most) + L("b") + subnegotiation(most) + subnegotiation(most) +
               L("c")
        << L("abc") << serial::TelnetFault::None;
    // FF doubled inside counts once.
    QTest::newRow("the longest of FF bytes, three times")
        << L("a") +
               (hex_bytes("FF FA 2C 64") + QByteArray(2 * (most - 2), char(0xFF)) +
                hex_bytes("FF F0"))
                   .repeated(3) +
               L("b")
        << L("ab") << serial::TelnetFault::None;
    QTest::newRow("two too long: dropped, the line read on")
        << L("a") + subnegotiation(most + 1) + L("b") + subnegotiation(300) + L("c") << L("abc")
        << serial::TelnetFault::None;
    QTest::newRow("the third too long breaks it")
        << L("a") + subnegotiation(most + 1) + L("b") + subnegotiation(most + 1) + L("c") +
               subnegotiation(most + 1) + L("lost")
        << L("abc") << serial::TelnetFault::LongSubnegotiations;
    QTest::newRow("too long, ended at the last byte skipped")
        << L("a") + subnegotiation(most + skipped) + L("b") << L("ab") << serial::TelnetFault::None;
    QTest::newRow("without end") << L("a") + hex_bytes("FF FA 2C 64") + QByteArray(100000, 'S')
                                 << L("a") << serial::TelnetFault::EndlessSubnegotiation;
    QTest::newRow("without end, with FF bytes")
        << L("a") + hex_bytes("FF FA 2C 64") + QByteArray(100000, char(0xFF)) << L("a")
        << serial::TelnetFault::EndlessSubnegotiation;
}

void TestNetworkPort::subnegotiations_are_bounded()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, line);
    QFETCH(serial::TelnetFault, fault);
    // In pieces of any size; never more held than the longest subnegotiation kept.
    for (const int piece : {1, 7, 1000, int(wire.size())}) {
        serial::TelnetCodec codec;
        greeted(&codec);
        QByteArray got;
        int most_held = 0;
        for (int at = 0; at < wire.size(); at += piece) {
            got += codec.decode(wire.mid(at, piece));
            most_held = qMax(most_held, codec.subnegotiation_bytes());
        }
        QVERIFY2(got == line,
                 qPrintable(
                     QStringLiteral("pieces of %1: %2 bytes of line").arg(piece).arg(got.size())));
        QVERIFY2(
            most_held <= console::kTelnetMaxSubnegotiationBytes,
            qPrintable(QStringLiteral("pieces of %1: %2 bytes held").arg(piece).arg(most_held)));
        QCOMPARE(codec.fault(), fault);
        QVERIFY(codec.take_replies().isEmpty());
        // Broken: nothing more is read.
        if (fault != serial::TelnetFault::None)
            QVERIFY(codec.decode(QByteArrayLiteral("more")).isEmpty());
    }
}

void TestNetworkPort::a_command_ends_a_subnegotiation_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<int>("server_baud"); // 0: none reported
    // The server's baud rate answer cut short by WILL SGA: the answer is read, the WILL agreed to,
    // and neither option byte reaches the line.
    QTest::newRow("will sga") << hex_bytes("FF FA 2C 65 00 00 25 80 FF FB 03 AA 04 02")
                              << hex_bytes("AA 04 02") << hex_bytes("FF FD 03") << 9600;
    QTest::newRow("do terminal type")
        << hex_bytes("FF FA 2C 65 00 FF FD 18 41") << hex_bytes("41") << hex_bytes("FF FC 18") << 0;
    QTest::newRow("nop") << hex_bytes("FF FA 2C 65 00 FF F1 41") << hex_bytes("41") << QByteArray()
                         << 0;
    QTest::newRow("another subnegotiation")
        << hex_bytes("FF FA 2C 65 00 FF FA 2C 65 00 00 12 C0 FF F0 41") << hex_bytes("41")
        << QByteArray() << 4800;
    QTest::newRow("dont com-port")
        << hex_bytes("FF FA 2C 65 FF FE 2C 41") << hex_bytes("41") << hex_bytes("FF FC 2C") << 0;
    QTest::newRow("a too long one, by will sga")
        << hex_bytes("FF FA 2C 64") + QByteArray(200, 'S') + hex_bytes("FF FB 03 41")
        << hex_bytes("41") << hex_bytes("FF FD 03") << 0;
}

void TestNetworkPort::a_command_ends_a_subnegotiation()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, replies);
    QFETCH(int, server_baud);
    for (int cut = 0; cut <= wire.size(); ++cut) {
        serial::TelnetCodec codec;
        greeted(&codec);
        QByteArray got = codec.decode(wire.left(cut));
        got += codec.decode(wire.mid(cut));
        QVERIFY2(got == line,
                 qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(hex_text(got))));
        QCOMPARE(hex_text(codec.take_replies()), hex_text(replies));
        QCOMPARE(codec.server_baud_rate().value_or(0), server_baud);
        QCOMPARE(codec.fault(), serial::TelnetFault::None);
    }
}

void TestNetworkPort::answers_owed_are_bounded()
{
    // IAC DONT COM-PORT IAC DO COM-PORT: each change is answered, the DO with the line settings
    // too, some 8 bytes back for each byte.
    const QByteArray toggle = hex_bytes("FF FE 2C FF FD 2C");
    const QByteArray answer = hex_bytes("FF FC 2C FF FB 2C") + settings_bytes("00 01 C2 00");

    // Taken as they come (the far end reads them): every one is given, none is too many.
    serial::TelnetCodec reading;
    greeted(&reading);
    for (int i = 0; i < 20000; ++i) {
        reading.decode(toggle);
        QCOMPARE(reading.take_replies(), answer);
    }
    QCOMPARE(reading.fault(), serial::TelnetFault::None);

    // Asked for all at once, 600 KB of them: the answers owed stop at the bound.
    serial::TelnetCodec flooded;
    greeted(&flooded);
    const QByteArray line = flooded.decode(QByteArrayLiteral("ab") + toggle.repeated(100000));
    QCOMPARE(line, QByteArrayLiteral("ab"));
    QCOMPARE(flooded.fault(), serial::TelnetFault::RepliesPiledUp);
    QVERIFY2(flooded.owed_reply_bytes() <= console::kNetworkMaxWaitingBytes,
             qPrintable(QString::number(flooded.owed_reply_bytes())));
    const QByteArray owed = flooded.take_replies();
    QVERIFY(owed.size() > console::kNetworkMaxWaitingBytes - answer.size());
    // What is owed is the answers in order, up to the one that did not fit.
    QVERIFY(answer.repeated(owed.size() / answer.size() + 1).startsWith(owed));
    QVERIFY(flooded.decode(toggle).isEmpty());
    QVERIFY(flooded.take_replies().isEmpty());
}

QTEST_GUILESS_MAIN(TestNetworkPort)
#include "tst_network_port.moc"
