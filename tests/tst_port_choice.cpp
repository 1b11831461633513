// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Which port the console opens, at what rate, and what it says when it cannot: USB adapters before
// on-board ports, the adapter recognised when it comes back, the baud rates taken, and the reason a
// port failed to open.

#include "serial/baud_rate.h"
#include "serial/port_failure.h"
#include "serial/port_order.h"

#include "base/console_limits.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

Q_DECLARE_METATYPE(serial::SerialPortFacts)
Q_DECLARE_METATYPE(serial::PortFailureReason)
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)

namespace {

// A port as the system describes it; vendor and product ids of 0 mean "none".
serial::SerialPortFacts port(const char *name, quint16 vendor = 0, quint16 product = 0,
                             const char *serial = "")
{
    serial::SerialPortFacts description;
    description.port_name = QString::fromLatin1(name);
    // An id of 0 is not assigned at all, so the field keeps the state SerialPortFacts starts with
    // instead of holding an explicit zero.
    if (vendor != 0)
        description.vendor_id = vendor;
    if (product != 0)
        description.product_id = product;
    // Unlike the ids, the serial number is assigned in every case and is simply empty when the
    // caller names none.
    description.serial_number = QString::fromLatin1(serial);
    return description;
}

} // namespace

// Qt Test finds the private slots by name and pairs foo_data with foo, so the two must be renamed
// together. Slots without a table, such as device_path, run once.
class PortChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void adapters_come_first_data();
    void adapters_come_first();
    void identity_data();
    void identity();
    void preferred_entry_data();
    void preferred_entry();
    void entry_kept_or_chosen_data();
    void entry_kept_or_chosen();
    void unlisted_names_are_known_by_name();
    void failure_reason_data();
    void failure_reason();
    void reason_texts_data();
    void reason_texts();
    void device_path();
    void accessible_device();
    void lock_file_holder_data();
    void lock_file_holder();
    void held_port_in_both_languages();
    void baud_rate_data();
    void baud_rate();
    void listed_entry_data();
    void listed_entry();
    void remembered_network_ports_data();
    void remembered_network_ports();
};

