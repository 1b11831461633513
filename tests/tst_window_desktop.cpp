// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The window as a desktop application: every text fits at the font chosen at start, in Chinese and
// in English, high-DPI screens, one-line key fields, the keyboard, Qt's own texts in Chinese,
// tooltips that show the frames, a receive view that can be read during traffic, the command line
// settled without a display, and --demo on the simulated module.

#include "command_frames.h"
#include "window_fixture.h"

#include "app/app_options.h"
#include "app/desktop_start.h"
#include "app/font_fit.h"
#include "app/window_language.h"
#include "commands/command_plan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

// The tests work at two levels. Some build a MainWindow in this process, often through
// WindowOnPty, where the test reads from the pty what the window sends and writes the answers
// itself. Others start the built console, or this test program again, as a child process and judge
// it by exit code, output, window size or entries in /proc. The font, the translators and the
// command response flags are shared by the whole process, so whatever a test changes there has to
// be put back before the next one runs.
Q_DECLARE_METATYPE(WindowLanguage)

namespace {

// Builds the text of a failure message, one line for each placement; an empty list gives an empty
// string. The ink is given by its top and bottom only, the room by left and right, then top and
// bottom.
QString describe(const QVector<TextPlacement> &placements)
{
    QStringList lines;
    for (const TextPlacement &p : placements) {
        lines.append(
            QStringLiteral("%1 \"%2\": line %3x%4 at %5,%6, ink %7..%8, room %9..%10 x %11..%12")
                .arg(p.widget, p.text)
                .arg(p.line.width())
                .arg(p.line.height())
                .arg(p.line.left())
                .arg(p.line.top())
                .arg(p.ink.top())
                .arg(p.ink.bottom())
                .arg(p.room.left())
                .arg(p.room.right())
                .arg(p.room.top())
                .arg(p.room.bottom()));
    }
    return lines.join(QLatin1Char('\n'));
}

QFont pixel_font(const QString &family, int pixels)
{
    // A size in pixels does not depend on the resolution of the screen, as one in points would, so
    // the sizes the tests name hold on every platform plugin.
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The first character of a one-line field is in view, at the left edge.
bool shows_first_character(QPlainTextEdit *field)
{
    // A new cursor stands at position 0. Its rectangle is in viewport coordinates, so it can be
    // held against the viewport's own rectangle: once the field has scrolled to the right, the
    // rectangle lies left of 0 and is no longer contained.
    QTextCursor start(field->document());
    const QRect first = field->cursorRect(start);
    return field->horizontalScrollBar()->value() == 0 && field->viewport()->rect().contains(first);
}

// The text of the line at the top of the receive view.
QString top_line(QPlainTextEdit *view)
{
    // The point is in viewport coordinates, a little inside the top left corner. The result is the
    // text of the whole block found there, not of one wrapped line.
    return view->cursorForPosition(QPoint(4, 4)).block().text();
}

// A process environment without any display: no X, no Wayland, no platform chosen.
QProcessEnvironment without_display()
{
    // Starts from the test's own environment, so that PATH and the like stay, and takes out what
    // could lead Qt to a display. A caller that wants one adds it afterwards, as the 192-dpi test
    // does with DISPLAY.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// The processes whose parent is the given one and whose program has the given name.
QList<qint64> children_named(qint64 parent, const QString &name)
{
    // Goes through /proc once. A folder that is no process drops out below, because its stat file
    // does not open or holds no name in parentheses; a process that ends during the walk is
    // skipped in the same way.
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...; the name may hold blanks and parentheses.
        const QString line = QString::fromLocal8Bit(stat.readAll());
        // The first opening and the last closing parenthesis enclose the name, even if it has
        // parentheses of its own. From "42 (mesh-module-sim) S 7 42" the name is cut out between
        // them, and close + 2 skips ") " so that the rest starts at the state: "S", "7", "42".
        const int open = line.indexOf(QLatin1Char('('));
        const int close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        // Field 1 of the rest is the parent's number, 7 in the example; a missing field reads as
        // 0. The kernel keeps only 15 characters of a program's name here, which "mesh-module-sim"
        // just fills: a longer name would have to be given in its cut form to match.
        if (line.mid(open + 1, close - open - 1) == name && rest.value(1).toLongLong() == parent)
            children.append(entry.toLongLong());
    }
    return children;
}

// The files and devices a process holds open.
QStringList open_files(qint64 pid)
{
    QStringList files;
    // Each entry in this folder is a link named after a descriptor. QDir::System is needed besides
    // QDir::Files, since terminals, pipes and sockets are no regular files and a pty would
    // otherwise be left out. A process that has gone gives an empty list.
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &descriptor : folder.entryInfoList(QDir::Files | QDir::System))
        files.append(descriptor.symLinkTarget());
    return files;
}

// An X server of its own (Xvfb) at a given resolution, for as long as the object lives.
class XServer
{
public:
    // Blocks until a server answers or the attempts are used up. On failure it leaves display
    // empty, which the caller has to check before using it.
    XServer(const QString &screen, int dpi)
    {
        // The server picks a free display and names it on the given descriptor. A display number
        // can still be taken by another user's server in the abstract socket namespace, which
        // then answers instead: such a server is kept running, so that the next one moves on.
        // Without -noreset the server resets when its last client leaves (the probe below), and
        // a client that connects meanwhile (the console) is dropped.
        for (int attempt = 0; attempt < 5 && display.isEmpty(); ++attempt) {
            auto server = std::make_unique<QProcess>();
            server->start(
                QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), screen, QStringLiteral("-dpi"), QString::number(dpi),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            // A server that cannot be started or names no display within 10 s ends the loop, since
            // further attempts are meant for display numbers that are taken. The QProcess is
            // destroyed on the way out, which kills a child that still runs.
            if (!server->waitForReadyRead(10000))
                break;
            // The server writes the bare number and a line break, so "7" becomes the display name
            // ":7".
            const QString candidate =
                QLatin1Char(':') + QString::fromLatin1(server->readLine().trimmed());
            // Ownership moves to the member before the checks, so a server that fails them still
            // holds its number during the next attempt and is ended by the destructor like the
            // accepted one.
            m_servers.push_back(std::move(server));
            // The order matters: announce_dpi() changes the resources of the server it talks to,
            // so it runs only once reachable() has found the expected screen there.
            if (reachable(candidate, screen) && announce_dpi(candidate, dpi))
                display = candidate;
        }
    }
    ~XServer()
    {
        for (const auto &server : m_servers) {
            // Asks each server to end and gives it 5 s. One that is still running after that is
            // killed when its QProcess is destroyed with the vector.
            server->terminate();
            server->waitForFinished(5000);
        }
    }

