// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "base/option_table.h"

#include <optional>

namespace console {

namespace {

// A dash and a letter start an option; a dash and a digit a value (-4dbm is a power), and a dash
// alone is standard input.
bool looks_like_option(const QString &argument)
{
    // The size is tested first because at(1) needs a second character, which "-" and an empty
    // argument lack.
    return argument.size() >= 2 && argument.at(0) == QLatin1Char('-') && argument.at(1).isLetter();
}

// Gives the index of the first matching row, the number later handed to the read callback, or -1.
int find_label(const QVector<OptionLabel> &labels, const QString &name, bool short_name)
{
    for (int i = 0; i < labels.size(); ++i) {
        const QString &own = short_name ? labels.at(i).short_name : labels.at(i).name;
        // A row without a short name holds an empty one; without this test an empty argument would
        // match that row instead of becoming a word.
        if (!own.isEmpty() && own == name)
            return i;
    }
    return -1;
}

// One pass over the arguments: take sorts each into option, word or error, and take_option may
// move m_at on to consume a value. An object serves one run, since m_walk and m_options_ended are
// not reset.
class Walk
{
public:
    Walk(const QVector<OptionLabel> &labels, const QStringList &arguments,
         const std::function<QString(int, const QString &)> &read)
        : m_labels(labels)
        , m_arguments(arguments)
        , m_read(read)
    {}

    OptionWalk run()
    {
        // The first error stops the loop; the words and options gathered before it stay in the
        // result.
        for (m_at = 0; m_at < m_arguments.size() && m_walk.error.isEmpty(); ++m_at)
            take(m_arguments.at(m_at));
        return m_walk;
    }

private:
    void take(const QString &argument)
    {
        if (m_options_ended || !argument.startsWith(QLatin1String("--"))) {
            // The whole argument is compared with the short names, so -v=1 does not match -v.
            // After "--" the row is forced to -1, which leaves only the word branch.
            const int row = m_options_ended ? -1 : find_label(m_labels, argument, true);
            if (row >= 0)
                take_option(row, argument, std::nullopt);
            else if (!m_options_ended && looks_like_option(argument))
                refuse_unknown(argument);
            else
                m_walk.words.append(argument);
            return;
        }
        if (argument == QLatin1String("--")) {
            m_options_ended = true;
            return;
        }
        // The first equals sign divides: --port=a=b gives the name --port and the value a=b.
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals > 0 ? argument.left(equals) : argument;
        const int row = find_label(m_labels, name, false);
        if (row < 0)
            refuse_unknown(name);
        else if (equals > 0)
            take_option(row, name, argument.mid(equals + 1));
        else
            take_option(row, name, std::nullopt);
    }

    // typed: the option as it stands in the arguments.
    void take_option(int row, const QString &typed, std::optional<QString> value)
    {
        const OptionLabel &label = m_labels.at(row);
        const bool takes_value = !label.value_name.isEmpty();
        // An absent value differs from an empty one: --port= passes an empty text to read, while
        // --port alone takes the next argument.
        if (takes_value && !value) {
            if (m_at + 1 >= m_arguments.size()) {
                m_walk.error = QStringLiteral("%1 needs a value").arg(typed);
                return;
            }
            // The next argument is taken whatever it looks like, even --help or "--"; moving m_at
            // keeps the loop from reading it again.
            value = m_arguments.at(++m_at);
        } else if (!takes_value && value) {
            m_walk.error = QStringLiteral("%1 takes no value").arg(typed);
            return;
        }
        m_walk.error = m_read(row, value.value_or(QString()));
        if (!m_walk.error.isEmpty()) {
            m_walk.refused_by = label.name;
            return;
        }
        // The long name is recorded even when the short one was typed, and a repeated option is
        // listed each time.
        m_walk.given.append(label.name);
    }

    void refuse_unknown(const QString &typed)
    {
        m_walk.error = QStringLiteral("unknown option %1").arg(typed);
        m_walk.unknown = typed;
    }

    // These three refer to the caller's objects, which must outlive the walk.
    const QVector<OptionLabel> &m_labels;
    const QStringList &m_arguments;
    const std::function<QString(int, const QString &)> &m_read;
    OptionWalk m_walk;
    int m_at = 0;
    bool m_options_ended = false;
};

// The text's lines as written, each longer than width broken at blanks (width 0: none is).
QStringList wrapped(const QString &text, int width)
{
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // A line that fits keeps its blanks as they are; one that is broken up below has its runs
        // of blanks reduced to one.
        if (width <= 0 || paragraph.size() <= width) {
            lines.append(paragraph);
            continue;
        }
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // With width 10, "one two three" breaks before "three", as 7 + 1 + 5 exceeds 10. A
            // word longer than width gets a line of its own, uncut.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines.append(line);
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

OptionWalk walk_options(const QVector<OptionLabel> &labels, const QStringList &arguments,
                        const std::function<QString(int row, const QString &value)> &read)
{
    return Walk(labels, arguments, read).run();
}

QString option_list_text(const QVector<OptionLabel> &labels, int label_width, int line_width)
{
    // Two blanks before the label and one after it: with label_width 20 the text starts after 23
    // columns, and line_width 80 leaves it 57.
    const QString indent(2 + label_width + 1, QLatin1Char(' '));
    QString list;
    for (const OptionLabel &label : labels) {
        if (label.help.isEmpty())
            continue;
        QString head = label.name;
        if (!label.short_name.isEmpty())
            head = label.short_name + QStringLiteral(", ") + head;
        if (!label.value_name.isEmpty())
            head += QLatin1Char(' ') + label.value_name;
        // A line_width no larger than the indent gives zero or less here, which turns wrapping
        // off.
        const QStringList lines =
            wrapped(label.help, line_width > 0 ? line_width - int(indent.size()) : 0);
        // There is at least one line, since splitting a text yields at least one part. A head
        // longer than label_width is not cut and pushes its first line to the right.
        list += QStringLiteral("  ") + head.leftJustified(label_width) + QLatin1Char(' ') +
                lines.first() + QLatin1Char('\n');
        for (int i = 1; i < lines.size(); ++i)
            list += indent + lines.at(i) + QLatin1Char('\n');
    }
    return list;
}

} // namespace console
