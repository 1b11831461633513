// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/window_language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

// Settles whether the window is Chinese or English and puts the matching translator in place. A
// name must match exactly or it yields nothing, which lets choose_window_language fall through
// from option to setting to locale. Its result is what install_window_language takes, and only
// English loads a catalogue there.
std::optional<WindowLanguage> window_language_named(const QString &name)
{
    if (name == QLatin1String("zh"))
        return WindowLanguage::Chinese;
    if (name == QLatin1String("en"))
        return WindowLanguage::English;
    return std::nullopt;
}

WindowLanguage choose_window_language(const QString &option, const QString &setting,
                                      const QLocale &locale)
{
    if (const auto chosen = window_language_named(option))
        return *chosen;
    if (const auto chosen = window_language_named(setting))
        return *chosen;
    // With option "" and setting "EN" neither name matches, as case counts, so an en_GB locale
    // gives English and a de_DE one Chinese.
    return locale.language() == QLocale::English ? WindowLanguage::English
                                                 : WindowLanguage::Chinese;
}

QLocale user_interface_locale()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QLocale::c() : QLocale(languages.constFirst());
}

QTranslator *install_window_language(WindowLanguage language)
{
    if (language == WindowLanguage::Chinese)
        return nullptr;
    // The catalogue's resource lives in a static library (cmake/translations.cmake): registered
    // here, by a call that also keeps the linker from dropping it.
    Q_INIT_RESOURCE(mesh_translations);
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/translations/mesh-console_en.qm"))) {
        qWarning("mesh-console: the English catalogue is missing; the window stays Chinese");
        // Not installed yet, so nothing else refers to it; left alone it would stay a child of the
        // application object.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