    // Name of the accepted server's display, such as ":7", or empty if none was accepted.
    QString display;

private:
    // Our own server answers, with the screen it was given.
    static bool reachable(const QString &candidate, const QString &screen)
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), candidate);
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        // Brings the screen into the form xdotool prints: "2560x1600x24" loses its depth and
        // becomes "2560 1600". A server that answers with another size is not accepted.
        const QString size =
            screen.section(QLatin1Char('x'), 0, 1).replace(QLatin1Char('x'), QLatin1Char(' '));
        return probe.waitForFinished(5000) && probe.exitCode() == 0 &&
               QString::fromLatin1(probe.readAllStandardOutput()).trimmed() == size;
    }

    // The resolution in the server's resources, as a desktop session sets it: Qt 6 takes its scale
    // from Xft.dpi, Qt 5 from the screen's size.
    static bool announce_dpi(const QString &candidate, int dpi)
    {
        QProcess xrdb;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), candidate);
        xrdb.setProcessEnvironment(environment);
        // With -nocpp the input is not sent through the C preprocessor, so none has to be
        // installed, and -merge adds the entry to the resources instead of replacing them.
        xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge")});
        if (!xrdb.waitForStarted(5000))
            return false;
        xrdb.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
        // xrdb reads its standard input up to the end. Without closing the channel it would wait
        // for more, and waitForFinished() below would run into its time limit.
        xrdb.closeWriteChannel();
        return xrdb.waitForFinished(5000) && xrdb.exitCode() == 0;
    }

    // Every server that named a display, owned here until the destructor ends it. If one was
    // accepted it is the last, because the loop stops there.
    std::vector<std::unique_ptr<QProcess>> m_servers;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills a table, and the slot without that ending runs once for each row, with init() and
// cleanup() around every run.
class WindowDesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Called before any window is built. The folder it returns is also handed to the child
        // processes below as XDG_CONFIG_HOME, so they do not work with the user's own settings.
        isolated_settings_folder();
        // The user's font, named rather than the platform's default, which differs between Qt
        // versions (offscreen: 17 px DejaVu Sans under Qt 5, 12 px under Qt 6).
        QApplication::setFont(pixel_font(QStringLiteral("DejaVu Sans"), 17));
        // Read back from the application rather than kept from the call above, so that cleanup()
        // restores exactly what the application held.
        m_user_font = QApplication::font();
    }
    // The flags belong to no window but to the process, so a test that ended before its answer
    // came would otherwise leave them to the next one.
    void init() { commands::reset_response_flags(); }
    // Runs after a failed test too, so a font chosen by apply_fitting_font() does not reach the
    // tests that count on 17 px.
    void cleanup() { QApplication::setFont(m_user_font); }

    void measure_finds_cut_texts_data();
    void measure_finds_cut_texts();
    void default_font_cuts_the_forms_texts();
    void every_text_fits_at_the_start_font_data();
    void every_text_fits_at_the_start_font();
    void every_text_fits_at_double_scale();
    void user_font_kept_when_it_fits_data();
    void user_font_kept_when_it_fits();
    void window_doubles_on_a192_dpi_screen_data();
    void window_doubles_on_a192_dpi_screen();
    void key_fields_show_the_key_from_its_start();
    void tab_leaves_the_typed_fields();
    void ctrl_return_sends_data();
    void ctrl_return_sends();
    void qt_texts_in_chinese();
    void no_qt_chinese_under_a_translated_window();
    void command_tooltips_show_the_frame_as_the_fields_stand();
    void guide_rows_have_tooltips();
    void view_stays_where_the_user_scrolled();
    void help_and_version_without_a_display_data();
    void help_and_version_without_a_display();
    void command_line_errors_without_a_display_data();
    void command_line_errors_without_a_display();
    void toolkit_options_left_to_the_toolkit_data();
    void toolkit_options_left_to_the_toolkit();
    void demo_runs_the_simulator_with_the_window_data();
    void demo_runs_the_simulator_with_the_window();

private:
    // The font set in initTestCase(), which each test starts with and cleanup() brings back.
    QFont m_user_font;
};

// Every kind of widget has a row with ample room and at least one that cuts the text by width or
// height, so a measure that always gives the same answer fails.
void WindowDesktopTest::measure_finds_cut_texts_data()
{
    QTest::addColumn<QString>("widgetClass");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fits");

    QTest::newRow("button, room to spare")
        << QStringLiteral("QPushButton") << QStringLiteral("Send") << QSize(200, 30) << true;
    QTest::newRow("button too narrow")
        << QStringLiteral("QPushButton") << QStringLiteral("WWWWWWWWWW") << QSize(60, 30) << false;
    QTest::newRow("button too low")
        << QStringLiteral("QPushButton") << QStringLiteral("Send") << QSize(200, 8) << false;
    QTest::newRow("check box, text under the indicator")
        << QStringLiteral("QCheckBox") << QStringLiteral("HEXHEX") << QSize(40, 20) << false;
    QTest::newRow("check box, room to spare")
        << QStringLiteral("QCheckBox") << QStringLiteral("HEX") << QSize(200, 20) << true;
    QTest::newRow("label too low")
        << QStringLiteral("QLabel") << QStringLiteral(u"应用密钥") << QSize(200, 7) << false;
    QTest::newRow("label too narrow")
        << QStringLiteral("QLabel") << QStringLiteral(u"应用密钥") << QSize(20, 30) << false;
    QTest::newRow("label") << QStringLiteral("QLabel") << QStringLiteral(u"应用密钥")
                           << QSize(200, 30) << true;
    QTest::newRow("combo item under the arrow")
        << QStringLiteral("QComboBox") << QStringLiteral("-10dbm") << QSize(30, 22) << false;
    QTest::newRow("combo item") << QStringLiteral("QComboBox") << QStringLiteral("-10dbm")
                                << QSize(200, 22) << true;
}

