// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QSize>

class QLabel;
class QString;

// A byte counter in the status bar. Its text changes many times a second; a label whose size
// follows its text asks the status bar for a new layout at each change, and the bar then repaints
// itself and every widget it overlaps. So the label is opaque and of a fixed size, at least
// `minimum`, grown (with room for a few more digits) only when a text no longer fits.
void make_counter_label(QLabel *label, QSize minimum);
void set_counter_text(QLabel *label, const QString &text);
