#include "KxAccess.h"
#include <QAccessibleWidget>
#include <QAction>

namespace {
const char* const sPaneProperty = "kxAccessiblePane";

// A checkable tool button of an action: Qt's own description ticks the
// button on "Toggle" without running the action; here both of its actions
// click it, as a mouse does, which runs the action and ticks the button.
class TAccessibleActionToggle : public QAccessibleWidget {
public:
  explicit TAccessibleActionToggle(QToolButton* b) : QAccessibleWidget(b, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State x = QAccessibleWidget::state();
    x.checkable = true;
    x.checked = Button()->isChecked();
    return x;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    QString s = Button()->accessibleName();
    if (s.isEmpty()) s = QString(Button()->text()).remove(u'&');
    return s.isEmpty() ? Button()->toolTip() : s;
  }
  QStringList actionNames() const override {
    return Button()->isEnabled() ? QStringList{toggleAction(), pressAction()} : QStringList();
  }
  void doAction(const QString& sAction) override {
    if (Button()->isEnabled() && (sAction == toggleAction() || sAction == pressAction())) Button()->click();
  }

private:
  QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* FactoryF(const QString&, QObject* x) {
  auto w = qobject_cast<QWidget*>(x);
  if (!w) return nullptr;
  if (w->inherits("TfmKxDlg")) return new QAccessibleWidget(w, QAccessible::Dialog);
  if (w->property(sPaneProperty).toBool()) return new QAccessibleWidget(w, QAccessible::Pane);
  if (auto b = qobject_cast<QToolButton*>(w); b && b->defaultAction() && b->defaultAction()->isCheckable())
    return new TAccessibleActionToggle(b);
  return nullptr;
}
}  // namespace

void KxAccessibleInstallP() {
  static const bool fDone = (QAccessible::installFactory(FactoryF), true);
  (void)fDone;
}

void KxAccessiblePaneP(QWidget* x) {
  KxAccessibleInstallP();
  x->setProperty(sPaneProperty, true);
}
