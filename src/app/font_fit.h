// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

// One text that a widget shows, placed where its style draws it.
struct TextPlacement
{
    QString widget; // object name; list rows and combo items add "#row"
    QString text;
    QRect room;           // where the style draws the text: the widget less its frame, margins,
                          // indicator or arrow
    QRect line;           // the text's line as drawn there: width from the advance
    QRect ink;            // the glyphs' own extent inside the line
    bool scrolls = false; // an edit field: its text may scroll sideways, its line must fit

    bool fits() const;
};

// A widget whose texts come from outside the window, of any length (the port list's device names):
// given this property with the value true, it is not measured.
constexpr char kTextsFromOutside[] = "textsFromOutside";

// Every text shown by the buttons, check boxes, labels, combo boxes (each item), spin boxes (the
// widest value), list rows, table header, edit fields and tool buttons under root, measured with
// font as their style measures it. Widgets without text, and those marked kTextsFromOutside, are
// left out.
QVector<TextPlacement> place_texts(const QWidget *root, const QFont &font);

// The texts under root that do not fit at font.
QVector<TextPlacement> misfits(const QWidget *root, const QFont &font);

// Smallest pixel size the application font is given.
constexpr int kMinimumFontPixels = 10;

// The application font for a window whose texts stand under `texts`, a window as it is at start
// but not yet shown: the user's own font if every text fits at it (and it is at least
// kMinimumFontPixels), else the largest pixel size from the user's size down to
// kMinimumFontPixels, in the user's family or else in one of the fallback families installed, at
// which every text fits; failing all, the user's family at the minimum.
QFont choose_application_font(const QWidget *texts, const QFont &user_font,
                              const QStringList &fallback_families);

// The families tried after the user's own: those the project installs (see scripts/deps.sh).
QStringList fallback_font_families();
