// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The receive view's find bar in the real window: text and hex, next and previous, match case,
// wrapping at the ends, the match highlighted and in sight, on a full view of 100 000 lines.

#include "window_fixture.h"

#include "app/find_bar.h"
#include "app/receive_view.h"
#include "base/console_limits.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

namespace {

// A full view: one line fewer than the bound, which counts the empty line after the last break.
constexpr int kFullViewLines = console::kReceiveViewMaxLines - 1;
// Lines that hold a note with "Needle" (one of them in lower case) instead of received bytes.
constexpr int kNeedleLines[] = {10, 50000, 70000, 99995};
constexpr int kLowerCaseNeedleLine = 70000;

// Received line n carries the bytes of n (four, most significant first) and sixteen 11s, so a hex
// search for the four bytes finds the one line n.
QString receive_line(int n)
{
    if (std::find(std::begin(kNeedleLines), std::end(kNeedleLines), n) != std::end(kNeedleLines)) {
        const QString word =
            n == kLowerCaseNeedleLine ? QStringLiteral("needle") : QStringLiteral("Needle");
        return QStringLiteral(u"[12:00:00] 提示：%1 %2\r\n").arg(word).arg(n);
    }
    QByteArray bytes(4, 0);
    bytes[0] = char(n >> 24);
    bytes[1] = char(n >> 16);
    bytes[2] = char(n >> 8);
    bytes[3] = char(n);
    bytes += QByteArray(16, 0x11);
    return QStringLiteral(u"[12:00:00] 收<-：") + QString::fromLatin1(bytes.toHex(' ').toUpper()) +
           QStringLiteral(" \r\n");
}

QString found(int block, bool wrapped)
{
    return QStringLiteral("%1%2").arg(block).arg(wrapped ? QStringLiteral(" wrapped") : QString());
}

} // namespace

class WindowFindTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.reset(); }
    void init();
    void cleanup();

    void ctrl_f_opens_and_escape_closes();
    void next_across_a_full_view_data();
    void next_across_a_full_view();
    void previous_goes_back_and_wraps();
    void no_match_data();
    void no_match();
    void typing_grows_the_match();
    void find_time_on_a_full_view();
    void open_bar_keeps_the_match_in_sight();

private:
    template <typename T> T *widget(const char *name) const { return m_fixture->widget<T>(name); }
    FindBar *bar() const { return m_fixture->window->findChild<FindBar *>(); }
    QPlainTextEdit *view() const { return widget<QPlainTextEdit>("revdata"); }
    void fill_view(int lines);
    void set_find(const QString &text, bool hex, bool match_case);
    // Where the shown match stands, as "block" or "block wrapped", checked for being the one
    // highlighted and in sight.
    QString shown_match();

    std::unique_ptr<WindowOnPty> m_fixture;
};

void WindowFindTest::initTestCase()
{
    m_fixture = std::make_unique<WindowOnPty>();
    // Open first: the note that says so would otherwise land in the middle of the filling.
    QVERIFY(m_fixture->wait_until_open());
    m_fixture->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window.get()));
    fill_view(kFullViewLines);
    QCOMPARE(view()->blockCount(), kFullViewLines + 1);
}

void WindowFindTest::init()
{
    QVERIFY(bar());
    QVERIFY(!bar()->isVisible());
}

void WindowFindTest::cleanup()
{
    bar()->close_bar();
    widget<QCheckBox>("find_hex")->setChecked(false);
    widget<QCheckBox>("find_case")->setChecked(false);
    widget<QLineEdit>("find_text")->clear();
}

void WindowFindTest::fill_view(int lines)
{
    auto *receive_view = m_fixture->window->findChild<ReceiveView *>();
    for (int n = 0; n < lines; ++n) {
        receive_view->append_line(receive_line(n));
        if (n % 5000 == 4999)
            receive_view->flush();
    }
    receive_view->flush();
    QTest::qWait(50);
}

void WindowFindTest::set_find(const QString &text, bool hex, bool match_case)
{
    bar()->find_action()->trigger();
    QVERIFY(bar()->isVisible());
    widget<QCheckBox>("find_hex")->setChecked(hex);
    widget<QCheckBox>("find_case")->setChecked(match_case);
    widget<QLineEdit>("find_text")->setText(text);
}