void PortChoiceTest::adapters_come_first_data()
{
    // The type given here has to match the one QFETCH names in the test, and the values streamed
    // into a row must follow the order of the columns.
    QTest::addColumn<QVector<serial::SerialPortFacts>>("ports");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("on-board port listed first")
        << QVector<serial::SerialPortFacts>{port("ttyS0"), port("ttyUSB0", 0x0403, 0x6001)}
        << QStringList{QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")};
    // No ids are given, so the names alone must mark ttyACM0 and the ttyUSB ports as adapters.
    // Both groups keep the input order and are not sorted: ttyUSB1 stays ahead of ttyUSB0.
    QTest::newRow("ACM and USB keep their order")
        << QVector<serial::SerialPortFacts>{port("ttyS0"), port("ttyS1"), port("ttyACM0"),
                                            port("ttyUSB1"), port("ttyUSB0")}
        << QStringList{QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB1"),
                       QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0"), QStringLiteral("ttyS1")};
    // A USB device whose driver names its port otherwise is known by its vendor id.
    QTest::newRow("vendor id of another name")
        << QVector<serial::SerialPortFacts>{port("ttyS4"), port("ttyXRUSB0", 0x04e2, 0x1410)}
        << QStringList{QStringLiteral("ttyXRUSB0"), QStringLiteral("ttyS4")};
    // The input order comes back as it was, ttyS1 before ttyS0, so sorting by name would fail
    // here.
    QTest::newRow("no adapter") << QVector<serial::SerialPortFacts>{port("ttyS1"), port("ttyS0")}
                                << QStringList{QStringLiteral("ttyS1"), QStringLiteral("ttyS0")};
    QTest::newRow("nothing") << QVector<serial::SerialPortFacts>() << QStringList();
}

void PortChoiceTest::adapters_come_first()
{
    QFETCH(QVector<serial::SerialPortFacts>, ports);
    QFETCH(QStringList, order);
    QCOMPARE(serial::usb_adapters_first(ports), order);
}

void PortChoiceTest::identity_data()
{
    QTest::addColumn<serial::SerialPortFacts>("first");
    QTest::addColumn<serial::SerialPortFacts>("second");
    QTest::addColumn<bool>("same");

    // The serial number ties the two together, so an adapter that comes back as ttyUSB1 instead of
    // ttyUSB0 is still the same one.
    QTest::newRow("serial number, new name") << port("ttyUSB0", 0x0403, 0x6001, "A50285BI")
                                             << port("ttyUSB1", 0x0403, 0x6001, "A50285BI") << true;
    // Name, vendor and product all agree and only the serial number differs, which shows that it
    // outranks the rest.
    QTest::newRow("two adapters of one kind, serial numbers differ")
        << port("ttyUSB0", 0x0403, 0x6001, "A50285BI") << port("ttyUSB0", 0x0403, 0x6001, "FT1ZQX")
        << false;
    // Without a serial number the ids decide and the name is ignored. Two such adapters plugged in
    // at once therefore share one identity, which is why port_to_keep_or_choose also takes the
    // current name.
    QTest::newRow("no serial number: vendor and product")
        << port("ttyUSB0", 0x1a86, 0x7523) << port("ttyUSB3", 0x1a86, 0x7523) << true;
    // The reverse case: an equal name does not make two ports the same when their ids differ.
    QTest::newRow("no serial number, another product")
        << port("ttyUSB0", 0x1a86, 0x7523) << port("ttyUSB0", 0x10c4, 0xea60) << false;
    QTest::newRow("no ids: the name") << port("ttyS0") << port("ttyS0") << true;
    QTest::newRow("no ids, another name") << port("ttyS0") << port("ttyS1") << false;
    // The /dev/ prefix is a matter of spelling and must not become part of the identity.
    QTest::newRow("the name with and without /dev/")
        << port("/dev/ttyACM0") << port("ttyACM0") << true;
}

void PortChoiceTest::identity()
{
    QFETCH(serial::SerialPortFacts, first);
    QFETCH(serial::SerialPortFacts, second);
    QFETCH(bool, same);
    // The two identities are compared with each other and not with fixed text, so this test does
    // not pin down their format.
    QCOMPARE(serial::port_identity(first) == serial::port_identity(second), same);
}

void PortChoiceTest::preferred_entry_data()
{
    QTest::addColumn<QStringList>("identities");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("index");

    // The expected index is a position in this list: serial:A1 is at 1 and usb:1a86:7523 at 2.
    const QStringList three{QStringLiteral("name:ttyS0"), QStringLiteral("serial:A1"),
                            QStringLiteral("usb:1a86:7523")};
    QTest::newRow("wanted is back") << three << QStringLiteral("serial:A1") << 1;
    QTest::newRow("wanted is last") << three << QStringLiteral("usb:1a86:7523") << 2;
    // An identity that is not listed falls back to entry 0, so the order of the list decides what
    // is opened in its place.
    QTest::newRow("wanted is away") << three << QStringLiteral("serial:B2") << 0;
    QTest::newRow("nothing wanted yet") << three << QString() << 0;
    // An empty list has no entry 0 to fall back to, so the answer is -1 and a caller has to test
    // for it before using it as an index.
    QTest::newRow("empty list") << QStringList() << QStringLiteral("serial:A1") << -1;
}

void PortChoiceTest::preferred_entry()
{
    QFETCH(QStringList, identities);
    QFETCH(QString, wanted);
    QFETCH(int, index);
    QCOMPARE(serial::preferred_port_index(identities, wanted), index);
}

void PortChoiceTest::entry_kept_or_chosen_data()
{
    // The names and identities are parallel lists: entry i of one describes entry i of the other,
    // so a row must keep them equally long.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("identities");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("index");

    // Two CH340 adapters without serial numbers look alike; the user works with the second.
    const QString ch340 = QStringLiteral("usb:1a86:7523");
    const QStringList twins{QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")};
    // Identity alone would stop at the first match, index 0. The current name ttyUSB1 is what
    // keeps the choice at 1.
    QTest::newRow("twin in use stays")
        << twins << QStringList{ch340, ch340} << QStringLiteral("ttyUSB1") << 1;
    // The port is found again by name and not by its old position, so it moves from index 1 to 2
    // along with the list.
    QTest::newRow("twin in use stays when a port is added before it")
        << QStringList{QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB0"),
                       QStringLiteral("ttyUSB1")}
        << QStringList{QStringLiteral("usb:2341:0043"), ch340, ch340} << QStringLiteral("ttyUSB1")
        << 2;
    // ttyUSB1 is no longer listed, so its name cannot hold the choice and the remaining port with
    // the wanted identity is taken.
    QTest::newRow("twin in use gone: the identity chooses")
        << QStringList{QStringLiteral("ttyUSB0")} << QStringList{ch340} << QStringLiteral("ttyUSB1")
        << 0;
    // A fallback port while the adapter was away is no reason to stay off the adapter.
    QTest::newRow("fallback left for the adapter back")
        << QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB3")}
        << QStringList{QStringLiteral("name:ttyS0"), ch340} << QStringLiteral("ttyS0") << 1;
    // With no current name there is nothing to keep, and the first entry with the wanted identity
    // wins.
    QTest::newRow("nothing selected") << twins << QStringList{ch340, ch340} << QString() << 0;
}

void PortChoiceTest::entry_kept_or_chosen()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, identities);
    QFETCH(QString, current);
    QFETCH(int, index);
    // The wanted identity is the same in all rows. Being listed is not enough for the current port
    // to be kept, its identity must also be the wanted one: in the fallback row ttyS0 is still
    // there, yet the result is 1.
    QCOMPARE(
        serial::port_to_keep_or_choose(names, identities, current, QStringLiteral("usb:1a86:7523")),
        index);
}

// A name the system does not list gets the identity port_identity gives to a port without ids, so
// /dev/pts/77 and pts/77 come out equal.
void PortChoiceTest::unlisted_names_are_known_by_name()
{
    serial::system_port_names_usb_first();
    // A pseudo-terminal named on the command line is not among the system's serial ports.
    QCOMPARE(serial::system_port_identity(QStringLiteral("/dev/pts/77")),
             serial::port_identity(port("pts/77")));
    // Unlisted names must not share one common identity, or a switch from one link to the other
    // would look like the same port coming back.
    QVERIFY(serial::system_port_identity(QStringLiteral("/tmp/link-a")) !=
            serial::system_port_identity(QStringLiteral("/tmp/link-b")));
}

void PortChoiceTest::failure_reason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    // Whether the device is accessible is given by the row and not probed, so the result does not
    // depend on the machine running the test.
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<serial::PortFailureReason>("reason");

    const QString usb = QStringLiteral("ttyUSB0");
    // The missing name is what leads to NoPortChosen, since UnknownError says nothing about the
    // cause.
    QTest::newRow("empty list") << QString() << QSerialPort::UnknownError << false
                                << serial::PortFailureReason::NoPortChosen;
    QTest::newRow("unplugged") << usb << QSerialPort::DeviceNotFoundError << false
                               << serial::PortFailureReason::NoSuchDevice;
    // QSerialPort reports PermissionError both for missing rights and for a port another process
    // holds. The accessible flag tells them apart: false here gives PermissionDenied, true in the
    // next row gives Busy.
    QTest::newRow("not in dialout") << usb << QSerialPort::PermissionError << false
                                    << serial::PortFailureReason::PermissionDenied;
    QTest::newRow("locked by another program")
        << usb << QSerialPort::PermissionError << true << serial::PortFailureReason::Busy;
    // An accessible device is not taken as busy on that ground alone. This error has no reason of
    // its own and goes to Other.
    QTest::newRow("not a tty") << QStringLiteral("/etc/passwd")
                               << QSerialPort::UnsupportedOperationError << true
                               << serial::PortFailureReason::Other;
    // Qt gives OpenError when the object itself is already open, so blaming another program would
    // mislead the user.
    QTest::newRow("already open") << usb << QSerialPort::OpenError << true
                                  << serial::PortFailureReason::Other;
}

