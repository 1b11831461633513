// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// How the receive view drops its oldest lines: by position, in an edit of its own, so that the
// text layout is asked only about what changed. (Dropping them line by line lays out each line
// dropped; one edit from the top to the end makes the layout visit every line.)

#include "app/receive_view.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <tuple>
#include <vector>

namespace {

constexpr int kMaxLines = 1000;

QString numbered_line(int i)
{
    return QStringLiteral("line %1\r\n").arg(i);
}

// Remembers the lines the view's layout was asked to lay out.
class RecordingLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        if (block.layout()->lineCount() == 0)
            laid_out.insert(block.text());
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

    mutable QSet<QString> laid_out;
};

} // namespace

class ReceiveTrimTest : public QObject
{
    Q_OBJECT

private slots:
    void dropped_lines_are_not_laid_out();
    void trimming_is_a_change_of_its_own_data();
    void trimming_is_a_change_of_its_own();
};

void ReceiveTrimTest::dropped_lines_are_not_laid_out()
{
    QTextDocument document;
    auto *layout = new RecordingLayout(&document);
    document.setDocumentLayout(layout);
    QPlainTextEdit edit;
    edit.setDocument(&document);
    edit.resize(400, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    ReceiveView view(&edit, {kMaxLines, 1000000, 1000, 1000}, {1000, 1000}, nullptr);
    for (int i = 0; i < kMaxLines; ++i)
        view.append_line(numbered_line(i));
    view.flush();
    layout->laid_out.clear();
    for (int i = kMaxLines; i < kMaxLines + 300; ++i) {
        view.append_line(numbered_line(i));
        view.flush();
    }
    QVERIFY(edit.blockCount() <= kMaxLines);
    QCOMPARE(document.lastBlock().previous().text(),
             QStringLiteral("line %1").arg(kMaxLines + 299));
    const QString first = document.firstBlock().text();
    QVERIFY(first.startsWith(QStringLiteral("line ")));
    const int first_kept = first.mid(5).toInt();
    QVERIFY(first_kept >= 300);
    // The new lines at the visible end are laid out; the dropped ones, never shown, are not.
    QVERIFY(layout->laid_out.contains(QStringLiteral("line %1").arg(kMaxLines + 299)));
    for (int i = 0; i < first_kept; ++i)
        QVERIFY2(!layout->laid_out.contains(QStringLiteral("line %1").arg(i)),
                 qPrintable(QString::number(i)));
}

void ReceiveTrimTest::trimming_is_a_change_of_its_own_data()
{
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("maxChars");
    QTest::newRow("line bound") << kMaxLines << 1000000;
    QTest::newRow("character bound") << 100000 << 9000;
}

void ReceiveTrimTest::trimming_is_a_change_of_its_own()
{
    QFETCH(int, maxLines);
    QFETCH(int, maxChars);
    QPlainTextEdit edit;
    ReceiveView view(&edit, {maxLines, maxChars, 5000, 5000}, {1000, 1000}, nullptr);
    QTextDocument *document = edit.document();

    // position, characters removed, characters added
    std::vector<std::tuple<int, int, int>> changes;
    connect(document, &QTextDocument::contentsChange, this,
            [&changes](int position, int removed, int added) {
                changes.emplace_back(position, removed, added);
            });
    int trims = 0;
    for (int i = 0; i < 3 * kMaxLines; ++i) {
        changes.clear();
        const int before = document->characterCount();
        view.append_line(numbered_line(i));
        view.flush();
        // The new line at the end, then maybe the oldest lines at the top: never one change over
        // both.
        QVERIFY(!changes.empty() && changes.size() <= 2);
        QCOMPARE(std::get<0>(changes.at(0)), before - 1);
        QCOMPARE(std::get<1>(changes.at(0)), 0);
        if (changes.size() == 2) {
            ++trims;
            QCOMPARE(std::get<0>(changes.at(1)), 0);
            QVERIFY(std::get<1>(changes.at(1)) > 0);
            QCOMPARE(std::get<2>(changes.at(1)), 0);
        }
        QVERIFY(edit.blockCount() <= maxLines);
        QVERIFY(document->characterCount() <= maxChars);
    }
    QVERIFY(trims > 0);
    QCOMPARE(document->lastBlock().previous().text(),
             QStringLiteral("line %1").arg(3 * kMaxLines - 1));
}

QTEST_MAIN(ReceiveTrimTest)
#include "tst_window_receive_trim.moc"
