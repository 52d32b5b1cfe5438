/*
 * Measures the widgets of a window and returns readable fault lines, so a test can compare the
 * result with an empty list. One function walks the window's children and checks texts, cells,
 * borders and overlaps without knowing the design. The other is given the expected rows of object
 * names and checks positions, then the labels tied to fields. Both read the geometry as it stands
 * and change nothing, so the window must be shown and laid out before either is called.
 */
#pragma once

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>

namespace vardelo::testing {

// What a person would see cut or covered in a shown window, one line per fault; empty when
// every label's, button's, check box's, group's, list item's and column header's text fits its
// widget, every field is as tall as its text, and no control lies over another or outside its
// parent.
inline QStringList layoutFaults(QWidget* window) {
    QStringList faults;
    // Names a widget by its object name, or by its class when it has none, followed by the text in
    // quotes.
    auto name = [](const QWidget* w, const QString& text) {
        return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName()) +
               QStringLiteral(" \"") + text + QStringLiteral("\"");
    };
    // A single ampersand marks the shortcut letter and is not drawn, so "&Novo" is measured as
    // "Novo".
    auto shown = [](const QString& text) { return QString(text).remove(QLatin1Char('&')); };
    // Controls of the window's own layout, not the parts inside a field, list or grid.
    auto control = [window](QWidget* w) {
        // The walk starts at the parent, so a grid or combo box counts as a control itself while
        // its viewport, headers or inner editor do not.
        for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(up) || qobject_cast<QComboBox*>(up) ||
                qobject_cast<QLineEdit*>(up))
                return false;
        return true;
    };
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show along with the window, which leaves out
        // hidden pages. Child windows are skipped because their geometry is in screen coordinates.
        if (!w->isVisibleTo(window) || w->isWindow() || !control(w))
            continue;
        controls << w;
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QRect room = label->contentsRect();
            // There is no text to cut. The label is already in the list, so it still counts for
            // the overlap check.
            if (label->text().isEmpty())
                continue;
            if (label->wordWrap()) {
                // A wrapped label may be narrower than its text, so the height it needs at its
                // present width decides.
                if (label->heightForWidth(label->width()) > label->height())
                    faults << name(w, label->text()) + " is cut at the bottom";
            } else if (fm.horizontalAdvance(shown(label->text())) > room.width() ||
                       fm.height() > room.height()) {
                faults << name(w, label->text()) + " does not fit";
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Where the style draws the text: inside the frame and margins, beside a check mark.
            QStyleOptionButton option;
            // initFrom copies the size, state and font data but knows nothing of the text, which
            // is set separately.
            option.initFrom(button);
            option.text = button->text();
            const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
            const QRect room = button->style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option,
                button);
            if (fm.horizontalAdvance(shown(button->text())) > room.width() ||
                fm.height() > room.height())
                faults << name(w, button->text()) + " does not fit";
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (fm.horizontalAdvance(shown(group->title())) > group->width())
                faults << name(w, group->title()) + " does not fit";
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // The style may place the text area differently in an editable box, so the flag must
            // be right before the area is asked for.
            option.editable = combo->isEditable();
            const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, combo);
            // Every entry is measured, not only the current one, since the user may pick any of
            // them. The room leaves out the arrow.
            for (int i = 0; i < combo->count(); ++i)
                if (fm.horizontalAdvance(combo->itemText(i)) > room.width())
                    faults << name(w, combo->itemText(i)) + " does not fit";
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Asks for two pixels beyond the font's height: a 16 pixel font needs a field of at
            // least 18.
            if (fm.height() + 2 > edit->height())
                faults << name(w, edit->text()) + " is lower than its text";
        } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
            QHeaderView* header = grid->horizontalHeader();
            for (int column = 0; column < grid->columnCount(); ++column) {
                const QString text = grid->horizontalHeaderItem(column)
                                         ? grid->horizontalHeaderItem(column)->text()
                                         : QString();
                // Eight pixels are kept for the header's margins, so a text 60 wide needs a
                // section of 68.
                if (header->fontMetrics().horizontalAdvance(text) + 8 > header->sectionSize(column))
                    faults << name(w, text) + " header does not fit";
            }
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int column = 0; column < grid->columnCount(); ++column) {
                    const QTableWidgetItem* item = grid->item(row, column);
                    if (!item || item->text().isEmpty())
                        continue;
                    // Long texts wrap at blanks and the row grows; a word never breaks.
                    const QString text = QString(item->text()).remove(QLatin1Char('\r'));
                    // Six pixels are taken off for the cell's margins: a column of 92 leaves 86
                    // for text.
                    const int room = grid->columnWidth(column) - 6;
                    for (const QString& word :
                         text.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts))
                        if (fm.horizontalAdvance(word) > room)
                            faults << name(w, word) + " is cut in its cell";
                    // The height of 100000 stands for no limit, so the rectangle returned tells
                    // how tall the wrapped text really is.
                    const QRect wrapped =
                        fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text);
                    if (wrapped.height() > grid->rowHeight(row))
                        faults << name(w, item->text()) + " has no room for its lines";
                }
        }
        // A widget's geometry and its parent's rect() use the same coordinates, so they compare
        // directly.
        if (!w->parentWidget()->rect().contains(w->geometry()))
            faults << name(w, QString()) + " lies outside " + w->parentWidget()->objectName();
    }
    // Starting j after i takes each pair once. Only siblings are compared, as only their
    // geometries share one origin, and controls that merely touch do not intersect.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            if (controls[i]->parentWidget() == controls[j]->parentWidget() &&
                controls[i]->geometry().intersects(controls[j]->geometry()))
                faults << name(controls[i], QString()) + " lies over " +
                              name(controls[j], QString());
    return faults;
}

} // namespace vardelo::testing

