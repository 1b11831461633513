// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// A program's command line read through a table of its options: each row names an option, long
// and short, the name of its value, its text in --help and how its value is read into the
// program's settings. One walk over the arguments and one option list serve mesh-cli and
// mesh-module-sim alike, so an option is written once and read the same way by both.
//
// The walk: --name VALUE and --name=VALUE; a short name stands alone (-v). A dash and a letter
// start an option, an unknown one an error; a dash and a digit (-4dbm) and a dash alone (standard
// input) are words. After -- every word is one.

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstddef>
#include <functional>

namespace console {

template <typename Settings> struct OptionRow
{
    const char *name;       // "--port"
    const char *short_name; // "-v", or nullptr
    const char *value_name; // "PATH"; nullptr for a switch
    // The option's text in --help; a line end in it is kept. nullptr: the option is not listed.
    QString (*help)();
    // Reads the value (empty for a switch) into the settings: why it cannot, or empty. nullptr:
    // the program looks for the option among those given (--help, --version).
    QString (*read)(Settings &settings, const QString &value);
    // The program's own grouping of its options (mesh-cli: the actions that take the option).
    int scope = 0;
};

// What a walk over the arguments found.
struct OptionWalk
{
    QStringList words;  // the arguments that are no option, in order
    QStringList given;  // the options given, by their long names, in order
    QString error;      // why the arguments cannot be read; empty when they can
    QString refused_by; // the error is a row's read refusing its value: the row's long name
    QString unknown;    // the error is an unknown option: the option as typed (-port, --jsno)
};

// What the walk and the option list take from a row.
struct OptionLabel
{
    QString name;
    QString short_name;
    QString value_name; // empty for a switch
    QString help;       // empty: not listed
};

// The walk, the rows seen through their labels: read(row, value) reads one option's value and
// says why it cannot, or gives an empty text.
OptionWalk walk_options(const QVector<OptionLabel> &labels, const QStringList &arguments,
                        const std::function<QString(int row, const QString &value)> &read);

// The list of --help: "  -v, --verbose   text", each label padded to label_width and its text
// beside it; the text's further lines below it, indented as far. A text longer than line_width
// is wrapped at blanks; line_width 0 keeps every line as written.
QString option_list_text(const QVector<OptionLabel> &labels, int label_width, int line_width);

// A program's options: the rows, a constant array at file scope.
template <typename Settings> class OptionTable
{
public:
    template <std::size_t Count>
    constexpr explicit OptionTable(const OptionRow<Settings> (&rows)[Count])
        : m_begin(rows)
        , m_end(rows + Count)
    {}

    const OptionRow<Settings> *begin() const { return m_begin; }
    const OptionRow<Settings> *end() const { return m_end; }

    // The row of a long name (--port) or a short one (-v), or nullptr.
    const OptionRow<Settings> *find(const QString &name) const
    {
        for (const OptionRow<Settings> &row : *this) {
            if (name == QLatin1String(row.name) ||
                (row.short_name && name == QLatin1String(row.short_name)))
                return &row;
        }
        return nullptr;
    }

    // Reads the options among the arguments into settings, one after the other; the first that
    // cannot be read ends the walk.
    OptionWalk read(const QStringList &arguments, Settings &settings) const
    {
        return walk_options(labels(false), arguments, [&](int row, const QString &value) {
            const OptionRow<Settings> &entry = m_begin[row];
            return entry.read ? entry.read(settings, value) : QString();
        });
    }

    // The walk without reading any value: the words, the options given, and an unknown option or
    // a value missing; what a program looks at before its values (--help, stray words).
    OptionWalk scan(const QStringList &arguments) const
    {
        return walk_options(labels(false), arguments,
                            [](int, const QString &) { return QString(); });
    }

    QString help_list(int label_width, int line_width) const
    {
        return option_list_text(labels(true), label_width, line_width);
    }

    // Every option with its value's name ("--port PATH"), and the short names on their own ("-v").
    QStringList words() const
    {
        QStringList words;
        for (const OptionRow<Settings> &row : *this) {
            QString word = QString::fromLatin1(row.name);
            if (row.value_name)
                word += QLatin1Char(' ') + QString::fromLatin1(row.value_name);
            words.append(word);
            if (row.short_name)
                words.append(QString::fromLatin1(row.short_name));
        }
        return words;
    }

    QStringList names() const
    {
        QStringList names;
        for (const OptionRow<Settings> &row : *this)
            names.append(QString::fromLatin1(row.name));
        return names;
    }

private:
    // The help texts are made only for the option list.
    QVector<OptionLabel> labels(bool with_help) const
    {
        QVector<OptionLabel> labels;
        for (const OptionRow<Settings> &row : *this) {
            labels.append(OptionLabel{QString::fromLatin1(row.name),
                                      QString::fromLatin1(row.short_name),
                                      QString::fromLatin1(row.value_name),
                                      with_help && row.help ? row.help() : QString()});
        }
        return labels;
    }

    const OptionRow<Settings> *m_begin;
    const OptionRow<Settings> *m_end;
};

} // namespace console
