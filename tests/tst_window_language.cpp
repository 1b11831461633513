// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The window in English or Chinese: the language the console starts in (locale, --lang, the
// settings file), a catalogue that translates every text, and Qt's own texts following the window.

#include "window_fixture.h"

#include "app/desktop_start.h"
#include "app/font_fit.h"
#include "app/window_language.h"
#include "base/console_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// The pattern is a function-local static, so it is compiled on the first call and shared by the
// checks after it. The callers use it with contains(), so a single Han character anywhere in a
// text is enough to fail it.
const QRegularExpression &chinese_character()
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return han;
}

// The English catalogue, installed for as long as the object lives.
class English
{
public:
    // Installs on construction, so the place where an object is declared decides from which line
    // on texts come out in English. The result may be null, which is why the tests ask installed()
    // before they rely on it.
    English()
        : m_translator(install_window_language(WindowLanguage::English))
    {}
    ~English() { delete m_translator; } // uninstalls it
    // Two copies would hold the same translator and delete it twice.
    English(const English &) = delete;
    English &operator=(const English &) = delete;

    bool installed() const { return m_translator != nullptr; }

private:
    // Owned by this object. Null when the install gave nothing; deleting it is then harmless.
    QTranslator *m_translator;
};

// One message of a Qt Linguist file.
struct CatalogueMessage
{
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete", or empty for a finished one
};

// The messages of a .ts file; <byte value="xd"/> stands for a carriage return.
QVector<CatalogueMessage> read_catalogue(const QString &path, QString *error)
{
    // Callers pass in an empty error string: it is written on failure and left alone on success,
    // so an empty string afterwards means the whole file was read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QVector<CatalogueMessage> messages;
    QXmlStreamReader xml(&file);
    // Points at the string being filled, a source or a translation, and is null between them. Text
    // met while it is null, such as the line breaks and indentation between tags, is dropped.
    QString *text = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("message")) {
                // Appending can move the messages in memory, so a pointer into an earlier one must
                // not be kept across it. The end tag of source or translation has set text back to
                // null by then.
                messages.append(CatalogueMessage());
            } else if (name == QLatin1String("source") && !messages.isEmpty()) {
                text = &messages.last().source;
            } else if (name == QLatin1String("translation") && !messages.isEmpty()) {
                messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
                text = &messages.last().translation;
            } else if (name == QLatin1String("byte") && text) {
                // The value is "x" and hexadecimal digits: for "xd", mid(1) leaves "d", which in
                // base 16 is 13, the carriage return.
                text->append(QChar(
                    xml.attributes().value(QLatin1String("value")).mid(1).toInt(nullptr, 16)));
            }
        } else if (xml.isEndElement() && (xml.name() == QLatin1String("source") ||
                                          xml.name() == QLatin1String("translation"))) {
            text = nullptr;
        } else if (xml.isCharacters() && text) {
            // Appended, not assigned, because one text can arrive in several pieces, for instance
            // before and after a byte element.
            text->append(xml.text());
        }
    }
    // The messages read up to the error are still returned, so a caller has to look at the error
    // before it trusts the list.
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// Sorted, so a translation may put its arguments in another order: "%1 of %2" and "%2: %1" both
// give %1, %2. Repeats are kept, so a placeholder used twice in the source has to appear twice in
// the translation as well.
QStringList placeholders(const QString &text)
{
    QStringList found;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    found.sort();
    return found;
}

} // namespace

class WindowLanguageTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test, so it comes ahead of every window built here.
    void initTestCase() { isolated_settings_folder(); }

    void console_starts_in_the_chosen_language_data();
    void console_starts_in_the_chosen_language();
    void unknown_language_refused();
    void every_window_text_in_english();
    void qt_texts_follow_the_window_language_data();
    void qt_texts_follow_the_window_language();
    void catalogue_translates_every_text();
    void catalogue_holds_the_texts_of_the_sources();
};

