// The port as a user meets it: the adapter pulled and plugged back, a port that cannot be opened
// and why, a timed send to a dead port, and what happens behind the failure report.

#include "window_fixture.h"



#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString viewText(const WindowOnPty &f)
{
    return f.widget<QPlainTextEdit>("revdata")->toPlainText();
}

} // namespace

class WindowPortRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void init() { reset_response_flags(); }

    void adapterIsReopenedWhenItReturns();
    void anotherPortPluggedInDoesNotTakeOver();
    void portChosenByHandIsTheOneKept();
    void failureReportSaysWhy();
    void failureReportOfABusyPort();
    void timedSendToADeadPortStopsAndReportsOnce();
    void portReopenedBehindTheReportKeepsWhatWasSent();
};

void WindowPortRecoveryTest::adapterIsReopenedWhenItReturns()
{
    // Port names are links in a folder of the test's own, as /dev/serial/by-id names are.
    QTemporaryDir names;
    const QString adapter = names.filePath(QStringLiteral("ttyMESH-adapter"));
    auto device = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(device->slavePath(), adapter));
    PtyPair onBoard;

    WindowOnPty f;
    *f.ports = QStringList{adapter};
    QVERIFY(
        QTest::qWaitFor([&] { return f.port->isOpen() && f.port->portName() == adapter; }, 3000));

    // Pulled: one line says so, and the list falls back to the port that is left.
    QFile::remove(adapter);
    device->hangUp();
    QVERIFY(QTest::qWaitFor([&] { return !f.port->isOpen(); }, 3000));
    const QString gone = QStringLiteral(u"提示：串口 %1 已断开").arg(adapter);
    QCOMPARE(viewText(f).count(gone), 1);
    *f.ports = QStringList{onBoard.slavePath()};
    QVERIFY(QTest::qWaitFor([&] { return f.port->isOpen(); }, 3000));
    QCOMPARE(f.port->portName(), onBoard.slavePath().mid(5));
    QCOMPARE(viewText(f).count(gone), 1);

    // Back, listed after the other port: the adapter is opened, not the first entry.
    device = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(device->slavePath(), adapter));
    *f.ports = QStringList{onBoard.slavePath(), adapter};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2; }, 3000));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), adapter);
    QCOMPARE(box->currentText(), adapter);
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"关闭串口"));
    QCOMPARE(viewText(f).count(QStringLiteral(u"提示：串口 %1 已重新打开").arg(adapter)), 1);

    // And it works: a command reaches the device that came back.
    f.widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0002"));
    QTest::mouseClick(f.widget<QPushButton>("get_group_id"), Qt::LeftButton);
    QCOMPARE(device->readAtLeast(10, 3000), QByteArray::fromHex("E8FF0002802900020010"));
}

void WindowPortRecoveryTest::anotherPortPluggedInDoesNotTakeOver()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    PtyPair second;
    *f.ports = QStringList{second.slavePath(), f.pty.slavePath()};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2; }, 3000));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), f.pty.slavePath().mid(5));
    QCOMPARE(box->currentIndex(), 1);
    QVERIFY(!viewText(f).contains(QStringLiteral(u"已断开")));
}

void WindowPortRecoveryTest::portChosenByHandIsTheOneKept()
{
    WindowOnPty f;
    PtyPair second;
    *f.ports = QStringList{f.pty.slavePath(), second.slavePath()};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2 && f.port->isOpen(); }, 3000));
    box->setCurrentIndex(1);
    QCOMPARE(f.port->portName(), second.slavePath().mid(5));

    // A third port comes and goes: the list is rebuilt twice, and the choice stays.
    PtyPair third;
    *f.ports = QStringList{third.slavePath(), f.pty.slavePath(), second.slavePath()};
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 3; }, 3000));
    QCOMPARE(f.port->portName(), second.slavePath().mid(5));
    *f.ports = QStringList{f.pty.slavePath(), second.slavePath()};
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2; }, 3000));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), second.slavePath().mid(5));
}

