// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The real window driven offscreen, each test with a window of its own.

#include "app/mainwindow.h"
#include "commands/response_flags.h"
#include "pty_pair.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Closes every modal message box as soon as it shows, and remembers what it said.
class MessageBoxCloser : public QObject
{
public:
    explicit MessageBoxCloser(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { close_open_box(); });
        m_poll.start();
    }

    QStringList texts;
    QStringList titles;

private:
    void close_open_box()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("seenByTest").toBool())
            return;
        box->setProperty("seenByTest", true);
        texts.append(box->text());
        titles.append(box->windowTitle());
        box->done(QMessageBox::Ok);
    }

    QTimer m_poll;
};

// A user at the console's message boxes: reads each one for hold_ms, closes it and then does
// after_close (a timed send to a vanished port is what brings one up, so a user stops it).
// Counts the boxes shown and the most that stood at once, and keeps their texts.
class UserAtTheBoxes : public QObject
{
public:
    explicit UserAtTheBoxes(int hold_ms, std::function<void()> after_close = {})
        : m_hold_ms(hold_ms)
        , m_after_close(std::move(after_close))
    {
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_poll.start(5);
    }

    int shown = 0;
    int most_at_once = 0;
    QStringList texts;

private:
    void look()
    {
        int visible = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w) && w->isVisible())
                ++visible;
        }
        most_at_once = qMax(most_at_once, visible);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!box->property("seenByUser").toBool()) {
            box->setProperty("seenByUser", true);
            ++shown;
            texts.append(box->text());
            m_shown_for.start();
        } else if (m_shown_for.elapsed() >= m_hold_ms) {
            box->done(QMessageBox::Ok);
            if (m_after_close)
                m_after_close();
        }
    }

    int m_hold_ms;
    std::function<void()> m_after_close;
    QTimer m_poll;
    QElapsedTimer m_shown_for;
};

// The settings folder ($XDG_CONFIG_HOME) of the test program: a folder of its own, empty unless a
// test writes there, so that the user's settings file never reaches a test (or a console it
// starts). Qt takes the folder's name at the first use of settings; a call after that stops the
// program rather than let the user's file in.
inline QString isolated_settings_folder()
{
    static const QTemporaryDir folder;
    static const bool set = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
        return settings.fileName().startsWith(folder.path());
    }();
    if (!folder.isValid() || !set)
        qFatal("settings are read from outside the test's folder: isolate them before any window");
    return folder.path();
}

// The receive view's text without the time stamps ("[07:06:22] ") that open its lines.
inline QString without_time_stamps(const QString &text)
{
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "),
                                   QRegularExpression::MultilineOption));
    return bare;
}

// The echo of a frame written by a command button, as the view shows it with "时间戳和分包"
// ticked, time stamp left out.
inline QString command_echo(const QByteArray &frame)
{
    return QStringLiteral(u"发->：") + QString::fromLatin1(frame.toHex(' ').toUpper()) +
           QStringLiteral(" \n");
}

// A new window in its start state: the response flags back at their start values, no user
// settings, and a port list that the test controls (*ports) after the ports named as on the
// command line.
struct WindowFixture
{
    explicit WindowFixture(const QStringList &named_ports = QStringList())
        : ports(std::make_shared<QStringList>())
    {
        isolated_settings_folder();
        commands::reset_response_flags();
        auto source = ports;
        window = std::make_unique<MainWindow>(named_ports, [source] { return *source; });
        port = window->findChild<QSerialPort *>();
    }

    // Waits for the first port scan, half a second after start, to open the first port listed.
    // The view then says which port opened; the test reads the view from after that note, which
    // is cleared away with the clear button (the counters are still 0).
    bool wait_until_open(int timeout_ms = 3000)
    {
        if (!QTest::qWaitFor([this] { return port->isOpen(); }, timeout_ms))
            return false;
        if (window->findChild<QPlainTextEdit *>(QStringLiteral("revdata"))
                ->toPlainText()
                .startsWith(QStringLiteral(u"提示：串口 ")))
            click("clear_data");
        return true;
    }

    // Scans the ports now instead of at the first tick, and waits for the first port to open.
    bool open_now(int timeout_ms = 3000)
    {
        QMetaObject::invokeMethod(window->findChild<QTimer *>(QStringLiteral("port_scan_timer")),
                                  "timeout");
        return wait_until_open(timeout_ms);
    }

    template <typename T> T *widget(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    void click(const char *button) const
    {
        QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton);
    }

    // Fills the fields that the command buttons read.
    void type_inputs(const commands::CommandInputs &inputs) const
    {
        widget<QPlainTextEdit>("led_addr")->setPlainText(inputs.node_address);
        widget<QPlainTextEdit>("group_id")->setPlainText(inputs.group_address);
        widget<QPlainTextEdit>("appkey")->setPlainText(inputs.app_key);
        widget<QPlainTextEdit>("netkey")->setPlainText(inputs.net_key);
        widget<QSpinBox>("led_pwm")->setValue(inputs.node_level);
        widget<QSpinBox>("group_pwm")->setValue(inputs.group_level);
        widget<QComboBox>("rf_power_box")->setCurrentText(inputs.rf_power);
    }

    std::shared_ptr<QStringList> ports;
    std::unique_ptr<MainWindow> window;
    QSerialPort *port = nullptr;
};

// A window whose port list holds one pseudo-terminal; the test plays the module at pty.
struct WindowOnPty : WindowFixture
{
    WindowOnPty() { *ports = QStringList{pty.slave_path()}; }
    // The window goes first, as it would while its device is still there.
    ~WindowOnPty() { window.reset(); }

    PtyPair pty;
};

// Answers the next question box with the given button (Yes, No; NoButton: the Escape key), and
// remembers its text.
class QuestionAnswerer : public QObject
{
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton answer, QObject *parent = nullptr)
        : QObject(parent)
        , m_answer(answer)
    {
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { answer_open_box(); });
        m_poll.start(10);
    }

    QStringList texts;

private:
    void answer_open_box()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answeredByTest").toBool())
            return;
        if (m_answer != QMessageBox::NoButton && !box->button(m_answer))
            return;
        box->setProperty("answeredByTest", true);
        texts.append(box->text());
        if (m_answer == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(m_answer)->click();
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_poll;
};
