// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The least a Qt console can do with the same feed: a window of the console's size that reads
// every chunk through QSerialPort as it comes and throws it away. Run as a peer of the
// whole-process benchmark, it shows what waking up for each chunk costs on a machine, before any
// display:
//
//   bench/console_vs_peer.sh --peer-cmd 'BUILD/bench/bare_reader {PTY}' --peer-name 'bare reader'

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSerialPort>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_reader DEVICE\n");
        return 2;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare reader"));
    window.setCentralWidget(new QLabel(QStringLiteral("reading"), &window));
    window.resize(953, 607);
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    qint64 received = 0;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { received += port.readAll().size(); });
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    port.setBaudRate(QSerialPort::Baud115200);
    window.show();
    const int status = app.exec();
    std::printf("%lld bytes\n", static_cast<long long>(received));
    return status;
}
