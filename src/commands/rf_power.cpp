/*
 * Maps transmit power texts to module codes and back, with the position in rf_power_items as the
 * code.
 */
#include "commands/rf_power.h"

#include "constants.h"

const QStringList &rf_power_items()
{
    // 8dbm is code 0 and -10dbm is code 4, so moving an item changes the byte that is sent.
    static const QStringList items = {
        QStringLiteral("8dbm"),  QStringLiteral("4dbm"),   QStringLiteral("0dbm"),
        QStringLiteral("-4dbm"), QStringLiteral("-10dbm"),
    };
    return items;
}

std::optional<quint8> rf_power_code(const QString &item_text)
{
    const int position = rf_power_items().indexOf(item_text);
    if (position < 0)
        return std::nullopt;
    return quint8(position);
}

std::optional<QString> rf_power_answer_text(quint8 code)
{
    // Codes from 5 up have no item and give nothing.
    if (code >= rf_power_items().size())
        return std::nullopt;
    return QStringLiteral(u"发射功率为：") + rf_power_items().at(code) + console::lineEnd();
}