void PortChoiceTest::failure_reason()
{
    QFETCH(QString, name);
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, accessible);
    QFETCH(serial::PortFailureReason, reason);
    QCOMPARE(serial::classify_port_failure(name, error, accessible), reason);
}

void PortChoiceTest::reason_texts_data()
{
    QTest::addColumn<serial::PortFailureReason>("reason");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // There is no name to show here, so the text mentions no device path.
    QTest::newRow("no port") << serial::PortFailureReason::NoPortChosen << QString()
                             << QStringLiteral(u"原因：没有可用的串口，请插入串口设备");
    // The row passes the bare name ttyUSB0 while the text shows /dev/ttyUSB0, so the message has
    // to build the full path.
    QTest::newRow("no device") << serial::PortFailureReason::NoSuchDevice
                               << QStringLiteral("ttyUSB0")
                               << QStringLiteral(u"原因：没有这个设备（/dev/ttyUSB0），可能已拔出");
    // The adjacent literals are joined into one string, so the expected text has no break where
    // the source line ends.
    QTest::newRow("permission")
        << serial::PortFailureReason::PermissionDenied << QStringLiteral("ttyACM0")
        << QStringLiteral(u"原因：没有权限访问 /dev/ttyACM0，请把当前用户加入 dialout 组"
                          u"（sudo usermod -aG dialout $USER），重新登录后再试");
    QTest::newRow("busy") << serial::PortFailureReason::Busy << QStringLiteral("pts/3")
                          << QStringLiteral(u"原因：/dev/pts/3 正被其他程序占用");
    // Of these reasons only Other shows the system's own words, and it leaves the port name out.
    QTest::newRow("the system's words")
        << serial::PortFailureReason::Other << QStringLiteral("/etc/passwd")
        << QStringLiteral(u"原因：Inappropriate ioctl for device");
}