QString WindowFindTest::shown_match()
{
    const QTextCursor match = bar()->current_match();
    if (match.isNull() || !match.hasSelection())
        return QStringLiteral("none");
    // Highlighted: the view's one extra selection is the match.
    const QList<QTextEdit::ExtraSelection> selections = view()->extraSelections();
    if (selections.size() != 1 || selections.first().cursor != match)
        return QStringLiteral("not highlighted");
    // In sight, below the bar, and the view's own cursor (where notes go) still at the end.
    QTextCursor start(match);
    start.setPosition(match.selectionStart());
    const QRect rect = view()->cursorRect(start);
    const int bar_bottom = bar()->geometry().bottom() - view()->viewport()->y();
    if (rect.top() <= bar_bottom || rect.bottom() > view()->viewport()->height())
        return QStringLiteral("out of sight at %1").arg(rect.top());
    if (!view()->textCursor().atEnd() || view()->textCursor().hasSelection())
        return QStringLiteral("view cursor moved");
    const QString status = widget<QLabel>("find_status")->text();
    const bool wrapped =
        status == QStringLiteral(u"已从开头继续") || status == QStringLiteral(u"已从末尾继续");
    if (!wrapped && !status.isEmpty())
        return QStringLiteral("status ") + status;
    return found(start.blockNumber(), wrapped);
}

void WindowFindTest::ctrl_f_opens_and_escape_closes()
{
    const QRect full_text_area = view()->viewport()->geometry();
    m_fixture->window->activateWindow();
    QTest::keyClick(m_fixture->window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar()->isVisible());
    // The bar takes the top of the view and the text moves below it: no line is hidden.
    const QRect text_area = view()->viewport()->geometry();
    QCOMPARE(text_area.top(), bar()->geometry().bottom() + 1);
    QCOMPARE(text_area.bottom(), full_text_area.bottom());
    QCOMPARE(bar()->geometry().top(), full_text_area.top());
    QCOMPARE(bar()->geometry().width(), full_text_area.width());
    auto *field = widget<QLineEdit>("find_text");
    QVERIFY(QTest::qWaitFor([&] { return field->hasFocus(); }, 1000));
    QCOMPARE(field->placeholderText(), QStringLiteral(u"查找内容"));
    QCOMPARE(widget<QCheckBox>("find_hex")->text(), QStringLiteral(u"十六进制"));
    QCOMPARE(widget<QCheckBox>("find_case")->text(), QStringLiteral(u"区分大小写"));
    QCOMPARE(widget<QToolButton>("find_previous")->text(), QStringLiteral(u"上一个"));
    QCOMPARE(widget<QToolButton>("find_next")->text(), QStringLiteral(u"下一个"));
    // Enter finds, Escape closes and takes the highlight away.
    QTest::keyClicks(field, QStringLiteral("Needle"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!bar()->current_match().isNull());
    QCOMPARE(view()->extraSelections().size(), 1);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar()->isVisible());
    QCOMPARE(view()->viewport()->geometry(), full_text_area);
    QCOMPARE(view()->extraSelections().size(), 0);
    // The view is back at its end.
    QCOMPARE(view()->verticalScrollBar()->value(), view()->verticalScrollBar()->maximum());
}

void WindowFindTest::next_across_a_full_view_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QStringList>("matches");
    // The view stands at its end: the search starts from the top of what is in sight.
    QTest::newRow("text, any case")
        << QStringLiteral("needle") << false << false
        << QStringList{found(99995, false), found(10, true),     found(50000, false),
                       found(70000, false), found(99995, false), found(10, true)};
    QTest::newRow("text, match case") << QStringLiteral("Needle") << false << true
                                      << QStringList{found(99995, false), found(10, true),
                                                     found(50000, false), found(99995, false)};
    QTest::newRow("hex, one line") << QStringLiteral("0000ea60") << true << false
                                   << QStringList{found(60000, true), found(60000, true)};
    QTest::newRow("hex with blanks, near the end")
        << QStringLiteral("00 01 86 9E") << true << false
        << QStringList{found(99998, false), found(99998, true)};
}

void WindowFindTest::next_across_a_full_view()
{
    QFETCH(QString, text);
    QFETCH(bool, hex);
    QFETCH(bool, matchCase);
    QFETCH(QStringList, matches);
    set_find(text, hex, matchCase);
    QStringList seen;
    for (int i = 0; i < matches.size(); ++i) {
        if (i > 0)
            QTest::mouseClick(widget<QToolButton>("find_next"), Qt::LeftButton);
        seen.append(shown_match());
    }
    QCOMPARE(seen, matches);
}

void WindowFindTest::previous_goes_back_and_wraps()
{
    set_find(QStringLiteral("Needle"), false, false);
    QCOMPARE(shown_match(), found(99995, false));
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(widget<QToolButton>("find_previous"), Qt::LeftButton);
        seen.append(shown_match());
    }
    QCOMPARE(seen, (QStringList{found(70000, false), found(50000, false), found(10, false),
                                found(99995, true), found(70000, false)}));
    // Shift+Enter in the field goes back as well.
    QTest::keyClick(widget<QLineEdit>("find_text"), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(shown_match(), found(50000, false));
}