void WindowDesktopTest::measure_finds_cut_texts()
{
    QFETCH(QString, widgetClass);
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(bool, fits);

    // The parent has no layout and is never shown, so the probe keeps exactly the size the row
    // gives it.
    QWidget root;
    QWidget *widget = nullptr;
    if (widgetClass == QLatin1String("QPushButton")) {
        widget = new QPushButton(text, &root);
    } else if (widgetClass == QLatin1String("QCheckBox")) {
        widget = new QCheckBox(text, &root);
    } else if (widgetClass == QLatin1String("QLabel")) {
        widget = new QLabel(text, &root);
    } else {
        auto *combo = new QComboBox(&root);
        // The tested text is the second item while the first one is current, so measuring only the
        // item on display would miss it.
        combo->addItems({QStringLiteral("8dbm"), text});
        widget = combo;
    }
    widget->setObjectName(QStringLiteral("probe"));
    widget->setGeometry(QRect(QPoint(0, 0), size));
    const QFont font = pixel_font(QStringLiteral("DejaVu Sans"), 12);
    const QVector<TextPlacement> placements = place_texts(&root, font);
    // Without this check a measure that finds no text at all would pass the rows that expect a
    // fit, since it would report no misfits either.
    QVERIFY(!placements.isEmpty());
    QCOMPARE(misfits(&root, font).isEmpty(), fits);
}

void WindowDesktopTest::default_font_cuts_the_forms_texts()
{
    // The font the console used to take from the desktop, 9 pt at 100 dpi: the captions the
    // users saw cut are found cut.
    MainWindow window(QStringList(), [] { return QStringList(); });
    QStringList cut;
    // 9 pt at 100 dpi are 9 * 100 / 72 = 12.5 pixels, rounded to 13.
    for (const TextPlacement &p : misfits(&window, pixel_font(QStringLiteral("DejaVu Sans"), 13)))
        cut.append(p.widget);
    // Only these names have to be among the cut ones; further widgets in the list do not make the
    // test fail.
    for (const char *name : {"hexrev", "hexsend", "showtime", "get_ble_mac", "label_7"})
        QVERIFY2(cut.contains(QString::fromLatin1(name)), name);
}

void WindowDesktopTest::every_text_fits_at_the_start_font_data()
{
    // The enum travels through the table in a QVariant, which the metatype declaration at the top
    // of the file makes possible.
    QTest::addColumn<WindowLanguage>("language");
    QTest::newRow("Chinese") << WindowLanguage::Chinese;
    QTest::newRow("English") << WindowLanguage::English;
}

void WindowDesktopTest::every_text_fits_at_the_start_font()
{
    QFETCH(WindowLanguage, language);
    // The window's source texts are Chinese, so only English brings a catalogue and Chinese gives
    // null. A QTranslator takes itself out of the application when destroyed, so the catalogue
    // goes at the end of the row even if a check fails; declared before the window, it outlives
    // it.
    const std::unique_ptr<QTranslator> catalogue(install_window_language(language));
    QCOMPARE(catalogue != nullptr, language == WindowLanguage::English);
    // Comes after the catalogue, because the texts that have to fit are those of the language in
    // use, and before the window is built, which then starts out with the chosen font.
    apply_fitting_font();
    const QFont font = QApplication::font();
    // QFontInfo reports the font really used, which can differ from the one asked for.
    QVERIFY2(QFontInfo(font).pixelSize() >= kMinimumFontPixels,
             qPrintable(QString::number(QFontInfo(font).pixelSize())));

    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // every_text_fits_at_double_scale() runs this test in a child with the variable set to 2. The
    // check proves that the scale took effect; otherwise the child could pass at single scale.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(f.window->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());

    // One font for the whole window: no widget has one of its own.
    for (QWidget *widget : f.window->findChildren<QWidget *>()) {
        QCOMPARE(QFontInfo(widget->font()).family(), QFontInfo(font).family());
        QCOMPARE(QFontInfo(widget->font()).pixelSize(), QFontInfo(font).pixelSize());
    }

    const QVector<TextPlacement> placements = place_texts(f.window.get(), font);
    // Every widget that shows text is measured: the form, the tool bar, the status bar.
    QStringList measured;
    // A placement's widget name can carry a further part after "#"; the part before it is the
    // object name that the checks below look for.
    for (const TextPlacement &p : placements)
        measured.append(p.widget.section(QLatin1Char('#'), 0, 0));
    for (QWidget *widget : f.window->findChildren<QWidget *>()) {
        // Widgets marked with this property need not be measured.
        if (widget->property(kTextsFromOutside).toBool())
            continue;
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        const auto *label = qobject_cast<QLabel *>(widget);
        // Buttons and labels count only if they show text, combo boxes in any case. Tool buttons
        // are passed over here.
        if ((button && !button->text().isEmpty() && !qobject_cast<QToolButton *>(widget)) ||
            (label && !label->text().isEmpty()) || qobject_cast<QComboBox *>(widget))
            QVERIFY2(measured.contains(widget->objectName()), qPrintable(widget->objectName()));
    }
    for (const char *name : {"help", "use_doc", "send_count_label", "receive_count_label",
                             "listWidget", "listWidget_2", "tableWidget", "spinBox", "group_id"})
        QVERIFY2(measured.contains(QString::fromLatin1(name)), name);
    // A lower bound, not the exact number: new texts do not break the test, but a measure that
    // loses part of the window does.
    QVERIFY(placements.size() >= 49);

    const QVector<TextPlacement> cut = misfits(f.window.get(), font);
    QVERIFY2(cut.isEmpty(), qPrintable(QFontInfo(font).family() + QStringLiteral(" ") +
                                       QString::number(QFontInfo(font).pixelSize()) +
                                       QStringLiteral(" px:\n") + describe(cut)));
}

