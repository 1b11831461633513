// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/font_fit.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// QLineEdit's own margins around its text, which the spin boxes' edit field keeps.
constexpr int kLineEditHorizontalMargin = 2;
constexpr int kLineEditVerticalMargin = 1;

// Places text in room as the style draws it there with alignment.
TextPlacement place(const QWidget *widget, const QString &name, const QString &text,
                    const QRect &room, Qt::Alignment alignment, const QFontMetrics &metrics)
{
    TextPlacement placement;
    placement.widget = name;
    placement.text = text;
    placement.room = room;
    // The style may return a rectangle larger than room; it is kept uncut, since fits() compares
    // the two. TextSingleLine keeps a line break from starting a second line.
    placement.line = widget->style()->itemTextRect(metrics, room,
                                                   int(alignment | Qt::TextSingleLine), true, text);
    // The ink, not the line: a line's height keeps room for descenders and accents that a
    // caption of hex digits and Chinese characters uses only in part.
    const QRect tight = metrics.tightBoundingRect(text);
    // tightBoundingRect() is relative to the baseline, with a negative top for ink above it.
    // Adding the ascent turns that into a distance from the line's top: line top 5, ascent 12 and
    // tight top -9 put the ink at 8.
    placement.ink =
        QRect(placement.line.left() + tight.left(),
              placement.line.top() + metrics.ascent() + tight.top(), tight.width(), tight.height());
    return placement;
}

// A text whose needed size the style gives directly (list rows, header sections, tool buttons).
TextPlacement place_size(const QString &name, const QString &text, const QRect &room,
                         const QSize &needed)
{
    TextPlacement placement;
    placement.widget = name;
    placement.text = text;
    placement.room = room;
    // Both rectangles start at the same corner, so fits() comes down to comparing sizes: a text
    // that needs 80 pixels does not fit a room 72 wide.
    placement.line = QRect(room.topLeft(), needed);
    placement.ink = placement.line;
    return placement;
}

void place_push_button(const QPushButton *button, const QFontMetrics &metrics,
                       QVector<TextPlacement> &out)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // initFrom() fills in the metrics of the widget's present font, so the candidate's must be
    // assigned after it. The same order holds in the other functions here that fill a style
    // option.
    option.fontMetrics = metrics;
    const QStyle *style = button->style();
    // The button margin keeps the text off the frame; the style adds it to every button's size.
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    // An odd margin is split without losing a pixel: 5 takes 2 off the left and 3 off the right.
    const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                           .adjusted(margin / 2, 0, -(margin - margin / 2), 0);
    out.append(place(button, button->objectName(), button->text(), room, Qt::AlignCenter, metrics));
}

void place_check_box(const QCheckBox *box, const QFontMetrics &metrics, QVector<TextPlacement> &out)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.fontMetrics = metrics;
    // Right of the indicator and its spacing.
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    out.append(place(box, box->objectName(), box->text(), room, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics));
}

void place_label(const QLabel *label, const QFontMetrics &metrics, QVector<TextPlacement> &out)
{
    // contentsRect() already leaves out the label's frame, but not its margin property, which is
    // taken off all four sides here.
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    out.append(place(label, label->objectName(), label->text(), room, label->alignment(), metrics));
}

void place_combo_box(const QComboBox *combo, const QFontMetrics &metrics,
                     QVector<TextPlacement> &out)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // The style may place the edit field differently for an editable or frameless box, so both
    // settings are copied before the field is asked for.
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.fontMetrics = metrics;
    // Left of the arrow: the style starts the current item one pixel in and clips it at the edit
    // field's edge.
    const QRect room =
        combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .adjusted(1, 0, 0, 0);
    // Every item is measured, not just the current one, because the user may select any of them
    // later. The row number in the name tells which item a misfit belongs to.
    for (int i = 0; i < combo->count(); ++i) {
        out.append(place(combo, combo->objectName() + QLatin1Char('#') + QString::number(i),
                         combo->itemText(i), room, Qt::AlignLeft | Qt::AlignVCenter, metrics));
    }
}

void place_spin_box(const QSpinBox *spin, const QFontMetrics &metrics, QVector<TextPlacement> &out)
{
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.frame = spin->hasFrame();
    option.buttonSymbols = spin->buttonSymbols();
    // Names the frame, the field and both buttons as present, so that the field is computed with
    // the room for the buttons taken off.
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                         QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.fontMetrics = metrics;
    const QRect room =
        spin->style()
            ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin)
            .adjusted(kLineEditHorizontalMargin, kLineEditVerticalMargin,
                      -kLineEditHorizontalMargin, -kLineEditVerticalMargin);
    // The widest value it can show.
    for (const int value : {spin->minimum(), spin->maximum()}) {
        // Either end of the range can be the longer text: from -100 to 99 it is the minimum.
        // Prefix and suffix are part of what is shown. Both placements carry the spin box's name.
        const QString text = spin->prefix() + QString::number(value) + spin->suffix();
        out.append(place(spin, spin->objectName(), text, room, spin->alignment(), metrics));
    }
}

