/*
 * Replaces the accessibility interface Qt would build for this list class. The first list
 * constructed installs a factory, which Qt then asks by class name. The interface keeps no copy of
 * the list's state: each query reads the popup view, text field and accessible name as they are at
 * that moment.
 */
#include "ui/labelled_list.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace vardelo::ui {

namespace {

// What Qt's own list interface offers (its popup and text field as children, the chosen text
// as its value, the action that opens it), with the accessible name as its name.
class LabelledListAccessible final : public QAccessibleWidget {
public:
    explicit LabelledListAccessible(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QComboBox* list() const { return static_cast<QComboBox*>(object()); }

    // Child 0 is the popup's view and child 1 the text field, present only while the list is
    // editable. childCount(), child() and indexOfChild() must agree on this numbering.
    int childCount() const override { return list()->lineEdit() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1 && list()->lineEdit())
            return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == list()->view())
            return 0;
        if (list()->lineEdit() && child->object() == list()->lineEdit())
            return 1;
        return -1;
    }

    QString text(QAccessible::Text t) const override {
        // A list without an accessible name falls through to the next test and is named by its
        // chosen text.
        if (t == QAccessible::Name && !list()->accessibleName().isEmpty())
            return list()->accessibleName();
        if (t == QAccessible::Name || t == QAccessible::Value)
            return list()->lineEdit() ? list()->lineEdit()->text() : list()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        s.editable = list()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // Both actions toggle the popup, so a second call closes what the first opened.
        if (action == showMenuAction() || action == pressAction()) {
            if (list()->view()->isVisible())
                list()->hidePopup();
            else
                list()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* labelledListFactory(const QString& className, QObject* object) {
    // Null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String(LabelledList::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new LabelledListAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

LabelledList::LabelledList(QWidget* parent) : QComboBox(parent) {
    // A local static is initialised once, so further lists do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(labelledListFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vardelo::ui
