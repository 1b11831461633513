#pragma once

// Helpers for tests that drive the real window offscreen against a pseudo-terminal.

#include "app/mainwindow.h"
#include "pty_pair.h"
#include "responses/response_flags.h"

#include <QApplication>
#include <QMessageBox>
#include <QSerialPort>
#include <QTest>
#include <QTimer>

#include <memory>

// Closes every modal message box as soon as it shows, and remembers what it said.
class MessageBoxCloser : public QObject
{
public:
    explicit MessageBoxCloser(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { closeOpenBox(); });
        m_poll.start();
    }

    QStringList texts;
    QStringList titles;

private:
    void closeOpenBox()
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

// A window on a controllable port list that starts with one pseudo-terminal.
struct WindowOnPty
{
    WindowOnPty()
        : ports(std::make_shared<QStringList>())
    {
        reset_response_flags();
        *ports = QStringList{pty.slavePath()};
        auto source = ports;
        window = std::make_unique<MainWindow>(QStringList(), [source] { return *source; });
        port = window->findChild<QSerialPort *>();
    }

    // Waits for the first port scan to open the pseudo-terminal.
    bool waitUntilOpen(int timeoutMs = 3000)
    {
        return QTest::qWaitFor([this] { return port->isOpen(); }, timeoutMs);
    }

    template <typename T> T *widget(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    PtyPair pty;
    std::shared_ptr<QStringList> ports;
    std::unique_ptr<MainWindow> window;
    QSerialPort *port = nullptr;
};
