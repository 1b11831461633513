// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/command_plan.h"
#include "protocol/exchange.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace responses {

// The sets the window wrote whose acknowledgement may still come. The module's manual defines
// none; firmware that sends one (E9 FF 09 00) says what it did, and the view says it in words
// instead of leaving it as hex. An acknowledgement goes to the oldest set it answers, so a late
// one is never taken for the set written after it.
class AwaitedAcknowledgements
{
public:
    // A command's frame as written at now_ms (a steady clock); only sets are kept, each for
    // console::kSetAcknowledgementMs.
    void written(commands::Command command, const QByteArray &frame, qint64 now_ms);

    struct Acknowledged
    {
        commands::Command command = commands::Command::GetNodeAddress;
        QString note; // the line for the view, command named by its button
    };
    // The acknowledgements of sets still awaited among bytes received as one group, in order.
    // command_name gives a command's name as the window shows it.
    QVector<Acknowledged> take(const QByteArray &bytes, qint64 now_ms,
                               const std::function<QString(commands::Command)> &command_name);

private:
    protocol::OpenExchanges m_open;
};

} // namespace responses