void PortChoiceTest::reason_texts()
{
    QFETCH(serial::PortFailureReason, reason);
    QFETCH(QString, name);
    QFETCH(QString, text);
    // The system's message is passed for every reason, so the rows with a text of their own also
    // check that it does not leak into them.
    QCOMPARE(serial::port_failure_reason_text(reason, name,
                                              QStringLiteral("Inappropriate ioctl for device")),
             text);
}

void PortChoiceTest::device_path()
{
    // A relative name gets /dev/ in front, even one with a slash in it such as pts/4. An absolute
    // path comes back unchanged.
    QCOMPARE(serial::port_device_path(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(serial::port_device_path(QStringLiteral("pts/4")), QStringLiteral("/dev/pts/4"));
    QCOMPARE(serial::port_device_path(QStringLiteral("/tmp/ttyMESH")),
             QStringLiteral("/tmp/ttyMESH"));
}

void PortChoiceTest::accessible_device()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("node"));
    // filePath only builds the path and creates nothing, so this is the case of a missing node.
    QVERIFY(!serial::device_accessible(file));
    QFile node(file);
    // Opening for writing creates the file, with read and write rights for its owner under a usual
    // umask.
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    // An ordinary file is enough, so the check is about access rights and not about whether the
    // node is a serial port.
    QVERIFY(serial::device_accessible(file));
}

void PortChoiceTest::lock_file_holder_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("file");    // the lock file's name
    QTest::addColumn<QByteArray>("lock"); // its content; %1 is a live process's pid
    QTest::addColumn<bool>("held");

    // A live process other than this test: the shell or runner that started it.
    QTest::newRow("uucp style, pid in ASCII")
        << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("LCK..ttyUSB0")
        << QByteArrayLiteral("      %1\n") << true;
    // A slash cannot stand in a file name, so pts/3 is looked up as LCK..pts_3. The pid is on the
    // first line and the lines after it must not spoil the reading.
    QTest::newRow("Qt style, pid, program and host")
        << QStringLiteral("pts/3") << QStringLiteral("LCK..pts_3")
        << QByteArrayLiteral("%1\nminicom\nhost\n") << true;
    // The pid belongs to a live process, so only the file name can make this false: ttyUSB1 must
    // not be matched by the lock of ttyUSB0.
    QTest::newRow("another port's lock")
        << QStringLiteral("/dev/ttyUSB1") << QStringLiteral("LCK..ttyUSB0")
        << QByteArrayLiteral("%1\n") << false;
    // The number is above the largest pid Linux hands out, so no such process can exist and the
    // stale lock must not count.
    QTest::newRow("a process that has ended")
        << QStringLiteral("ttyUSB0") << QStringLiteral("LCK..ttyUSB0")
        << QByteArrayLiteral("999999999\n") << false;
    // Text that is no number gives no holder, so a malformed lock file does not make the port look
    // taken.
    QTest::newRow("not a pid") << QStringLiteral("ttyUSB0") << QStringLiteral("LCK..ttyUSB0")
                               << QByteArrayLiteral("locked\n") << false;
}