void WindowPortRecoveryTest::failureReportSaysWhy()
{
    QTemporaryDir dir;
    const QString notATerminal = dir.filePath(QStringLiteral("plain-file"));
    {
        QFile file(notATerminal);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString missing = QStringLiteral("/dev/mesh-console-no-such-port");
    struct Case
    {
        QString port;
        QString reason;
    };
    const Case cases[] = {
        {missing, QStringLiteral(u"原因：没有这个设备（%1），可能已拔出").arg(missing)},
        // Neither missing nor locked: the system's own words.
        {notATerminal, QStringLiteral(u"原因：Inappropriate ioctl for device")},
    };
    for (const Case &c : cases) {
        WindowOnPty f;
        *f.ports = QStringList{c.port};
        auto *box = f.widget<QComboBox>("serialBox");
        QVERIFY(QTest::qWaitFor([&] { return box->count() == 1; }, 3000));
        MessageBoxCloser closer;
        QTest::mouseClick(f.widget<QPushButton>("openButton"), Qt::LeftButton);
        QCOMPARE(closer.texts.size(), 1);
        QCOMPARE(closer.texts.first().split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral(u"串口打开失败"), c.reason}));
    }
}

void WindowPortRecoveryTest::failureReportOfABusyPort()
{
    WindowOnPty f;
    // Another program holds the port before the console's first scan reaches it.
    QSerialPort other;
    other.setPortName(f.pty.slavePath());
    QVERIFY(other.open(QIODevice::ReadWrite));
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 1; }, 3000));
    QVERIFY(!f.port->isOpen());

    MessageBoxCloser closer;
    QTest::mouseClick(f.widget<QPushButton>("openButton"), Qt::LeftButton);
    QCOMPARE(closer.texts.size(), 1);
    QCOMPARE(closer.texts.first().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral(u"串口打开失败"),
                          QStringLiteral(u"原因：%1 正被其他程序占用").arg(f.pty.slavePath())}));
}

void WindowPortRecoveryTest::timedSendToADeadPortStopsAndReportsOnce()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01"));
    f.widget<QSpinBox>("spinBox")->setValue(200);
    auto *timedSend = f.widget<QCheckBox>("timesend");
    timedSend->setChecked(true);
    QVERIFY(f.pty.readAtLeast(1, 1000).startsWith('\x01'));

    // The adapter is pulled while the timed send runs; the user needs longer than a period to
    // read each report and press OK.
    UserAtTheBoxes user(300);
    f.pty.hangUp();
    *f.ports = QStringList();
    QTest::qWait(2000);
    QCOMPARE(user.texts.size(), 1);
    QVERIFY(user.texts.first().startsWith(QStringLiteral(u"串口打开失败\n")));
    QVERIFY(!timedSend->isChecked());
    QVERIFY(!f.window->findChild<QTimer *>(QStringLiteral("send_timer"))->isActive());

    // Nothing traps the user: the window closes.
    f.window->show();
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
}

void WindowPortRecoveryTest::portReopenedBehindTheReportKeepsWhatWasSent()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto *scan = f.window->findChild<QTimer *>(QStringLiteral("port_scan_timer"));
    auto *sendTimer = f.window->findChild<QTimer *>(QStringLiteral("send_timer"));
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("A5 5A"));

    // The adapter is gone from the list, and the port with it.
    *f.ports = QStringList();
    QVERIFY(QMetaObject::invokeMethod(scan, "timeout"));
    QVERIFY(!f.port->isOpen());

    // A command's reopen fails and brings up the report. Behind it the adapter is plugged back
    // (the list rebuild opens it) and a timed send writes its frame; then the user presses OK.
    bool behindTheReport = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *report = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!report || behindTheReport)
            return;
        behindTheReport = true;
        *f.ports = QStringList{f.pty.slavePath()};
        QMetaObject::invokeMethod(scan, "timeout");
        QMetaObject::invokeMethod(sendTimer, "timeout");
        report->done(QMessageBox::Ok);
    });
    watcher.start(5);
    QTest::mouseClick(f.widget<QPushButton>("get_version"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return behindTheReport; }, 3000));

    // The frame reaches the device: the port the rebuild opened stays open after the report.
    QCOMPARE(f.pty.readAtLeast(2, 2000), QByteArray("\xA5\x5A"));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"关闭串口"));
}

QTEST_MAIN(WindowPortRecoveryTest)
#include "tst_window_port_recovery.moc"