// Runs the test program a second time, because Qt reads the scale factor when the application
// starts and this process is already running. The slot's name as the argument limits the child to
// that one test with both of its rows.
void WindowDesktopTest::every_text_fits_at_double_scale()
{
    // What a 192-dpi screen does with high-DPI scaling: every length doubled, the fonts with it.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("every_text_fits_at_the_start_font")});
    // Also covers the start: a child that could not be started makes this return false.
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(child.exitCode() == 0, output.constData());
    for (const char *language : {"Chinese", "English"}) {
        // The exit code counts failures, so a row that was skipped or never ran would leave it at
        // 0. Asking for the PASS line of each language makes sure that both really ran.
        QVERIFY2(output.contains(QByteArray("PASS   : WindowDesktopTest::"
                                            "every_text_fits_at_the_start_font(") +
                                 language + ')'),
                 output.constData());
    }
}

// A font is kept only if it both fits and reaches the smallest size allowed. The 8 px row fits and
// is still replaced, the 17 px row is large enough and is still replaced.
void WindowDesktopTest::user_font_kept_when_it_fits_data()
{
    QTest::addColumn<QFont>("user");
    QTest::addColumn<bool>("kept");

    const QString family = QStringLiteral("WenQuanYi Micro Hei");
    QTest::newRow("fits at 10 px") << pixel_font(family, 10) << true;
    QTest::newRow("too large") << pixel_font(family, 17) << false;
    QTest::newRow("fits but below 10 px") << pixel_font(family, 8) << false;
    QTest::newRow("another family, too large")
        << pixel_font(QStringLiteral("DejaVu Sans"), 13) << false;
}

void WindowDesktopTest::user_font_kept_when_it_fits()
{
    QFETCH(QFont, user);
    QFETCH(bool, kept);
    // Without the family Qt would quietly take another one with other widths, and the expected
    // results of the rows would mean nothing.
    if (!QFontDatabase().families().contains(user.family()))
        QSKIP("font not installed: scripts/deps.sh installs it");
    MainWindow window(QStringList(), [] { return QStringList(); });
    const QFont chosen = choose_application_font(&window, user, fallback_font_families());
    QCOMPARE(chosen == user, kept);
    QVERIFY(QFontInfo(chosen).pixelSize() >= kMinimumFontPixels);
    // The choice never grows past the user's size unless the minimum demands it. A user font of 17
    // px may end anywhere from the minimum to 17; for the 8 px row both limits meet at the
    // minimum, so the size is settled.
    QVERIFY(QFontInfo(chosen).pixelSize() <= qMax(kMinimumFontPixels, QFontInfo(user).pixelSize()));
    QVERIFY2(misfits(&window, chosen).isEmpty(), qPrintable(describe(misfits(&window, chosen))));
}

// The second size is exactly twice the first: 2 * 953 = 1906 and 2 * 607 = 1214.
void WindowDesktopTest::window_doubles_on_a192_dpi_screen_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("geometry");
    QTest::newRow("96 dpi") << 96 << QStringLiteral("953x607");
    QTest::newRow("192 dpi") << 192 << QStringLiteral("1906x1214");
}

void WindowDesktopTest::window_doubles_on_a192_dpi_screen()
{
    QFETCH(int, dpi);
    QFETCH(QString, geometry);

    // The real program on a real X server of that resolution, as a user starts it.
    XServer server(QStringLiteral("2560x1600x24"), dpi);
    QVERIFY2(!server.display.isEmpty(), "Xvfb did not start");
    QProcessEnvironment environment = without_display();
    // without_display() has removed what the test inherited, so the console can only appear on
    // this server.
    environment.insert(QStringLiteral("DISPLAY"), server.display);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), isolated_settings_folder());
    QProcess console;
    console.setProcessEnvironment(environment);
    // Names a port that does not exist: the window has to come up without a device.
    console.start(QStringLiteral(MESH_CONSOLE_PATH), {QStringLiteral("/dev/mesh-console-no-port")});
    QVERIFY(console.waitForStarted());

    QString size;
    QString answer;
    // The console needs an unknown time to show its window, so a fresh query runs on each round
    // until one succeeds or 15 s have passed. The search hands the windows it found to
    // getwindowgeometry through "%@"; with none found there is no "Geometry: " in the answer.
    const bool found = QTest::qWaitFor(
        [&] {
            QProcess query;
            query.setProcessEnvironment(environment);
            query.setProcessChannelMode(QProcess::MergedChannels);
            query.start(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("BLE_VARLO"),
                         QStringLiteral("getwindowgeometry"), QStringLiteral("%@")});
            query.waitForFinished(5000);
            answer = QString::fromLatin1(query.readAll());
            const int at = answer.indexOf(QStringLiteral("Geometry: "));
            if (at < 0)
                return false;
            // "Geometry: " has 10 characters, so what follows up to the line break is the size,
            // for example "953x607". If several windows match, the first one counts.
            size = answer.mid(at + 10).section(QLatin1Char('\n'), 0, 0).trimmed();
            return true;
        },
        15000);
    // Ended before the checks, since a failing QVERIFY2 leaves the function at once. It also
    // completes the error output that goes into the message.
    console.terminate();
    console.waitForFinished(5000);
    QVERIFY2(found, qPrintable(QStringLiteral("the window did not appear on ") + server.display +
                               QStringLiteral(": ") + answer +
                               QString::fromLocal8Bit(console.readAllStandardError())));
    QCOMPARE(size, geometry);
}