void PortChoiceTest::lock_file_holder()
{
    QFETCH(QString, port);
    QFETCH(QString, file);
    QFETCH(QByteArray, lock);
    QFETCH(bool, held);
    QTemporaryDir dir;
    QFile lock_file(dir.filePath(file));
    QVERIFY(lock_file.open(QIODevice::WriteOnly));
    const qint64 other = qint64(::getppid());
    // The replacement changes the local copy made by QFETCH. Rows without %1 are written as they
    // stand.
    lock_file.write(lock.replace("%1", QByteArray::number(other)));
    // The write is buffered, so the file has to be closed before port_lock_holder reads it through
    // its path.
    lock_file.close();
    // The first directory does not exist. The search has to pass over it and still find the lock
    // in the second.
    const std::optional<serial::PortHolder> holder =
        serial::port_lock_holder(port, {dir.filePath(QStringLiteral("none")), dir.path()});
    QCOMPARE(bool(holder), held);
    // QCOMPARE leaves the test on a mismatch, so holder is known to have a value inside this
    // branch.
    if (held) {
        QCOMPARE(holder->pid, other);
        // The program's name depends on what started the test, so it is only required not to be
        // empty.
        QVERIFY(!holder->program.isEmpty());
    }
    // The program itself holding the port is no other program.
    QVERIFY(lock_file.open(QIODevice::WriteOnly));
    // WriteOnly truncates the file, so this test's own pid replaces the earlier content instead of
    // following it.
    lock_file.write(QByteArray::number(qint64(::getpid())) + '\n');
    lock_file.close();
    QVERIFY(!serial::port_lock_holder(port, {dir.path()}));
}

void PortChoiceTest::held_port_in_both_languages()
{
    serial::PortFailure failure;
    failure.reason = serial::PortFailureReason::Busy;
    failure.port_name = QStringLiteral("ttyUSB0");
    // The texts are made from these values alone, so no process 812 has to exist.
    failure.holder = serial::PortHolder{812, QStringLiteral("minicom")};
    QCOMPARE(serial::port_failure_english_text(failure),
             QStringLiteral("in use by another program (pid 812, minicom); close it, or wait until "
                            "it ends"));
    QCOMPARE(serial::port_failure_reason_text(failure),
             QStringLiteral(u"原因：/dev/ttyUSB0 正被其他程序占用（进程 812，minicom）"));
    // Without a holder only the part in parentheses goes and the rest of both sentences stays the
    // same.
    failure.holder.reset();
    QCOMPARE(serial::port_failure_english_text(failure),
             QStringLiteral("in use by another program; close it, or wait until it ends"));
    QCOMPARE(serial::port_failure_reason_text(failure),
             QStringLiteral(u"原因：/dev/ttyUSB0 正被其他程序占用"));
    // Not the same as a port this user may not open.
    failure.reason = serial::PortFailureReason::PermissionDenied;
    // Only the beginning is compared, which leaves the wording after the word group free to
    // change.
    QVERIFY(serial::port_failure_english_text(failure).startsWith(
        QStringLiteral("no permission to read and write /dev/ttyUSB0: add the user to the dialout "
                       "group")));
}

void PortChoiceTest::baud_rate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rate"); // 0: refused

    QTest::newRow("the default") << QStringLiteral("115200") << 115200;
    QTest::newRow("one not in the box") << QStringLiteral("57600") << 57600;
    QTest::newRow("the lowest") << QStringLiteral("1") << 1;
    // The upper limit itself is accepted, while 4000001 below is refused.
    QTest::newRow("the highest") << QStringLiteral("4000000") << 4000000;
    // Leading zeros are allowed within seven characters, the length of 4000000, and the number is
    // read as decimal and not octal.
    QTest::newRow("seven digits with zeros") << QStringLiteral("0009600") << 9600;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    // Seven digits pass the limit on length, so here it is the range that refuses.
    QTest::newRow("above the highest") << QStringLiteral("4000001") << 0;
    // The value would be 9600 and in range, so here it is the length that refuses.
    QTest::newRow("eight digits") << QStringLiteral("00009600") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("a word") << QStringLiteral("fast") << 0;
    // QString::toInt alone would take a plus sign and a blank at the end, so the text needs a
    // stricter check than a successful conversion.
    QTest::newRow("a sign") << QStringLiteral("+9600") << 0;
    QTest::newRow("negative") << QStringLiteral("-9600") << 0;
    QTest::newRow("a blank inside") << QStringLiteral("57 600") << 0;
    QTest::newRow("a blank after") << QStringLiteral("9600 ") << 0;
    QTest::newRow("a unit") << QStringLiteral("9600bps") << 0;
    // Read as a floating-point number this would be 100000 and in range, so the letter has to be
    // refused before any such reading.
    QTest::newRow("exponent") << QStringLiteral("1e5") << 0;
    // These full-width characters count as digits for QChar::isDigit, so the check has to be
    // limited to ASCII 0 to 9.
    QTest::newRow("other digits") << QStringLiteral(u"９６００") << 0;
}

