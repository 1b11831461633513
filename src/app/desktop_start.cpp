// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/desktop_start.h"

#include "app/font_fit.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// No catalogue translates the form unless one is installed for its context: then the send
// button's caption is no longer its Chinese source text.
bool window_texts_are_chinese()
{
    return QCoreApplication::translate("MainWindow", "发送") == QStringLiteral(u"发送");
}

QString qt_translations_path()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace

void enable_high_dpi_scaling()
{
    // Qt 6 always scales, and has dropped the attributes.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

QTranslator *install_qt_translations()
{
    if (!window_texts_are_chinese())
        return nullptr;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), qt_translations_path())) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void apply_fitting_font()
{
    const MainWindow probe(QStringList(), [] { return QStringList(); });
    QApplication::setFont(
        choose_application_font(&probe, QApplication::font(), fallback_font_families()));
}