void WindowDesktopTest::key_fields_show_the_key_from_its_start()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *appkey = f.widget<QPlainTextEdit>("appkey");
    auto *netkey = f.widget<QPlainTextEdit>("netkey");
    for (QPlainTextEdit *field : {appkey, netkey}) {
        QCOMPARE(field->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(field->document()->firstBlock().layout()->lineCount(), 1);
        QVERIFY2(shows_first_character(field), qPrintable(field->objectName()));
    }
    // At this test's font the key is wider than its field: only scrolling shows its start.
    QVERIFY(appkey->fontMetrics().horizontalAdvance(kStartKey) > appkey->viewport()->width());

    // A key read fills the field and leaves it at the first byte, also while the field has the
    // keyboard focus.
    QApplication::setActiveWindow(f.window.get());
    // A widget gets the keyboard focus only in an active window, so the test waits for that before
    // it relies on setFocus().
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    appkey->setFocus();
    QTest::mouseClick(f.widget<QPushButton>("get_app_key"), Qt::LeftButton);
    // The click can take the focus to the button, so the field gets it back before the answer is
    // written.
    appkey->setFocus();
    // The request is read first and answered afterwards, so the 16 key bytes below arrive as the
    // answer to a command that is under way.
    QCOMPARE(f.pty.read_at_least(3, 2000), QByteArray::fromHex("E9FFAB"));
    QVERIFY(f.pty.write(QByteArray::fromHex("00112233445566778899AABBCCDDEEFF")));
    // The expected text has two capital hex digits and a blank for each byte, the last one
    // included.
    const QString read = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ");
    QVERIFY(QTest::qWaitFor([&] { return appkey->toPlainText() == read; }, 2000));
    QTest::qWait(100); // laid out and painted
    QCOMPARE(appkey->document()->firstBlock().layout()->lineCount(), 1);
    QVERIFY(shows_first_character(appkey));

    // A set leaves it at the first byte as well, wherever the user typed.
    netkey->moveCursor(QTextCursor::End);
    // Shows that the cursor at the end really scrolled the field, so the same check after the set
    // is not true from the beginning.
    QVERIFY(!shows_first_character(netkey));
    // Has to exist before the click, because the question comes up while the click is being
    // handled and waits for its answer there.
    QuestionAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(f.widget<QPushButton>("set_net_key"), Qt::LeftButton);
    // The frame has 19 bytes, three in front and the 16 of the key. Only the first three are
    // compared, as this test is about the field and not about the key sent.
    QCOMPARE(f.pty.read_at_least(19, 2000).left(3), QByteArray::fromHex("E9FF09"));
    QVERIFY(shows_first_character(netkey));
}

void WindowDesktopTest::tab_leaves_the_typed_fields()
{
    WindowOnPty f;
    f.window->show();
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // A text field normally takes Tab as a character to type. Both sides are checked for each
    // field: the text is unchanged and the focus has moved on.
    for (const char *name : {"netkey", "appkey", "led_addr", "group_id"}) {
        auto *field = f.widget<QPlainTextEdit>(name);
        field->setFocus();
        QVERIFY2(QTest::qWaitFor([&] { return field->hasFocus(); }, 1000), name);
        const QString before = field->toPlainText();
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->toPlainText(), before);
        QVERIFY2(!field->hasFocus(), name);
    }
}

void WindowDesktopTest::ctrl_return_sends_data()
{
    // Return and the Enter of the keypad are two different keys in Qt, so a shortcut for one does
    // not cover the other. The key is stored as an int and turned back where it is pressed.
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return);
    QTest::newRow("Ctrl+Enter on the keypad") << int(Qt::Key_Enter);
}

void WindowDesktopTest::ctrl_return_sends()
{
    QFETCH(int, key);
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.window->show();
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto *send = f.widget<QPlainTextEdit>("send");
    send->setPlainText(QStringLiteral("AA 09 01"));
    send->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return send->hasFocus(); }, 1000));
    // Created before the key is pressed, so it counts from zero. Exactly one signal is expected:
    // two handlers reacting to the same key would show up as two sends.
    QSignalSpy sends(f.window.get(), &MainWindow::my_send_signals);
    QTest::keyClick(send, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(sends.size(), 1);
    QCOMPARE(f.pty.read_at_least(3, 2000), QByteArray::fromHex("AA0901"));
    // The key sends; it types no line break.
    QCOMPARE(send->toPlainText(), QStringLiteral("AA 09 01"));
    // Return alone still breaks the line.
    QTest::keyClick(send, Qt::Key_Return);
    QCOMPARE(sends.size(), 1);
    QVERIFY(send->toPlainText().contains(QLatin1Char('\n')));
}

void WindowDesktopTest::qt_texts_in_chinese()
{
    QTranslator *translator = install_qt_translations();
    QVERIFY2(translator, "qttranslations5-l10n not installed (scripts/deps.sh installs it)");
    // The window, the box and the menu are made after the translator is installed, so that Qt
    // looks up their standard texts through it.
    MainWindow window(QStringList(), [] { return QStringList(); });
    QMessageBox box(QMessageBox::Information, QStringLiteral(u"提示"),
                    QStringLiteral(u"串口打开失败"), QMessageBox::Ok, &window);
    const QString ok = box.button(QMessageBox::Ok)->text();
    // createStandardContextMenu() leaves the menu to the caller, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(
        window.findChild<QPlainTextEdit *>(QStringLiteral("send"))->createStandardContextMenu());
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries.append(action->text().section(QLatin1Char('\t'), 0, 0)); // less the shortcut
    // Removed and deleted before the comparisons: a failing one returns at once and would leave
    // Qt's Chinese texts to the tests that follow. The texts to compare were copied before.
    QCoreApplication::removeTranslator(translator);
    delete translator;

    QCOMPARE(ok, QStringLiteral(u"确定"));
    QVERIFY2(entries.contains(QStringLiteral(u"复制(&C)")),
             qPrintable(entries.join(QLatin1Char('|'))));
    QVERIFY(entries.contains(QStringLiteral(u"粘贴(&P)")));
}

void WindowDesktopTest::no_qt_chinese_under_a_translated_window()
{
    // A catalogue that puts the window into English: Qt's own texts stay English too.
    class English : public QTranslator
    {
    public:
        QString translate(const char *context, const char *source, const char *, int) const override
        {
            // Only this one caption is translated. For everything else a null string tells Qt that
            // this catalogue has no entry. That single caption has to be enough for
            // install_qt_translations() to install nothing and return null.
            if (qstrcmp(context, "MainWindow") == 0 &&
                QString::fromUtf8(source) == QStringLiteral(u"发送"))
                return QStringLiteral("Send");
            return QString();
        }
        // A QTranslator that has loaded no file calls itself empty, and installTranslator() then
        // reports failure. This one has its text in code, so it says otherwise.
        bool isEmpty() const override { return false; }
    } english;
    QCoreApplication::installTranslator(&english);
    QTranslator *translator = install_qt_translations();
    // Comes before the check, which may leave the function, so that the English caption stays with
    // this test.
    QCoreApplication::removeTranslator(&english);
    QVERIFY(!translator);
}