void PortChoiceTest::baud_rate()
{
    QFETCH(QString, text);
    QFETCH(int, rate);
    // parse_baud_rate returns an empty optional for refused text, which value_or turns into the 0
    // used in the table.
    QCOMPARE(serial::parse_baud_rate(text).value_or(0), rate);
}

void PortChoiceTest::listed_entry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    QTest::newRow("with /dev/") << QStringLiteral("/dev/ttyUSB0") << 0;
    QTest::newRow("without /dev/") << QStringLiteral("pts/3") << 1;
    QTest::newRow("as listed") << QStringLiteral("/dev/pts/3") << 1;
    QTest::newRow("a network port") << QStringLiteral("tcp://lab-b:7000") << 2;
    // A name that is not found gives -1 and not the first entry, unlike preferred_port_index.
    QTest::newRow("not listed") << QStringLiteral("/dev/ttyUSB1") << -1;
    // Names are matched whole, so the start of ttyUSB0 does not find it.
    QTest::newRow("a part of a name") << QStringLiteral("ttyUSB") << -1;
}

void PortChoiceTest::listed_entry()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    // The first entry is listed without /dev/ and the second with it, so the prefix has to be
    // ignored on both sides of the comparison.
    const QStringList names{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/pts/3"),
                            QStringLiteral("tcp://lab-b:7000")};
    QCOMPARE(serial::listed_port_index(names, name), index);
}

void PortChoiceTest::remembered_network_ports_data()
{
    QTest::addColumn<QStringList>("remembered");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QStringList>("kept");

    // The 25 different addresses are more than the list may keep, so rows can cut out a short, a
    // full or an overlong list.
    QStringList lab;
    for (int i = 0; i < 25; ++i)
        lab.append(QStringLiteral("rfc2217://lab-%1:7001").arg(i));
    const QString used = QStringLiteral("tcp://bench:7000");
    QTest::newRow("a new one first")
        << QStringList(lab.mid(0, 2)) << used << QStringList{used, lab.at(0), lab.at(1)};
    // An address already in the list is moved and not added again, so the three entries stay
    // three.
    QTest::newRow("a used one to the front")
        << QStringList(lab.mid(0, 3)) << lab.at(2) << QStringList{lab.at(2), lab.at(0), lab.at(1)};
    // The list is full, so the new address pushes out the last one, lab 19, and labs 0 to 18
    // follow it. The numbers 19 and 20 in these rows go with a limit of 20 and must change
    // together with kRememberedNetworkPorts.
    QTest::newRow("the oldest goes") << QStringList(lab.mid(0, console::kRememberedNetworkPorts))
                                     << used << QStringList{used} + QStringList(lab.mid(0, 19));
    // The address is already in the full list, so it moves to the front and nothing is lost.
    QTest::newRow("the last one used again")
        << QStringList(lab.mid(0, console::kRememberedNetworkPorts)) << lab.at(19)
        << QStringList{lab.at(19)} + QStringList(lab.mid(0, 19));
    // An empty used address adds nothing, but the list is still cut, from 25 entries to the first
    // 20.
    QTest::newRow("a long list read: the newest")
        << lab << QString() << QStringList(lab.mid(0, 20));
    // The empty entry and the second lab 0 are dropped, which leaves labs 0 and 1 in their order.
    QTest::newRow("doubles and empty entries read")
        << QStringList{lab.at(0), QString(), lab.at(0), lab.at(1)} << QString()
        << QStringList(lab.mid(0, 2));
    QTest::newRow("nothing") << QStringList() << QString() << QStringList();
}

void PortChoiceTest::remembered_network_ports()
{
    QFETCH(QStringList, remembered);
    QFETCH(QString, used);
    QFETCH(QStringList, kept);
    QCOMPARE(serial::remembered_network_ports(remembered, used), kept);
}

// This main creates a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(PortChoiceTest)
#include "tst_port_choice.moc"