void place_edit_field(const QPlainTextEdit *edit, const QFontMetrics &metrics,
                      QVector<TextPlacement> &out)
{
    // Only the first line is measured, and an empty field adds no placement, so it never counts as
    // a misfit.
    const QString text = edit->toPlainText().section(QLatin1Char('\n'), 0, 0);
    if (text.isEmpty())
        return;
    const int margin = int(edit->document()->documentMargin());
    const QRect room = edit->contentsRect().adjusted(margin, margin, -margin, -margin);
    TextPlacement placement =
        place(edit, edit->objectName(), text, room, Qt::AlignLeft | Qt::AlignTop, metrics);
    // Makes fits() ignore the width, leaving only the line's height to be checked.
    placement.scrolls = true;
    out.append(placement);
}

// Takes two passes over the rows: the first collects their sizes and total height, which decides
// whether a scroll bar narrows the list; only then is the width known against which each row is
// compared.
void place_list_rows(const QListWidget *list, const QFont &font, const QFontMetrics &metrics,
                     QVector<TextPlacement> &out)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = font;
    option.fontMetrics = metrics;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QRect contents = list->contentsRect();
    QVector<QSize> sizes;
    int height = 0;
    for (int row = 0; row < list->count(); ++row) {
        option.text = list->item(row)->text();
        sizes.append(
            list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), list));
        height += sizes.last().height();
    }
    // Rows taller than the list in all bring up the vertical scroll bar, which takes its width.
    int width = contents.width();
    // Ten rows of 22 pixels make 220, so in a list 200 high each row loses the scroll bar's width.
    if (height > contents.height())
        width -= list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    for (int row = 0; row < list->count(); ++row) {
        // The room is given the row's own needed height, so only the width can make a row fail.
        out.append(place_size(list->objectName() + QLatin1Char('#') + QString::number(row),
                              list->item(row)->text(), QRect(0, 0, width, sizes.at(row).height()),
                              sizes.at(row)));
    }
}

void place_table_header(const QTableWidget *table, const QFontMetrics &metrics,
                        QVector<TextPlacement> &out)
{
    const QHeaderView *header = table->horizontalHeader();
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->horizontalHeaderItem(column);
        // A column without a header item, or with an empty one, has no text set to measure.
        if (!item || item->text().isEmpty())
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.fontMetrics = metrics;
        option.text = item->text();
        option.section = column;
        option.orientation = Qt::Horizontal;
        option.textAlignment = header->defaultAlignment();
        const QSize needed =
            header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        // As with the list rows, the height is taken from the needed size, and the test is whether
        // the column is wide enough for the header.
        out.append(place_size(table->objectName() + QLatin1String("#header"), item->text(),
                              QRect(0, 0, table->columnWidth(column), needed.height()), needed));
    }
}

void place_tool_button(const QToolButton *button, QVector<TextPlacement> &out)
{
    // Laid out by its tool bar: measured where it is shown.
    if (!button->isVisible() || button->text().isEmpty())
        return;
    // A button made for an action is reported under the action's object name, otherwise under its
    // own.
    const QString name =
        button->defaultAction() ? button->defaultAction()->objectName() : button->objectName();
    // Neither value depends on the font being tried: sizeHint() uses the font the button has now.
    // In a window not yet shown these buttons are skipped by the visibility test above.
    out.append(place_size(name, button->text(), button->rect(), button->sizeHint()));
}

// Appends the texts of one widget, measured at font.
void place_widget_texts(const QWidget *widget, const QFont &font, QVector<TextPlacement> &out)
{
    // A widget without the property returns an invalid QVariant, which converts to false, so
    // measuring is the default.
    if (widget->property(kTextsFromOutside).toBool())
        return;
    // The widget is passed so that a font set in points is measured at that widget's resolution.
    // The cast is needed because QFontMetrics takes a non-const paint device.
    const QFontMetrics metrics(font, const_cast<QWidget *>(widget));
    // None of the classes tested derives from another, so a widget matches at most one branch and
    // their order does not matter. Widgets of other classes add nothing.
    if (auto *button = qobject_cast<const QPushButton *>(widget)) {
        place_push_button(button, metrics, out);
    } else if (auto *box = qobject_cast<const QCheckBox *>(widget)) {
        place_check_box(box, metrics, out);
    } else if (auto *label = qobject_cast<const QLabel *>(widget)) {
        if (!label->text().isEmpty())
            place_label(label, metrics, out);
    } else if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
        place_combo_box(combo, metrics, out);
    } else if (auto *spin = qobject_cast<const QSpinBox *>(widget)) {
        place_spin_box(spin, metrics, out);
    } else if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget)) {
        place_edit_field(edit, metrics, out);
    } else if (auto *list = qobject_cast<const QListWidget *>(widget)) {
        place_list_rows(list, font, metrics, out);
    } else if (auto *table = qobject_cast<const QTableWidget *>(widget)) {
        place_table_header(table, metrics, out);
    } else if (auto *tool = qobject_cast<const QToolButton *>(widget)) {
        place_tool_button(tool, out);
    }
}

