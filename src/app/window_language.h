// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>

#include <optional>

class QLocale;
class QTranslator;

// The language of the window's texts. The texts are Chinese in the source; English comes from the
// catalogue built from translations/mesh-console_en.ts and embedded in the program.
enum class WindowLanguage { Chinese, English };

// "zh" or "en" (as --lang and the settings file spell them); nothing for any other name.
std::optional<WindowLanguage> window_language_named(const QString &name);

// --lang if given, else the settings file's window/language, else the locale: English when its
// language is English, Chinese for any other (the C locale included). A name that is neither zh
// nor en counts as not given.
WindowLanguage choose_window_language(const QString &option, const QString &setting,
                                      const QLocale &locale);

// The locale whose language the user reads messages in: the first of LANGUAGE, else LC_ALL,
// LC_MESSAGES, LANG (as Qt reads them), e.g. en_US; the C locale when none is set.
QLocale user_interface_locale();

// Installs the window's catalogue for language, before the window is built and before
// install_qt_translations, which follows it. Returns the translator (owned by the application
// object, uninstalled when deleted); null for Chinese, which needs none, or a missing catalogue.
QTranslator *install_window_language(WindowLanguage language);
