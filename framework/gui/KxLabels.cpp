/*
 * Gives each TKxLabelStrip its layout, painting, tooltips and a screen-reader tree. A factory
 * installed once, by the first strip's constructor, wraps each strip in TAccessibleLabelStrip,
 * whose children are the shown cells; each child is a TAccessibleLabelCell registered on first
 * request by cell index and deleted with the strip's interface. Cells change through their
 * setters, which call back into the strip: showing, hiding and width re-run PlaceP, which lays the
 * shown cells left to right and fixes the strip's width, while a new text repaints just that cell
 * and raises a NameChanged event.
 */
#include "KxLabels.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWindow>

namespace {
// A cell as a screen reader sees it: static text named by its text.
class TAccessibleLabelCell : public QAccessibleInterface {
public:
  TAccessibleLabelCell(TKxLabelStrip* w, int i) : xStrip(w), iCell(i) {}
  // The guarded pointer turns null when the strip is destroyed, so every query then gives an empty
  // answer; the index is checked as well.
  bool isValid() const override { return xStrip && iCell < xStrip->CellCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return xStrip ? xStrip->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(xStrip.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const TKxLabelCell& c = *xStrip->Cell(iCell);
    if (t == QAccessible::Name) return c.Text();
    if (t == QAccessible::Description) return c.Tip();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // CellRectF is in strip coordinates; accessibility wants screen coordinates, so the corner is
    // mapped and the size kept.
    const QRect r = xStrip->CellRectF(*xStrip->Cell(iCell));
    return {xStrip->mapToGlobal(r.topLeft()), r.size()};
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State x;
    x.readOnly = true;
    // A strip with no shown cell is hidden by PlaceP, which makes all its cells invisible here
    // too.
    x.invisible = !isValid() || xStrip->Cell(iCell)->Hidden() || !xStrip->isVisible();
    return x;
  }

private:
  QPointer<TKxLabelStrip> xStrip;
  int iCell;
};

// The strip: its children are the cells shown, left to right.
class TAccessibleLabelStrip : public QAccessibleWidget {
public:
  explicit TAccessibleLabelStrip(TKxLabelStrip* w) : QAccessibleWidget(w, QAccessible::Grouping) {}
  ~TAccessibleLabelStrip() override {
    // Slots still 0 were never asked for and hold no interface.
    for (QAccessible::Id id : vIds)
      if (id) QAccessible::deleteAccessibleInterface(id);
  }
  // Children count only shown cells; child i maps a shown position to a cell index, e.g. cells 0,
  // 1, 2 with 1 hidden give child(1) as cell 2.
  int childCount() const override { return static_cast<int>(Strip()->ShownCellsF().size()); }
  QAccessibleInterface* child(int i) const override {
    const std::vector<TKxLabelCell*> v = Strip()->ShownCellsF();
    if (i < 0 || i >= static_cast<int>(v.size())) return nullptr;
    return CellF(v[static_cast<size_t>(i)]->Index());
  }
  int indexOfChild(const QAccessibleInterface* x) const override {
    // Comparing pointers works because CellF hands back the same registered interface for a cell
    // each time.
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == x) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i)->rect().contains(x, y)) return child(i);
    return nullptr;
  }
  // The interface of cell i, made at the first question and kept.
  QAccessibleInterface* CellF(int i) const {
    // Grown with zeros up to the cell count, since cells can be added after the first question;
    // slots are never removed.
    if (vIds.size() < static_cast<size_t>(Strip()->CellCount())) vIds.resize(static_cast<size_t>(Strip()->CellCount()), 0);
    QAccessible::Id& id = vIds[static_cast<size_t>(i)];
    if (!id) id = QAccessible::registerAccessibleInterface(new TAccessibleLabelCell(Strip(), i));
    return QAccessible::accessibleInterface(id);
  }

private:
  TKxLabelStrip* Strip() const { return static_cast<TKxLabelStrip*>(widget()); }
  mutable std::vector<QAccessible::Id> vIds;
};

QAccessibleInterface* FactoryF(const QString&, QObject* x) {
  // Any other object gets null, leaving it to Qt's other factories.
  if (auto w = qobject_cast<TKxLabelStrip*>(x)) return new TAccessibleLabelStrip(w);
  return nullptr;
}
}  // namespace