// Each row sets one source of the language against another. The order they pin down is --lang,
// then the setting, then the locale, with LC_ALL and LC_MESSAGES ahead of LANG. A locale that is
// not English, such as de_DE or C, gives Chinese.
void WindowLanguageTest::console_starts_in_the_chosen_language_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=VALUE, over a cleared locale
    QTest::addColumn<QString>("setting");         // language= in [window]; empty for none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("english");

    QTest::newRow("en_US") << QStringList{QStringLiteral("LANG=en_US.UTF-8")} << QString()
                           << QStringList() << true;
    QTest::newRow("C") << QStringList{QStringLiteral("LANG=C")} << QString() << QStringList()
                       << false;
    QTest::newRow("no locale at all") << QStringList() << QString() << QStringList() << false;
    QTest::newRow("zh_CN") << QStringList{QStringLiteral("LANG=zh_CN.UTF-8")} << QString()
                           << QStringList() << false;
    QTest::newRow("de_DE") << QStringList{QStringLiteral("LANG=de_DE.UTF-8")} << QString()
                           << QStringList() << false;
    QTest::newRow("messages in English, numbers German")
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8"),
                       QStringLiteral("LC_MESSAGES=en_GB.UTF-8")}
        << QString() << QStringList() << true;
    QTest::newRow("LC_ALL over LANG")
        << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_ALL=C")} << QString()
        << QStringList() << false;
    QTest::newRow("--lang en over zh_CN")
        << QStringList{QStringLiteral("LANG=zh_CN.UTF-8")} << QString()
        << QStringList{QStringLiteral("--lang"), QStringLiteral("en")} << true;
    // Also covers the option written as one argument with an equals sign; the other --lang rows
    // pass the value separately.
    QTest::newRow("--lang zh over en_US")
        << QStringList{QStringLiteral("LANG=en_US.UTF-8")} << QString()
        << QStringList{QStringLiteral("--lang=zh")} << false;
    QTest::newRow("setting en over C")
        << QStringList{QStringLiteral("LANG=C")} << QStringLiteral("en") << QStringList() << true;
    QTest::newRow("setting zh over en_US") << QStringList{QStringLiteral("LANG=en_US.UTF-8")}
                                           << QStringLiteral("zh") << QStringList() << false;
    QTest::newRow("--lang over the setting")
        << QStringList{QStringLiteral("LANG=C")} << QStringLiteral("zh")
        << QStringList{QStringLiteral("--lang"), QStringLiteral("en")} << true;
    // An unknown language in the settings file is passed over and the locale decides, here en_US
    // and so English. On the command line the same value ends the program, see
    // unknown_language_refused().
    QTest::newRow("unknown setting: the locale") << QStringList{QStringLiteral("LANG=en_US.UTF-8")}
                                                 << QStringLiteral("fr") << QStringList() << true;
}

void WindowLanguageTest::console_starts_in_the_chosen_language()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, setting);
    QFETCH(QStringList, arguments);
    QFETCH(bool, english);

    QTemporaryDir dir;
    // Opening a file for writing does not create its folder, so the folder has to be there first.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("mesh-console")));
    if (!setting.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("mesh-console/mesh-console.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file object ends with this block, which flushes and closes it before the console
        // starts and reads it.
        file.write("[window]\nlanguage=" + setting.toUtf8() + '\n');
    }
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // The locale of the machine running the test must not leak into a row. These go first and the
    // row's own variables are added after, otherwise they would be removed again.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"})
        variables.remove(QString::fromLatin1(name));
    // Splits at the first equals sign: "LC_ALL=C" becomes the name LC_ALL and the value C.
    for (const QString &variable : environment)
        variables.insert(variable.section(QLatin1Char('='), 0, 0),
                         variable.section(QLatin1Char('='), 1));
    // Makes the console read the settings file written above, not the one of the user running the
    // test.
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());

    // The console notes at start why the port named cannot be opened: the note is in the log.
    const QString log_path = dir.filePath(QStringLiteral("session.log"));
    QProcess console;
    console.setProcessEnvironment(variables);
    // The port named lies in the new temporary folder and does not exist, so opening it fails and
    // the note is written. The offscreen platform lets the window run without a display.
    console.start(QStringLiteral(MESH_CONSOLE_PATH),
                  QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                              QStringLiteral("--log"), log_path}
                      << arguments << dir.filePath(QStringLiteral("no-such-tty")));
    QVERIFY(console.waitForStarted(5000));
    const QString english_note = QStringLiteral("Notice: Could not open the serial port");
    const QString chinese_note = QStringLiteral(u"提示：串口打开失败");
    QString log;
    // Waits for the note in either language, so a console that starts in the wrong one fails at
    // once with its log shown, not after the full 20 seconds.
    const bool noted = QTest::qWaitFor(
        [&] {
            QFile file(log_path);
            log = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            return log.contains(english_note) || log.contains(chinese_note);
        },
        20000);
    // Stopped before the result is checked: a failing QVERIFY2 returns from the test, and its
    // message needs what the console wrote to standard error.
    console.terminate();
    QVERIFY(console.waitForFinished(5000));
    QVERIFY2(noted, qPrintable(log + QString::fromLocal8Bit(console.readAllStandardError())));
    QVERIFY2(log.contains(english ? english_note : chinese_note), qPrintable(log));
}

