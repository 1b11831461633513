// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/counter_label.h"

#include <QLabel>
#include <QString>

namespace {

// Headroom added when a count outgrows its label, so that it grows once per few digits.
const QString kSpareDigits = QStringLiteral("000");

} // namespace

void make_counter_label(QLabel *label, QSize minimum)
{
    label->setAutoFillBackground(true);
    const QMargins margins = label->contentsMargins();
    const int text_height =
        label->fontMetrics().height() + 2 * label->margin() + margins.top() + margins.bottom();
    label->setFixedSize(minimum.width(), qMax(minimum.height(), text_height));
}

void set_counter_text(QLabel *label, const QString &text)
{
    // Digits are of one width in practice: only a longer text can need more room, and measuring
    // it lays the text out.
    const bool longer = text.size() > label->text().size();
    label->setText(text);
    if (!longer)
        return;
    const int needed = label->sizeHint().width();
    if (needed > label->minimumWidth())
        label->setFixedWidth(needed + label->fontMetrics().horizontalAdvance(kSpareDigits));
}