bool widget_texts_fit(const QWidget *widget, const QFont &font)
{
    // A widget that adds no placements counts as fitting, since all_of is true for an empty range.
    QVector<TextPlacement> placed;
    place_widget_texts(widget, font, placed);
    return std::all_of(placed.cbegin(), placed.cend(),
                       [](const TextPlacement &placement) { return placement.fits(); });
}

// Whether every text under root fits at font. The search for a font measures one candidate after
// another, and most fail on the same text as the one before: the widget that did not fit last
// (tightest) is measured first, and the first misfit ends the measuring.
bool all_texts_fit(const QWidget *root, const QFont &font, const QWidget *&tightest)
{
    // tightest is both read and written: null on the first call, afterwards the widget that failed
    // last. The caller has to pass the same variable for each candidate for this to save work.
    if (tightest && !widget_texts_fit(tightest, font))
        return false;
    // findChildren() goes through all levels below root but leaves out root itself. The widget
    // already measured above is not measured twice.
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget != tightest && !widget_texts_fit(widget, font)) {
            tightest = widget;
            return false;
        }
    }
    return true;
}

} // namespace

bool TextPlacement::fits() const
{
    const bool across = line.left() >= room.left() && line.right() <= room.right();
    const bool down = ink.top() >= room.top() && ink.bottom() <= room.bottom();
    return (scrolls || across) && down;
}

QVector<TextPlacement> place_texts(const QWidget *root, const QFont &font)
{
    QVector<TextPlacement> out;
    for (const QWidget *widget : root->findChildren<QWidget *>())
        place_widget_texts(widget, font, out);
    return out;
}

QVector<TextPlacement> misfits(const QWidget *root, const QFont &font)
{
    QVector<TextPlacement> out;
    // Measures everything and collects every misfit, whereas all_texts_fit() stops at the first.
    for (const TextPlacement &placement : place_texts(root, font)) {
        if (!placement.fits())
            out.append(placement);
    }
    return out;
}

QStringList fallback_font_families()
{
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Sans CJK SC")};
}

QFont choose_application_font(const QWidget *texts, const QFont &user_font,
                              const QStringList &fallback_families)
{
    // QFontInfo gives the pixel size of the font really used; QFont::pixelSize() would be -1 for a
    // font set in points.
    const int user_pixels = QFontInfo(user_font).pixelSize();
    const QWidget *tightest = nullptr;
    // A font below the minimum is not returned here even if everything fits at it.
    if (user_pixels >= kMinimumFontPixels && all_texts_fit(texts, user_font, tightest))
        return user_font;

    // The user's family stays first, so it is preferred at each size. Fallbacks are added only if
    // installed, as Qt would silently substitute another font for a missing one, and without
    // repeating a family.
    QStringList families{user_font.family()};
    const QStringList installed = QFontDatabase().families();
    for (const QString &family : fallback_families) {
        if (installed.contains(family) && !families.contains(family))
            families.append(family);
    }
    // Copied from the user's font, so weight, slant and other attributes are kept; only family and
    // size change below.
    QFont candidate = user_font;
    // Size is the outer loop, so a fallback family at a larger size wins over the user's at a
    // smaller one: from 13, all families are tried at 13 before any at 12. A user size of 8 starts
    // at 10 and gets a single round.
    for (int pixels = qMax(user_pixels, kMinimumFontPixels); pixels >= kMinimumFontPixels;
         --pixels) {
        for (const QString &family : qAsConst(families)) {
            candidate.setFamily(family);
            candidate.setPixelSize(pixels);
            if (all_texts_fit(texts, candidate, tightest))
                return candidate;
        }
    }
    // After the loop the candidate still holds the last family tried, so the user's has to be put
    // back.
    candidate.setFamily(families.first());
    candidate.setPixelSize(kMinimumFontPixels);
    return candidate;
}