void WindowDesktopTest::command_tooltips_show_the_frame_as_the_fields_stand()
{
    WindowOnPty f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Hands the button a tooltip event directly, without the pointer and its delay. sendEvent()
    // returns after the event has been handled, so the text read afterwards is the one composed
    // for it.
    auto tooltip_of = [&](const char *name) {
        auto *button = f.widget<QPushButton>(name);
        const QPoint at = button->rect().center();
        QHelpEvent event(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &event);
        return button->toolTip();
    };
    auto *address = f.widget<QPlainTextEdit>("led_addr");

    address->setPlainText(QStringLiteral("0003"));
    QString tip = tooltip_of("led1on");
    // The address "0003" stands in the frame as the bytes 00 03 after E8 FF; further down "0a1B"
    // becomes 0A 1B, whatever the case it was typed in.
    QVERIFY2(tip.endsWith(QStringLiteral("\nFrame: E8 FF 00 03 82 03 01")), qPrintable(tip));
    QVERIFY(tip.startsWith(QStringLiteral("Switches the light of the node")));
    QTRY_COMPARE(QToolTip::text(), tip);

    // Composed when it opens: a new address, a new frame.
    address->setPlainText(QStringLiteral("0a1B"));
    tip = tooltip_of("led1on");
    QVERIFY2(tip.endsWith(QStringLiteral("\nFrame: E8 FF 0A 1B 82 03 01")), qPrintable(tip));
    // Index 4 of the box appears as the last byte, 04, of the frame.
    f.widget<QComboBox>("rf_power_box")->setCurrentIndex(4);
    tip = tooltip_of("set_rf_power");
    QVERIFY2(tip.endsWith(QStringLiteral("\nFrame: AA 03 04")), qPrintable(tip));

    // "G" is no hex digit, so there is no frame to show and the tooltip has to say what the field
    // needs instead.
    address->setPlainText(QStringLiteral("00G3"));
    tip = tooltip_of("del_node");
    QVERIFY2(tip.contains(QStringLiteral("node address field needs exactly four hex digits")),
             qPrintable(tip));
    QVERIFY(!tip.contains(QStringLiteral("Frame:")));

    // Every command button has one, in English.
    for (const CommandFrame &button : command_frames()) {
        // The address field still holds "00G3" here, so even the buttons that cannot build a frame
        // must have a text.
        tip = tooltip_of(button.object_name);
        QVERIFY2(!tip.isEmpty(), button.object_name);
        // The two encodings agree only for plain ASCII: a Chinese character becomes a single
        // question mark in Latin-1 but several bytes in UTF-8.
        QVERIFY2(tip.toLatin1() == tip.toUtf8(), button.object_name);
    }
}

void WindowDesktopTest::guide_rows_have_tooltips()
{
    MainWindow window(QStringList(), [] { return QStringList(); });
    auto *modules = window.findChild<QListWidget *>(QStringLiteral("listWidget"));
    auto *gateway = window.findChild<QListWidget *>(QStringLiteral("listWidget_2"));
    // Unlike the buttons, the rows have their tooltip as soon as the window is built; no tooltip
    // event is sent first.
    QVERIFY(modules->item(0)->toolTip().endsWith(QStringLiteral("\nFrame: AA 01 02")));
    QVERIFY(gateway->item(7)->toolTip().endsWith(QStringLiteral("\nFrame: E8 FF 00 03 82 4B")));
    for (QListWidget *list : {modules, gateway}) {
        for (int row = 0; row < list->count(); ++row)
            QVERIFY2(!list->item(row)->toolTip().isEmpty(), qPrintable(QString::number(row)));
    }
}

void WindowDesktopTest::view_stays_where_the_user_scrolled()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *view = f.widget<QPlainTextEdit>("revdata");
    // With the hex view off, the digits sent below appear in the view as they are, so numbers can
    // be searched for.
    f.widget<QCheckBox>("hexrev")->setChecked(false);
    QScrollBar *bar = view->verticalScrollBar();
    int sent = 0;
    // Sends running four-digit numbers. The count goes on from one call to the next: 120, 80 and
    // 40 chunks make 240, so the last one is "0239". The short waits let the window handle the
    // traffic as it comes.
    auto feed = [&](int chunks) {
        for (int i = 0; i < chunks; ++i, ++sent) {
            QVERIFY(f.pty.write(QByteArray::number(sent).rightJustified(4, '0')));
            QTest::qWait(10);
        }
    };
    // Several screens of lines, the view following them.
    feed(120);
    // Makes sure there is enough to scroll: half of more than 60 lies well away from the bottom.
    QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > 60; }, 3000));
    QTRY_COMPARE(bar->value(), bar->maximum());

    // The user drags the slider up to read; lines keep coming for longer than the paint periods.
    bar->setSliderPosition(bar->maximum() / 2);
    const int reading_at = bar->value();
    const QString reading = top_line(view);
    const int maximum_before = bar->maximum();
    feed(80);
    QTest::qWait(600);
    // Proves that lines did arrive in the meantime; otherwise an unmoved view would say nothing.
    QVERIFY(bar->maximum() > maximum_before);
    QCOMPARE(bar->value(), reading_at);
    // The position alone is not enough: if lines were dropped at the top, the same value would
    // show other text.
    QCOMPARE(top_line(view), reading);
    // A send's echo does not pull the view down either.
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01"));
    QTest::mouseClick(f.widget<QPushButton>("senddata"), Qt::LeftButton);
    QCOMPARE(bar->value(), reading_at);

    // Back at the bottom, the view follows again.
    bar->setSliderPosition(bar->maximum());
    feed(40);
    QTRY_VERIFY(view->toPlainText().contains(QStringLiteral("0239")));
    QTRY_COMPARE(bar->value(), bar->maximum());
}

// Each row gives the arguments and a piece of text that the standard output has to contain. The
// "--help" rows ask once for the usage line and once for an option.
void WindowDesktopTest::help_and_version_without_a_display_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");

    const QString usage = QStringLiteral("[PORT...]");
    const QString version = QStringLiteral("mesh-console " MESH_CONSOLE_VERSION);
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage;
    QTest::newRow("--help names --baud")
        << QStringList{QStringLiteral("--help")} << QStringLiteral("--baud <RATE>");
    QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")} << usage;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << version;
    QTest::newRow("after a port") << QStringList{QStringLiteral("/dev/ttyUSB0"),
                                                 QStringLiteral("--version")}
                                  << version;
    // Qt's own options before it are no answer of their own: -reverse is not -v, -stylesheet not
    // -h.
    QTest::newRow("after Qt's options")
        << QStringList{QStringLiteral("-reverse"), QStringLiteral("-stylesheet"),
                       QStringLiteral("none.qss"), QStringLiteral("-platform"),
                       QStringLiteral("xcb"),      QStringLiteral("--help")}
        << usage;
}