void WindowLanguageTest::unknown_language_refused()
{
    QProcess console;
    console.start(QStringLiteral(MESH_CONSOLE_PATH),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                   QStringLiteral("--lang"), QStringLiteral("fr")});
    // A console that accepted the language and opened its window would keep running and fail here.
    // The exit status below tells a refusal from a crash.
    QVERIFY(console.waitForFinished(20000));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 1);
    QVERIFY2(console.readAllStandardError().contains("--lang takes zh or en"), "no message");
}

void WindowLanguageTest::every_window_text_in_english()
{
    // Declared before the window so that the texts are looked up with the catalogue in place, and
    // so that the window is destroyed first.
    const English english;
    QVERIFY(english.installed());
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    // The texts that come later: the port's button, a hint, the find bar's status.
    f.window->findChild<QPushButton *>(QStringLiteral("del_node"))->click();
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("A"));
    f.widget<QPushButton>("senddata")->click();

    // The two lists grow in step: entry i of where names the place text i came from, for the
    // failure message. Whoever adds a text must add its place too.
    QStringList texts{f.window->windowTitle()};
    QStringList where{QStringLiteral("window title")};
    for (const TextPlacement &p : place_texts(f.window.get(), QApplication::font())) {
        texts.append(p.text);
        where.append(p.widget);
    }
    for (const QAction *action : f.window->findChildren<QAction *>()) {
        texts.append(action->text());
        where.append(action->objectName());
    }
    for (QWidget *widget : f.window->findChildren<QWidget *>()) {
        // A widget without such a property gives an invalid value, which turns into an empty
        // string, so no cast to each widget class is needed.
        const QVariant placeholder = widget->property("placeholderText");
        const QVariant text = widget->property("text");
        texts.append(placeholder.toString() + text.toString());
        where.append(widget->objectName());
    }
    const auto *table = f.widget<QTableWidget>("tableWidget");
    texts.append(table->horizontalHeaderItem(0)->text());
    where.append(QStringLiteral("tableWidget header"));
    // Has to stay the last text added, because the check for the address note reads texts.last().
    texts.append(f.widget<QPlainTextEdit>("revdata")->toPlainText());
    where.append(QStringLiteral("revdata"));

    // The English window shows what the Chinese one does, and no Chinese character.
    QVERIFY(texts.contains(QStringLiteral("Send")));
    QVERIFY(texts.contains(QStringLiteral("Close port")));
    QVERIFY(texts.last().contains(QStringLiteral("Notice: the node address must be")));
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(!texts.at(i).contains(chinese_character()),
                 qPrintable(where.at(i) + QStringLiteral(": ") + texts.at(i)));
    // Where a caption is short its tooltip says it in full: every button has one (the command
    // buttons' are composed as they open).
    for (QAbstractButton *button : f.window->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty())
            continue;
        // Sent straight to the button, without waiting for the mouse to rest on it. The tooltip is
        // read only afterwards, since handling this event is what composes it for the command
        // buttons.
        QHelpEvent opening(QEvent::ToolTip, QPoint(1, 1), button->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(button, &opening);
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
    }
    // The message boxes and notes of run time.
    for (const QString &text :
         {console::notice_title(), console::help_text(), console::usage_text(),
          console::port_open_failed_text(), console::no_answer_text(QStringLiteral("Read")),
          console::node_list_end_text(2), console::key_hint(), console::rf_power_answer_prefix()})
        QVERIFY2(!text.contains(chinese_character()), qPrintable(text));
}