void WindowFindTest::no_match_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("status");
    QTest::newRow("text") << QStringLiteral("Haystack") << false << QStringLiteral(u"未找到");
    QTest::newRow("hex") << QStringLiteral("AB CD EF") << true << QStringLiteral(u"未找到");
    QTest::newRow("hex, odd digits")
        << QStringLiteral("1 11") << true << QStringLiteral(u"十六进制格式有误");
    QTest::newRow("hex, not hex") << QStringLiteral("needle") << true
                                  << QStringLiteral(u"十六进制格式有误");
    QTest::newRow("nothing typed") << QString() << false << QString();
}

void WindowFindTest::no_match()
{
    QFETCH(QString, text);
    QFETCH(bool, hex);
    QFETCH(QString, status);
    // Whatever was shown before goes.
    set_find(QStringLiteral("Needle"), false, false);
    QVERIFY(!bar()->current_match().isNull());
    widget<QCheckBox>("find_hex")->setChecked(hex);
    widget<QLineEdit>("find_text")->setText(text);
    QTest::mouseClick(widget<QToolButton>("find_next"), Qt::LeftButton);
    QVERIFY(bar()->current_match().isNull());
    QCOMPARE(view()->extraSelections().size(), 0);
    QCOMPARE(widget<QLabel>("find_status")->text(), status);
    QVERIFY(!bar()->find_next());
    QVERIFY(!bar()->find_previous());
}

void WindowFindTest::typing_grows_the_match()
{
    set_find(QString(), false, false);
    auto *field = widget<QLineEdit>("find_text");
    // Each letter searches on from the match shown, which moves only when it has to.
    QTest::keyClicks(field, QStringLiteral("N"));
    const QTextCursor first = bar()->current_match();
    QVERIFY(first.hasSelection());
    QTest::keyClicks(field, QStringLiteral("eedle"));
    QCOMPARE(bar()->current_match().selectionStart(), first.selectionStart());
    QTest::keyClicks(field, QStringLiteral(" 5"));
    QCOMPARE(shown_match(), found(50000, first.blockNumber() > 50000));
    QCOMPARE(bar()->current_match().selectedText(), QStringLiteral("Needle 5"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(shown_match(), found(50000, false));
    QCOMPARE(bar()->current_match().selectedText(), QStringLiteral("Needle "));
}

void WindowFindTest::find_time_on_a_full_view()
{
    // Figures for reading (the benchmark has the measured ones): the longest search there is, one
    // that finds nothing in 100 000 lines, and one that wraps to the first line.
    set_find(QString(), false, false);
    QElapsedTimer clock;
    widget<QLineEdit>("find_text")->setText(QStringLiteral("Haystack"));
    clock.start();
    QVERIFY(!bar()->find_next());
    const qint64 none_ms = clock.elapsed();
    widget<QLineEdit>("find_text")->setText(QStringLiteral("Needle 10"));
    clock.start();
    QVERIFY(bar()->find_next());
    const qint64 wrap_ms = clock.elapsed();
    QCOMPARE(shown_match(), found(10, true));
    qInfo("find over %d lines: no match %lld ms, wrapped to the first line %lld ms",
          view()->blockCount(), none_ms, wrap_ms);
}

void WindowFindTest::open_bar_keeps_the_match_in_sight()
{
    set_find(QStringLiteral("Needle 50000"), false, true);
    QCOMPARE(shown_match(), found(50000, true));
    // Lines keep coming: the view does not jump to them while the bar is open, also not when the
    // full view drops its oldest lines.
    for (int n = 0; n < 50; ++n) {
        QVERIFY(m_fixture->pty.write(QByteArray(8, char(0x30 + n % 10))));
        QTest::qWait(2);
    }
    auto *receive_view = m_fixture->window->findChild<ReceiveView *>();
    QVERIFY(QTest::qWaitFor(
        [&] {
            receive_view->flush();
            return view()->document()->lastBlock().previous().text().endsWith(
                QStringLiteral("39 39 39 39 39 39 39 39 "));
        },
        5000));
    QVERIFY(view()->blockCount() < kFullViewLines); // the oldest lines went
    // Still highlighted and in sight, though on a line with a lower number now.
    const int block = bar()->current_match().blockNumber();
    QVERIFY(block < 50000);
    QCOMPARE(shown_match(), found(block, true));
    QCOMPARE(bar()->current_match().selectedText(), QStringLiteral("Needle 50000"));
    QVERIFY(view()->verticalScrollBar()->value() != view()->verticalScrollBar()->maximum());
    // A note still goes to the end.
    QTest::mouseClick(widget<QPushButton>("led1on"), Qt::LeftButton); // no node address: a hint
    QVERIFY(
        view()->document()->lastBlock().previous().text().startsWith(QStringLiteral(u"提示：")));
    QCOMPARE(shown_match(), found(block, true));
    // Closed, the view shows the newest line again.
    bar()->close_bar();
    QCOMPARE(view()->verticalScrollBar()->value(), view()->verticalScrollBar()->maximum());
}

QTEST_MAIN(WindowFindTest)
#include "tst_window_find.moc"