namespace vardelo::testing {

// Faults in the design's arrangement: each inner list is one row of controls, left to right;
// rows go top to bottom. Each labelled field has its label just above it, at its left edge, or
// just before it on its line.
inline QStringList arrangementFaults(QWidget* window, const QList<QStringList>& rows) {
    QStringList faults;
    // Positions are mapped to the window, so controls inside different groups can be compared. An
    // unknown name gives a null rectangle, which the caller reports as missing.
    auto at = [window](const QString& name) {
        QWidget* w = window->findChild<QWidget*>(name);
        return w ? QRect(w->mapTo(window, QPoint(0, 0)), w->size()) : QRect();
    };
    // With -1 a first row that starts at the very top, 0, still passes.
    int previousBottom = -1;
    for (const QStringList& row : rows) {
        // Null again for every row, so the first control found has no left neighbour to be checked
        // against.
        QRect last;
        int bottom = -1;
        for (const QString& name : row) {
            const QRect place = at(name);
            if (place.isNull()) {
                faults << name + " missing";
                continue;
            }
            if (place.top() <= previousBottom)
                faults << name + " is not below the row above it";
            // QRect's right edge is its last pixel: a control at 10 that is 50 wide ends at 59, so
            // the next may start at 60. Centres are compared rather than tops, because controls on
            // one line can differ in height.
            if (!last.isNull() &&
                (place.left() <= last.right() || qAbs(place.center().y() - last.center().y()) > 2))
                faults << name + " is not beside the control before it";
            last = place;
            bottom = qMax(bottom, place.bottom());
        }
        // The lowest control of the row sets the limit for the next. If none was found this is -1
        // and the next row is not held against anything.
        previousBottom = bottom;
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Only a label tied to a field as its buddy is judged, so headings and status texts are
        // left alone.
        QWidget* field = label->buddy();
        if (!field || !label->isVisibleTo(window))
            continue;
        const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
        const QRect f = at(field->objectName());
        // For a label whose bottom is at 40, the field's top must lie between 41 and 52, with both
        // left edges equal.
        const bool above =
            l.left() == f.left() && l.bottom() < f.top() && f.top() - l.bottom() <= 12;
        // For a label that ends at 100, the field must start between 101 and 112, with the centres
        // at most 2 pixels apart in height.
        const bool before = qAbs(l.center().y() - f.center().y()) <= 2 && l.right() < f.left() &&
                            f.left() - l.right() <= 12;
        if (!above && !before)
            faults << label->text() + " is not just above or before its field";
    }
    return faults;
}

} // namespace vardelo::testing
