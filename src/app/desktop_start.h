// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

class QTranslator;

// The steps of start that make the console a well-behaved desktop application, in the order main
// takes them.

// Before the application object exists: Qt scales the fixed-size window by the screen's
// resolution (twice as large in device pixels on a 192-dpi screen) instead of drawing 96-dpi
// geometry with fonts sized for the real resolution.
void enable_high_dpi_scaling();

// Qt's own texts (the edit fields' context menus, the message boxes' buttons) in Chinese while the
// window's texts are Chinese: Debian's qttranslations5-l10n (qt6-translations-l10n) has them. The
// translator belongs to the application object; null when the window is not Chinese or no catalogue
// is installed.
QTranslator *install_qt_translations();

// Sets the application font to the one at which every text of the window fits (see font_fit.h),
// measured on a window built for the purpose and never shown. Call before building the window.
void apply_fitting_font();