void TKxLabelCell::SetTextP(const QString& s) {
  // The same text causes no repaint and no accessibility event.
  if (s == sText) return;
  sText = s;
  xOwner->TextChangedP(*this);
}

void TKxLabelCell::SetShownP(bool fShown) {
  // fShown equal to !fHidden means nothing changes, so no relayout.
  if (fShown == !fHidden) return;
  fHidden = !fShown;
  xOwner->PlaceP();
}

void TKxLabelCell::SetWidthP(int i) {
  if (i == iWidth) return;
  iWidth = i;
  xOwner->PlaceP();
}

QRect TKxLabelCell::RectInParentF() const { return xOwner->CellRectF(*this).translated(xOwner->pos()); }

TKxLabelStrip::TKxLabelStrip(QWidget* xParent, int iHeight, int iSpacing_) : QWidget(xParent), iSpacing(iSpacing_) {
  // A function-local static, so the factory is installed by the first strip only.
  static const bool fFactory = (QAccessible::installFactory(FactoryF), true);
  (void)fFactory;
  // on a ground of its own: the parent is not painted again under a new text
  setAutoFillBackground(true);
  // Width 0 until cells are placed; the height stays fixed.
  setFixedSize(0, iHeight);
}

TKxLabelCell* TKxLabelStrip::CellAddF(const QString& sName, const QString& sText, int iWidth) {
  auto c = std::make_unique<TKxLabelCell>();
  c->xOwner = this;
  // The position in vCells, hidden cells counted; no code here removes cells, so an index stays
  // valid.
  c->iIndex = CellCount();
  c->sName = sName;
  c->sText = sText;
  c->iWidth = iWidth;
  vCells.push_back(std::move(c));
  PlaceP();
  return vCells.back().get();
}

std::vector<TKxLabelCell*> TKxLabelStrip::ShownCellsF() const {
  std::vector<TKxLabelCell*> v;
  for (const auto& c : vCells)
    if (!c->fHidden) v.push_back(c.get());
  return v;
}

// Example: widths 40 and 60 with spacing 4 give lefts 0 and 44 and a strip 104 wide; with the
// first hidden, the second sits at 0 and the strip is 60 wide.
void TKxLabelStrip::PlaceP() {
  int x = 0;
  for (const auto& c : vCells) {
    if (c->fHidden) continue;
    // Spacing goes only between shown cells, never before the first.
    if (x > 0) x += iSpacing;
    c->iLeft = x;
    x += c->iWidth;
  }
  // fixed in both directions: a new text never lays the parent out again
  if (x != width()) setFixedWidth(x);
  // No shown cell gives width 0, and the strip is hidden.
  setVisible(x > 0);
  update();
}

void TKxLabelStrip::TextChangedP(const TKxLabelCell& c) {
  // A hidden cell is not painted, so it needs no repaint; the accessibility event is still sent.
  if (!c.fHidden) update(CellRectF(c));
  if (QAccessible::isActive())
    if (auto x = dynamic_cast<TAccessibleLabelStrip*>(QAccessible::queryAccessibleInterface(this))) {
      // CellF makes the cell's interface if a reader has not asked for it yet.
      QAccessibleEvent e(x->CellF(c.iIndex), QAccessible::NameChanged);
      QAccessible::updateAccessibility(&e);
    }
}

void TKxLabelStrip::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  for (const auto& c : vCells) {
    if (c->fHidden || c->sText.isEmpty()) continue;
    const QRect r = CellRectF(*c);
    // Only cells meeting the damaged area are drawn, so one changed text costs one cell.
    if (e->rect().intersects(r)) p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, c->sText);
  }
}

bool TKxLabelStrip::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    // a cell's own tooltip; without one the parent's is shown (the event goes up)
    const auto h = static_cast<QHelpEvent*>(e);
    for (const auto& c : vCells)
      if (!c->fHidden && !c->sTip.isEmpty() && CellRectF(*c).contains(h->pos())) {
        QToolTip::showText(h->globalPos(), c->sTip, this, CellRectF(*c));
        return true;
      }
    // Ignored and returned unhandled, so the event goes on to the parent.
    e->ignore();
    return false;
  }
  return QWidget::event(e);
}