void WindowDesktopTest::help_and_version_without_a_display()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    QProcess console;
    console.setProcessEnvironment(without_display());
    console.start(QStringLiteral(MESH_CONSOLE_PATH), arguments);
    // A console that went on to open a window instead of answering would not end by itself and
    // would fail here after 10 s.
    QVERIFY(console.waitForFinished(10000));
    const QString output = QString::fromLocal8Bit(console.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(console.readAllStandardError());
    // Qt aborts the program when it finds no display, which would show as a crash here. A normal
    // end means that the answer came before that point.
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QVERIFY2(console.exitCode() == 0, qPrintable(errors));
    QVERIFY2(output.contains(answer), qPrintable(output));
}

// The expected texts are the start of the message, without the program's name in front, which the
// test adds. Zero is the value just below the accepted range of rates.
void WindowDesktopTest::command_line_errors_without_a_display_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus")} << QStringLiteral("Unknown option 'bogus'.");
    QTest::newRow("unknown option, one dash")
        << QStringList{QStringLiteral("-bogus")} << QStringLiteral("Unknown option 'bogus'.");
    QTest::newRow("missing value")
        << QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("--log")}
        << QStringLiteral("Missing value after '--log'.");
    QTest::newRow("unknown language") << QStringList{QStringLiteral("--lang"), QStringLiteral("fr")}
                                      << QStringLiteral("--lang takes zh or en, not 'fr'.");
    QTest::newRow("baud rate that is no rate")
        << QStringList{QStringLiteral("--baud"), QStringLiteral("fast")}
        << QStringLiteral("--baud takes a rate in bit/s from 1 to 4000000, for example 115200, "
                          "not 'fast'.");
    QTest::newRow("baud rate zero")
        << QStringList{QStringLiteral("--baud=0"), QStringLiteral("/dev/ttyUSB0")}
        << QStringLiteral("--baud takes a rate in bit/s from 1 to 4000000, for example 115200, "
                          "not '0'.");
    QTest::newRow("baud rate missing")
        << QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("--baud")}
        << QStringLiteral("Missing value after '--baud'.");
    QTest::newRow("value to a switch") << QStringList{QStringLiteral("--keep-open=yes")}
                                       << QStringLiteral("Unexpected value after '--keep-open'.");
    QTest::newRow("among Qt's options")
        << QStringList{QStringLiteral("-platform"),     QStringLiteral("offscreen"),
                       QStringLiteral("-style=fusion"), QStringLiteral("-reverse"),
                       QStringLiteral("--bogus"),       QStringLiteral("/dev/ttyUSB0")}
        << QStringLiteral("Unknown option 'bogus'.");
    // As the last argument the option has no value to go with it, so it is not taken out as one of
    // Qt's and the console's own parser reports it as unknown.
    QTest::newRow("Qt's option without its value")
        << QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("-platform")}
        << QStringLiteral("Unknown option 'platform'.");
}

void WindowDesktopTest::command_line_errors_without_a_display()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QProcess console;
    console.setProcessEnvironment(without_display());
    console.start(QStringLiteral(MESH_CONSOLE_PATH), arguments);
    QVERIFY(console.waitForFinished(10000));
    const QString errors = QString::fromLocal8Bit(console.readAllStandardError());
    // A usage error, not an abort for want of a display.
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QVERIFY2(console.exitCode() == 1, qPrintable(errors));
    // The message has to be the very first thing on the error output, so no warning of the toolkit
    // may come before it.
    QVERIFY2(errors.startsWith(QStringLiteral("mesh-console: ") + error), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("--help")), qPrintable(errors));
    // Errors go to the error output alone.
    QVERIFY(console.readAllStandardOutput().isEmpty());
}

// These rows call the filter directly, without a process. The first element is the program's name,
// and it has to stay in place.
void WindowDesktopTest::toolkit_options_left_to_the_toolkit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("ours");

    const QString program = QStringLiteral("mesh-console");
    QTest::newRow("platform and a port")
        << QStringList{program, QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("/dev/ttyUSB0")}
        << QStringList{program, QStringLiteral("/dev/ttyUSB0")};
    QTest::newRow("one dash or two, value apart or after =")
        << QStringList{program,
                       QStringLiteral("--platform"),
                       QStringLiteral("xcb"),
                       QStringLiteral("-style=fusion"),
                       QStringLiteral("--stylesheet"),
                       QStringLiteral("a.qss"),
                       QStringLiteral("-reverse"),
                       QStringLiteral("--log"),
                       QStringLiteral("session.log")}
        << QStringList{program, QStringLiteral("--log"), QStringLiteral("session.log")};
    // The argument after an option that takes a value goes away with it, whatever it looks like:
    // "--demo" is the window title here and must not start the demo.
    QTest::newRow("a value that looks like an option")
        << QStringList{program, QStringLiteral("-qwindowtitle"), QStringLiteral("--demo")}
        << QStringList{program};
    QTest::newRow("missing value left for the parser")
        << QStringList{program, QStringLiteral("--keep-open"), QStringLiteral("-platform")}
        << QStringList{program, QStringLiteral("--keep-open"), QStringLiteral("-platform")};
    // -reverse takes no value, so the form with "=1" is not Qt's option and stays in the list.
    QTest::newRow("unknown ones left for the parser")
        << QStringList{program, QStringLiteral("-bogus"), QStringLiteral("--reverse=1")}
        << QStringList{program, QStringLiteral("-bogus"), QStringLiteral("--reverse=1")};
    // Everything after "--" is an argument and no option, so "-reverse" stays, and so does "--"
    // itself.
    QTest::newRow("nothing after --")
        << QStringList{program, QStringLiteral("--"), QStringLiteral("-reverse")}
        << QStringList{program, QStringLiteral("--"), QStringLiteral("-reverse")};
}