void WindowLanguageTest::qt_texts_follow_the_window_language_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("ok");
    QTest::newRow("Chinese") << false << QStringLiteral(u"确定");
    QTest::newRow("English") << true << QStringLiteral("OK");
}

void WindowLanguageTest::qt_texts_follow_the_window_language()
{
    QFETCH(bool, english);
    QFETCH(QString, ok);
    // Has to be in place before install_qt_translations(), whose result is expected to depend on
    // it: none for English, as Qt's own texts are English already, and a translator for Chinese.
    std::unique_ptr<English> catalogue(english ? new English : nullptr);
    const std::unique_ptr<QTranslator> qt(install_qt_translations());
    QCOMPARE(qt != nullptr, !english);
    QMessageBox box(QMessageBox::Information, console::notice_title(),
                    console::port_open_failed_text(), QMessageBox::Ok);
    // The button's caption comes from Qt and the title from the console, so the two checks
    // together show both in the same language.
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QCOMPARE(box.windowTitle(), english ? QStringLiteral("Notice") : QStringLiteral(u"提示"));
}

void WindowLanguageTest::catalogue_translates_every_text()
{
    QString error;
    const QVector<CatalogueMessage> messages = read_catalogue(
        QStringLiteral(MESH_CONSOLE_SOURCE_DIR "/translations/mesh-console_en.ts"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList sources;
    for (const CatalogueMessage &m : messages) {
        // An empty type means a finished message; an unfinished, vanished or obsolete one fails
        // with its source text shown.
        QVERIFY2(m.type.isEmpty(), qPrintable(m.type + QStringLiteral(": ") + m.source));
        QVERIFY2(!m.translation.isEmpty(), qPrintable(m.source));
        QVERIFY2(!m.translation.contains(chinese_character()), qPrintable(m.translation));
        // A placeholder lost in translation would leave its argument out of the text shown.
        QCOMPARE(placeholders(m.translation), placeholders(m.source));
        // Notes end their line as the Chinese ones do.
        QCOMPARE(m.translation.endsWith(QStringLiteral("\r\n")),
                 m.source.endsWith(QStringLiteral("\r\n")));
        sources.append(m.source);
    }
    // The form's captions, the guide lists' rows, the find bar and the notes of run time.
    for (const QString &source :
         {QStringLiteral(u"获取模块软件版本"), QStringLiteral(u"15.清除网关信息"),
          QStringLiteral(u"区分大小写"), QStringLiteral(u"提示：%1未收到应答\r\n")})
        QVERIFY2(sources.contains(source), qPrintable(source));
    // The checks so far read the .ts file; this one asks the installed translator, by context and
    // source text, as the window does.
    const English english;
    QVERIFY(english.installed());
    QCOMPARE(QCoreApplication::translate("MainWindow", "获取模块软件版本"),
             QStringLiteral("Firmware version"));
}

void WindowLanguageTest::catalogue_holds_the_texts_of_the_sources()
{
    // lupdate over the sources into a copy of the catalogue leaves it as it is: no text is missing
    // from it, none is left over.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ts"));
    const QString original =
        QStringLiteral(MESH_CONSOLE_SOURCE_DIR "/translations/mesh-console_en.ts");
    // The script writes to the file it is given, so it gets a copy and the source tree stays
    // unchanged.
    QVERIFY(QFile::copy(original, copy));
    QProcess update;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(MESH_CONSOLE_LUPDATE));
    update.setProcessEnvironment(environment);
    update.start(QStringLiteral(MESH_CONSOLE_SOURCE_DIR "/scripts/update_translations.sh"), {copy});
    QVERIFY(update.waitForFinished(60000));
    QVERIFY2(update.exitCode() == 0, update.readAllStandardError().constData());
    // A file that cannot be read yields its error as the one entry, so the comparison below fails
    // with the reason in sight.
    const auto sources_in = [](const QString &path) {
        QString error;
        QStringList sources;
        for (const CatalogueMessage &m : read_catalogue(path, &error))
            sources.append(m.source);
        return error.isEmpty() ? sources : QStringList{error};
    };
    // Compares the lists entry by entry, so order and repeats count too.
    QCOMPARE(sources_in(copy), sources_in(original));
}

QTEST_MAIN(WindowLanguageTest)
#include "tst_window_language.moc"
