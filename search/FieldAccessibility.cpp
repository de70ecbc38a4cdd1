/*
 * Provides Qt with an accessibility interface that reports an editable combo box's accessible name
 * and its current text separately. The factory returns null for other objects, which leaves them
 * to Qt's other factories.
 */
#include "FieldAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {

class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        // The cast holds because the constructor takes only a QComboBox.
        const auto* combo = static_cast<const QComboBox*>(widget());
        switch (t) {
            case QAccessible::Name:
                return combo->accessibleName();
            case QAccessible::Value:
                return combo->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }
};

}  // namespace

QAccessibleInterface* fieldAccessibility(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* combo = qobject_cast<QComboBox*>(object);
    if (!combo || !combo->isEditable() || combo->accessibleName().isEmpty()) return nullptr;
    return new NamedComboBoxAccessible(combo);
}

void installFieldAccessibility() {
    // The initializer of a static local runs once, so repeated calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(fieldAccessibility);
        return true;
    }();
    (void)installed;
}