void WindowDesktopTest::toolkit_options_left_to_the_toolkit()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, ours);
    QCOMPARE(without_toolkit_options(arguments), ours);
}

void WindowDesktopTest::demo_runs_the_simulator_with_the_window_data()
{
    QTest::addColumn<QString>("simulator"); // where it is: beside, path or nowhere

    QTest::newRow("next to the program") << QStringLiteral("beside");
    QTest::newRow("on PATH") << QStringLiteral("path");
    QTest::newRow("nowhere") << QStringLiteral("nowhere");
}

void WindowDesktopTest::demo_runs_the_simulator_with_the_window()
{
    QFETCH(QString, simulator);
    // Declared first, so the folder is removed only after the console's QProcess has been
    // destroyed.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcessEnvironment environment = without_display();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), isolated_settings_folder());
    environment.insert(QStringLiteral("TMPDIR"), folder.path()); // the simulator's log goes there
    // A fixed search path keeps a simulator installed elsewhere on the tester's own PATH from
    // being found in the other two rows.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    QString program = QStringLiteral(MESH_CONSOLE_PATH);
    if (simulator == QLatin1String("beside")) {
        // As installed: the console and the simulator in one folder.
        program = folder.filePath(QStringLiteral("mesh-console"));
        // The console is copied, not linked: a program started through a link is reported by the
        // system under the real file's folder, and it would then not seem to lie next to the
        // simulator. For the simulator a link will do.
        QVERIFY(QFile::copy(QStringLiteral(MESH_CONSOLE_PATH), program));
        QVERIFY(QFile::link(QStringLiteral(MESH_MODULE_SIM_PATH),
                            folder.filePath(QStringLiteral("mesh-module-sim"))));
    } else if (simulator == QLatin1String("path")) {
        environment.insert(QStringLiteral("PATH"),
                           QFileInfo(QStringLiteral(MESH_MODULE_SIM_PATH)).absolutePath() +
                               QStringLiteral(":/usr/bin:/bin"));
    }

    // No display but Qt's own option for one: it passes the early check.
    QProcess console;
    console.setProcessEnvironment(environment);
    const QString session_log = folder.filePath(QStringLiteral("session.log"));
    console.start(program, {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                            QStringLiteral("--demo"), QStringLiteral("--log"), session_log});
    QVERIFY(console.waitForStarted());
    if (simulator == QLatin1String("nowhere")) {
        // Without a simulator the console has to give up by itself, with a message and exit code
        // 1, and not open a window without the demo.
        QVERIFY(console.waitForFinished(10000));
        const QString errors = QString::fromLocal8Bit(console.readAllStandardError());
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QVERIFY2(console.exitCode() == 1, qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("mesh-module-sim is neither next to")),
                 qPrintable(errors));
        return;
    }

    // Takes the device from the console's message: of "simulated module is on /dev/pts/7;" the
    // group holds "/dev/pts/7".
    static const QRegularExpression announced(QStringLiteral("simulated module is on (\\S+);"));
    QString errors;
    QString device;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // Reading empties the buffer and the message can arrive in pieces, so the
                     // output is collected and searched as a whole on each round.
                     errors += QString::fromLocal8Bit(console.readAllStandardError());
                     device = announced.match(errors).captured(1);
                     // Also stops waiting when the console has ended; the check after the wait
                     // then fails at once with its output instead of after 15 s.
                     return !device.isEmpty() || console.state() == QProcess::NotRunning;
                 },
                 15000) &&
                 !device.isEmpty(),
             qPrintable(errors));
    const QList<qint64> simulators =
        children_named(console.processId(), QStringLiteral("mesh-module-sim"));
    // Exactly one child: a demo that started a second simulator would fail here.
    QCOMPARE(simulators.size(), 1);
    // The simulator serves that device: it holds its slave end open.
    QVERIFY(open_files(simulators.first()).contains(device));
    // The window opens the device at start, as it opens the first port named.
    QVERIFY2(
        QTest::qWaitFor([&] { return open_files(console.processId()).contains(device); }, 10000),
        qPrintable(device + QLatin1Char(' ') +
                   open_files(console.processId()).join(QLatin1Char(' '))));

    // The view says which port opened and that it is the simulated module, with its log.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Opened anew on every round, since the console is still writing to it.
            QFile file(session_log);
            return file.open(QIODevice::ReadOnly) &&
                   QString::fromUtf8(file.readAll())
                       .contains(QStringLiteral(u"提示：串口 %1 已打开：模拟模块").arg(device));
        },
        5000));

    // SIGTERM closes the window as the user would; the simulator ends with it.
    QCOMPARE(::kill(pid_t(console.processId()), SIGTERM), 0);
    QVERIFY(console.waitForFinished(10000));
    // Adds what was written since the device was found, so the message about the log is found
    // below whenever it came.
    errors += QString::fromLocal8Bit(console.readAllStandardError());
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QVERIFY2(console.exitCode() == 0, qPrintable(errors));
    // A process that has ended but was not yet waited for still has its entry in /proc, so this
    // also requires that the simulator was collected.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(simulators.first())));
    // Stopped by the console's signal, not killed: its log, named at start, ends that way.
    const QStringList logs =
        QDir(folder.path()).entryList({QStringLiteral("mesh-module-sim-*.log")}, QDir::Files);
    // The folder is new for each row and serves as the simulator's TMPDIR, so one run leaves
    // exactly one log in it.
    QCOMPARE(logs.size(), 1);
    QVERIFY2(errors.contains(folder.filePath(logs.first())), qPrintable(errors));
    QFile view_log(session_log);
    QVERIFY(view_log.open(QIODevice::ReadOnly));
    // The path of the log has to be told twice: on the error output, for whoever started the
    // console in a terminal, and in the view, whose text the session log holds.
    QVERIFY(QString::fromUtf8(view_log.readAll()).contains(folder.filePath(logs.first())));
    QFile log(folder.filePath(logs.first()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    QVERIFY2(text.contains(QStringLiteral("serving ")) &&
                 text.trimmed().endsWith(QStringLiteral("stopped")),
             qPrintable(text));
}

// Creates the QApplication and passes the command line on to Qt Test, which the run at double
// scale needs in order to pick its single test.
QTEST_MAIN(WindowDesktopTest)
#include "tst_window_desktop.moc"
