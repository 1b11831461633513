#include "protocol/exchange.h"

#include "base/console_limits.h"
#include "protocol/byte_fields.h"

#include <algorithm>

namespace protocol {

namespace {

// A unicast address reaches one node, which answers on its own; 0x0000 is the unassigned address.
bool is_unicast(quint16 address)
{
    return address != 0 && address <= kLastUnicastAddress;
}

// The row of a command to the module.
const ProtocolRow *command_row(const Frame &command)
{
    return command.direction == Direction::ToModule ? row_of(command) : nullptr;
}

// The codec an answer's value reads with; a code no row has is acknowledged.
const ValueCodec *answer_codec(const Frame &answer)
{
    if (const ProtocolRow *row = row_of(answer))
        return row->answer_value;
    return answer.family == FrameFamily::NodeMessage ? nullptr : &acknowledgement_codec();
}

} // namespace

AwaitedAnswer awaited_answer(const Frame &command)
{
    AwaitedAnswer awaited;
    const ProtocolRow *row = command_row(command);
    if (!row)
        return awaited;
    awaited.kind =
        awaited_kind(*row, command.family != FrameFamily::Mesh || is_unicast(command.address));
    if (row->key_role == KeyRole::Answered)
        awaited.key = row->key;
    return awaited;
}

bool answers(const Frame &command, const Frame &answer)
{
    if (command.direction != Direction::ToModule || answer.direction != Direction::FromModule)
        return false;
    const ProtocolRow *row = row_of(command);
    switch (command.family) {
    case FrameFamily::Module:
        return answer.family == FrameFamily::Module && answer.code == command.code;
    case FrameFamily::Gateway:
        if (row && row->key_role == KeyRole::Answered)
            return answer.family == FrameFamily::KeyAnswer && answer.key == row->key;
        return answer.family == FrameFamily::Gateway && answer.code == command.code;
    case FrameFamily::Mesh:
        if (answer.family == FrameFamily::Mesh)
            return answer.opcode == command.opcode;
        if (answer.family != FrameFamily::NodeMessage || !row || row->status_opcode == 0 ||
            answer.opcode != row->status_opcode)
            return false;
        return !is_unicast(command.address) || answer.address == command.address;
    case FrameFamily::NodeMessage:
    case FrameFamily::KeyAnswer:
        break;
    }
    return false;
}

std::optional<QString> answer_value(const Frame &answer)
{
    if (answer.direction != Direction::FromModule)
        return std::nullopt;
    const ValueCodec *codec = answer_codec(answer);
    if (!codec || !codec->value)
        return std::nullopt;
    return codec->value(answer.parameters);
}

bool answer_reports_success(const Frame &answer)
{
    if (answer.direction != Direction::FromModule || !answer_value(answer))
        return false;
    const ValueCodec *codec = answer_codec(answer);
    return !codec->success || codec->success(answer.parameters);
}

void OpenExchanges::open(const Frame &command, int id, qint64 until_ms)
{
    // Without answers nothing closes them before the next take: the oldest give way.
    if (m_open.size() >= console::kMaxOpenExchanges)
        m_open.removeFirst();
    m_open.append(Open{command, id, until_ms});
}

std::optional<int> OpenExchanges::take(const Frame &answer, qint64 now_ms)
{
    // Those whose time has run out are closed first: what comes now is not theirs.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [now_ms](const Open &open) { return open.until_ms < now_ms; }),
                 m_open.end());
    for (int i = 0; i < m_open.size(); ++i) {
        if (answers(m_open.at(i).command, answer)) {
            const int id = m_open.at(i).id;
            m_open.remove(i);
            return id;
        }
    }
    return std::nullopt;
}

} // namespace protocol
