/*
 * Shows a legend per chart: TLegendPanel is a scroll area whose rows (TfrChartLegend, one per
 * rate) stack from the top under a header that follows sideways scrolling. Each row has a colour
 * box, a check box holding the rate's name, and a strip of value cells, one per TLegendColumn.
 * Which columns show comes from the panel, which sets the header label and the same-named cell in
 * every row together in ColumnsApplyP. Columns squeezed out for room leave a "+N" mark in the
 * header and their values in each row's tooltip. Text widths are measured once and measured again
 * only when the font or text changes.
 */
#include "ChartLegend.h"
#include "KxAccess.h"
#include "FxRates.h"
#include <algorithm>
#include "KxLook.h"
#include "Application.h"
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

// The square is at most 12 px a side, or narrower with the box, at the left and centred in height.
void TColorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(xColor);
  const int iSide = std::min(width(), 12);
  p.drawRoundedRect(QRectF(0, (height() - iSide) / 2.0, iSide, iSide), 2, 2);
}

// The width is cached: iMeasured below zero means not yet measured, and a different font measures
// again. For example, a header 40 px wide, a sample 52 and a day 70 give 78, the widest plus 8 of
// padding.
int TLegendColumn::WidthF(const QFont& xFont) const {
  if (iMeasured < 0 || xMeasuredFor != xFont) {
    const QFontMetrics xFm(xFont);
    // a day under the title: the widest the program writes one
    const int iDay = fDay ? xFm.horizontalAdvance(DateToStr(EncodeDate(2026, 9, 30))) : 0;
    iMeasured = std::max({xFm.horizontalAdvance(sHeader), xFm.horizontalAdvance(sSample), iDay}) + 8;
    xMeasuredFor = xFont;
  }
  return iMeasured;
}

// The row is 24 px high, and its strip is built with that height. Cells are added in column order,
// so xColumnHeaders[i] belongs to cell i, which the tooltip in event relies on.
TfrChartLegend::TfrChartLegend(QWidget* xParent, const QList<TLegendColumn>& xColumnList) : QWidget(xParent) {
  resize(212, 24);
  setFixedHeight(24);
  auto xLay = new QHBoxLayout(this);
  xLay->setContentsMargins(2, 0, 3, 0);
  xLay->setSpacing(2);
  rectColor = new TColorBox(this);
  rectColor->setObjectName(QStringLiteral("rectColor"));
  rectColor->setFixedWidth(12);
  cbxVisible = new QCheckBox(QStringLiteral("cbx"), this);
  cbxVisible->setObjectName(QStringLiteral("cbxVisible"));
  cbxVisible->setChecked(true);
  // the name takes the room the columns leave; it is cut only when that is too little
  cbxVisible->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // A resize of the check box cuts the name again to fit (eventFilter).
  cbxVisible->installEventFilter(this);
  xLay->addWidget(rectColor);
  xLay->addWidget(cbxVisible, 1);
  wgValues = new TKxLabelStrip(this, height(), xLay->spacing());
  wgValues->setObjectName(QStringLiteral("wgValues"));
  xLay->addWidget(wgValues);
  for (const TLegendColumn& c : xColumnList) {
    TKxLabelCell* xLb = wgValues->CellAddF(c.sName, QStringLiteral("Value"), c.WidthF(wgValues->font()));
    xColumnByName.insert(c.sName, xLb);
    xColumnHeaders << c.sHeader;
    if (c.sName == QStringLiteral("lbValue")) lbValue = xLb;
  }
  // Only a toggle by the user reaches cbxVisibleChange; SetShownP blocks the signal.
  connect(cbxVisible, &QCheckBox::toggled, this, Guarded(this, [this] { cbxVisibleChange(); }));
}

// The whole name's width and the mark's width are measured again when the name or the font
// changes. iChars >= 0 asks for the width of the name cut to that many characters plus "…". A name
// of 6 characters cut to 8 keeps its whole width. -1 leaves the cut width as it was.
const TfrChartLegend::TNameWidths& TfrChartLegend::NameWidthsF(int iChars) const {
  const QFont& xFont = cbxVisible->font();
  if (!xWidths.fMeasured || xWidths.sDesc != sDesc || xWidths.xFont != xFont) {
    const QFontMetrics xFm(xFont);
    xWidths = {true, xFont, sDesc, xFm.horizontalAdvance(sDesc), xFm.horizontalAdvance(sPriceOnlyMark)};
  }
  if (iChars >= 0 && iChars != xWidths.iChars) {
    xWidths.iChars = iChars;
    xWidths.iShort = sDesc.size() <= iChars ? xWidths.iWhole
                                            : QFontMetrics(xFont).horizontalAdvance(sDesc.left(iChars) + u'\u2026');
  }
  return xWidths;
}

// Margins, colour box, one spacing, the check box's icon and the same 24 px that DescriptionShowP
// deducts, then the name capped at iNameMax. For example, 2+3+12+2+16+24 plus min(150, 120) plus 2
// gives 181, and more by the mark's width for a line of closes only.
int TfrChartLegend::BaseWidthF(int iNameMax) const {
  const QMargins m = layout()->contentsMargins();
  const TNameWidths& x = NameWidthsF(-1);
  // the check box's room for the name as DescriptionShowP counts it
  return m.left() + m.right() + rectColor->width() + layout()->spacing() + cbxVisible->iconSize().width() + 24 +
         std::min(x.iWhole, iNameMax) + 2 + (fPriceOnly ? x.iMark : 0);
}

// Only shown cells count, each with the layout's spacing before it.
int TfrChartLegend::WidthWantedF(int iNameMax) const {
  int i = BaseWidthF(iNameMax);
  for (const TKxLabelCell* x : wgValues->ShownCellsF()) i += layout()->spacing() + x->Width();
  return i;
}

int TfrChartLegend::NameWidthF(int iChars) const { return NameWidthsF(iChars).iShort; }

// Returning true keeps Qt from showing the plain tooltip too. Without squeezed columns the row's
// own tooltip is shown as usual.
bool TfrChartLegend::event(QEvent* xEv) {
  if (xEv->type() == QEvent::ToolTip && !xSqueezed.isEmpty()) {
    // the values of the columns that give way to the names
    QString sTip = toolTip();
    for (int i = 0; i < wgValues->CellCount(); ++i)
      if (const TKxLabelCell* c = wgValues->Cell(i); xSqueezed.contains(c->Name()))
        sTip += u'\n' + xColumnHeaders[i] + QStringLiteral(": ") + c->Text();
    QToolTip::showText(static_cast<QHelpEvent*>(xEv)->globalPos(), sTip, this);
    return true;
  }
  return QWidget::event(xEv);
}

// The menu opens only if the owner's items or the parent's actions put something in it; otherwise
// a right click does nothing.
void TfrChartLegend::contextMenuEvent(QContextMenuEvent* e) {
  QMenu xMenu(this);
  Guard(this, [&] {
    if (OnMenu) OnMenu(&xMenu);
  });
  // then the column toggles, as on the rest of the legend
  if (QWidget* x = parentWidget(); x && !x->actions().isEmpty()) {
    if (!xMenu.isEmpty()) xMenu.addSeparator();
    xMenu.addActions(x->actions());
  }
  if (!xMenu.isEmpty()) xMenu.exec(e->globalPos());
}

// Returning false lets the check box handle its resize as usual.
bool TfrChartLegend::eventFilter(QObject* xWatched, QEvent* xEv) {
  if (xWatched == cbxVisible && xEv->type() == QEvent::Resize) Guard(this, [this] { DescriptionShowP(); });
  return false;
}

// Running SetStatus with the stored status refreshes the tooltip and the shown name for the new
// description.
void TfrChartLegend::SetDescription(const QString& s) {
  sDesc = s;
  SetStatus(sStatus, fStale);
}

// The tooltip is the name, with the status on a second line when there is one. A stale row's name
// turns italic.
void TfrChartLegend::SetStatus(const QString& sStatus_, bool fStale_) {
  sStatus = sStatus_;
  fStale = fStale_;
  const QString sTip = sStatus.isEmpty() ? sDesc : sDesc + u'\n' + sStatus;
  setToolTip(sTip);  // the parts have none of their own: theirs is the row's
  // The font is set only when the italic differs, so an unchanged status causes no new layout.
  if (cbxVisible->font().italic() != fStale) {  // a font change lays the row out again
    QFont xF = cbxVisible->font();
    xF.setItalic(fStale);
    cbxVisible->setFont(xF);
  }
  // the whole name for screen readers (DescriptionShowP), however short the box shows it
  cbxVisible->setAccessibleDescription(sStatus);
  DescriptionShowP();
}

void TfrChartLegend::DescriptionShowP() {
  // long descriptions are cut by character (the tooltip has the whole
  // text), the mark of a line of closes among total returns never
  const int iRoom = cbxVisible->width() - cbxVisible->iconSize().width() - 24;
  const QString sMark = fPriceOnly ? sPriceOnlyMark : QString();
  const QString sName = cbxVisible->fontMetrics().elidedText(
      sDesc, Qt::ElideRight, std::max(iRoom - cbxVisible->fontMetrics().horizontalAdvance(sMark), 10));
  // a name is shown as it is: "&" is no shortcut mark here
  cbxVisible->setText(QString(sName + sMark).replace(u'&', QStringLiteral("&&")));
  cbxVisible->setAccessibleName(sDesc + sMark);
}

const QString TfrChartLegend::sPriceOnlyMark = QStringLiteral(" (price only)");

// Setting the same value again leaves the text alone.
void TfrChartLegend::SetPriceOnlyP(bool f) {
  if (f == fPriceOnly) return;
  fPriceOnly = f;
  DescriptionShowP();
}

// False with no line, no closes, or a day before the first close. Otherwise it is true before
// dRateFrom. A close on or before the day exists because the first key is at most dDay + 1e-6, so
// it - 1 is valid; binary_search needs vStale sorted by day.
bool TfrChartLegend::fNoRateAtF(double dDay) const {
  if (!xSer || xSer->data()->isEmpty() || xSer->data()->constBegin()->key > dDay + 1e-6) return false;
  if (dDay < dRateFrom) return true;
  if (vStale.empty()) return false;
  // the close that counts on the day: the last one on or before it
  const auto d = xSer->data();
  const auto it = std::upper_bound(d->constBegin(), d->constEnd(), dDay + 1e-6, [](double v, const QCPGraphData& p) { return v < p.key; });
  return std::binary_search(vStale.begin(), vStale.end(), (it - 1)->key);
}

// Only the text "no rate" gets an explaining tip; any other value clears the tip.
void TfrChartLegend::ValueTextP(TKxLabelCell* lb, const QString& s) const {
  lb->SetTextP(s);
  lb->SetTipP(s == u"no rate" ? sNoRateWhyF() : QString());
}

QString TfrChartLegend::sNoRateWhyF() const {
  return QStringLiteral("No exchange rate into %1 within %2 business days before this close \u2014 Refresh (F5) fetches the "
                        "rates, File \u2192 Import exchange rates\u2026 reads them from a file")
      .arg(sCurrency)
      .arg(iFxAgeMax);
}

// Blocking the check box's signal keeps cbxVisibleChange and OnVisibleChange from firing for a
// change made by the program.
void TfrChartLegend::SetShownP(bool fShown) {
  const QSignalBlocker xBlock(cbxVisible);
  cbxVisible->setChecked(fShown);
  if (xSer) xSer->setVisible(fShown);
  ShownLookP();
}

// The row is greyed even without a line; OnVisibleChange runs after the line's visibility has
// changed.
void TfrChartLegend::cbxVisibleChange() {
  ShownLookP();
  if (!xSer) return;
  xSer->setVisible(cbxVisible->isChecked());
  if (OnVisibleChange) OnVisibleChange();
}

void TfrChartLegend::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // the parts hold their text colour of their own: taken again from the new palette
  if (e->type() == QEvent::PaletteChange) Guard(this, [this] { ShownLookP(); });
}

// Only a part whose text colour differs gets a new palette.
void TfrChartLegend::ShownLookP() {
  // an unticked row is greyed: its line is not drawn
  const QColor x = cbxVisible->isChecked() ? palette().color(QPalette::WindowText)
                                           : MutedColourF(palette(), QPalette::WindowText, QPalette::Window);
  for (QWidget* w : {static_cast<QWidget*>(cbxVisible), static_cast<QWidget*>(wgValues)}) {
    QPalette p = w->palette();
    if (p.color(QPalette::WindowText) == x) continue;
    p.setColor(QPalette::WindowText, x);
    w->setPalette(p);
  }
}

// It gathers the names starting with sPrefix among xOwner's descendants, or the application's
// components when there is no owner, and returns the prefix with the smallest free number. For
// example, frCl0 and frCl2 taken give frCl1. No owner and no application give the prefix with 0.
QString sComponentNameUniqueF(QObject* xOwner, const QString& sPrefix) {
  QSet<QString> xNames;
  const QList<QObject*> xList = xOwner ? xOwner->findChildren<QObject*>() : TApplication::Instance()
                                                                                 ? TApplication::Instance()->Components()
                                                                                 : QList<QObject*>();
  for (QObject* x : xList)
    if (const QString s = x->objectName(); s.startsWith(sPrefix)) xNames.insert(s);
  for (int n = 0;; ++n)
    if (!xNames.contains(sPrefix + QString::number(n))) return sPrefix + QString::number(n);
}

namespace {
// The header over the names: as wide as the names are, never wider; a text
// longer than that ends in "…" (the whole of it is its tooltip and its
// accessible name).
class TElidedLabel : public QLabel {
public:
  using QLabel::QLabel;
  // The narrowest it gets is four "…" widths; sizeHint asks no more, so the label never pushes the
  // columns aside.
  QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(u'\u2026') * 4, QLabel::minimumSizeHint().height()}; }
  QSize sizeHint() const override { return minimumSizeHint(); }

protected:
  // The label draws the text itself, cut to the width it has, because QLabel would not shorten it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
  }
};
}  // namespace

// The stretch added last keeps the rows at the top; RowAddF inserts each row before it. The filter
// on layLegend moves the header when the rows change width.
TLegendPanel::TLegendPanel(QWidget* xParent) : QScrollArea(xParent) {
  setObjectName(QStringLiteral("saLegend"));
  KxAccessiblePaneP(this);  // the header above the viewport is read too
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setMinimumWidth(20);
  layLegend = new QWidget;
  layLegend->setObjectName(QStringLiteral("layLegend"));
  xRowsLayout = new QVBoxLayout(layLegend);
  xRowsLayout->setContentsMargins(0, 4, 0, 0);
  xRowsLayout->setSpacing(0);
  xRowsLayout->addStretch(1);
  setWidget(layLegend);
  viewport()->setAutoFillBackground(false);
  layLegend->setAutoFillBackground(false);
  layLegend->setContextMenuPolicy(Qt::ActionsContextMenu);  // the column toggles
  layLegend->installEventFilter(this);
}

// The header is a child of the scroll area, not of its viewport. The top viewport margin leaves it
// room, and HeaderPlaceP lays it over the columns. Labels are named "hd" and actions "acCol"
// followed by the column's name after its first two characters; for example "lbValue" gives
// "hdValue" and "acColValue". A column without sToggle gets no action, so the user cannot hide it.
void TLegendPanel::HeaderBuildP(const QList<TLegendColumn>& xColumns_, TActionList* al,
                                const std::function<void(const QString&, bool)>& fnToggle) {
  xColumns = xColumns_;
  wgLegendHeader = new QWidget(this);
  wgLegendHeader->setObjectName(QStringLiteral("wgLegendHeader"));
  // titles over days (a cursor's) take a second line
  const bool fDays = std::any_of(xColumns.cbegin(), xColumns.cend(), [](const TLegendColumn& c) { return c.fDay; });
  wgLegendHeader->setFixedHeight(fDays ? 2 * wgLegendHeader->fontMetrics().height() + 2 : 18);
  auto xLay = new QHBoxLayout(wgLegendHeader);
  // The left margin is a row's margin, its 12 px colour box and the spacing, so that "Rate" stands
  // over the names.
  xLay->setContentsMargins(2 + 12 + 2, 0, 3, 0);  // over the names, past the colour boxes
  xLay->setSpacing(2);
  auto hdRate = new TElidedLabel(QStringLiteral("Rate"), wgLegendHeader);
  hdRate->setObjectName(QStringLiteral("hdRate"));
  xLay->addWidget(hdRate, 1);
  // the mark of columns given way to the names: before the columns, so that
  // each header still stands over its values
  hdSqueezed = new QLabel(wgLegendHeader);
  hdSqueezed->setObjectName(QStringLiteral("hdSqueezed"));
  hdSqueezed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  hdSqueezed->hide();
  xLay->addWidget(hdSqueezed);
  for (const TLegendColumn& c : std::as_const(xColumns)) {
    auto xLb = new QLabel(c.sHeader, wgLegendHeader);
    xLb->setObjectName(QStringLiteral("hd") + c.sName.mid(2));
    xLb->setFixedWidth(c.WidthF(xLb->font()));
    xLb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    xLay->addWidget(xLb);
    if (c.sToggle.isEmpty()) continue;
    auto a = new TAction(al, QStringLiteral("acCol") + c.sName.mid(2), c.sToggle);
    a->setCheckable(true);
    a->setChecked(true);
    a->OnExecute = [fnToggle, a, sName = c.sName] { fnToggle(sName, a->isChecked()); };
    layLegend->addAction(a);
    wgLegendHeader->addAction(a);  // a right click on the header offers them too
    xActions << a;
  }
  wgLegendHeader->setContextMenuPolicy(Qt::ActionsContextMenu);
  setViewportMargins(0, wgLegendHeader->height(), 0, 0);
  HeaderPlaceP();
  wgLegendHeader->show();
}

TAction* TLegendPanel::ColumnActionF(const QString& sName) const {
  // only a column's own name counts: a stored name that merely ends alike
  // must not hide a header without its values
  for (const TLegendColumn& c : std::as_const(xColumns))
    if (c.sName == sName)
      for (TAction* a : xActions)
        if (a->objectName() == QStringLiteral("acCol") + sName.mid(2)) return a;
  return nullptr;
}

// The toggle's tick follows, so that a change from stored settings shows in the menu.
void TLegendPanel::ColumnShownSetP(const QString& sName, bool fShown) {
  if (fShown)
    xHidden.remove(sName);
  else
    xHidden.insert(sName);
  if (TAction* a = ColumnActionF(sName)) a->setChecked(fShown);
  ColumnsApplyP();
}

// An unchanged list does nothing. The count in "+N" counts only names that are columns of this
// panel.
void TLegendPanel::SqueezeP(const QStringList& xNames) {
  if (xNames == xSqueezed) return;
  xSqueezed = xNames;
  QStringList xHeaders;
  for (const TLegendColumn& c : std::as_const(xColumns))
    if (xSqueezed.contains(c.sName)) xHeaders << c.sHeader;
  hdSqueezed->setText(QStringLiteral("+%1 \u25B8").arg(xHeaders.size()));
  const QString sWords = QStringLiteral("Hidden for room: %1 \u2014 each row's tooltip has the values; a wider legend shows them")
                             .arg(xHeaders.join(QStringLiteral(", ")));
  hdSqueezed->setToolTip(sWords);
  hdSqueezed->setAccessibleName(sWords);
  ColumnsApplyP();
}

// An unused column's toggle is greyed, so it cannot be switched on.
void TLegendPanel::ColumnsUnusedP(const QSet<QString>& xNames) {
  if (xNames == xUnused) return;
  xUnused = xNames;
  for (const TLegendColumn& c : std::as_const(xColumns))
    if (TAction* a = ColumnActionF(c.sName)) a->setEnabled(!xUnused.contains(c.sName));
  ColumnsApplyP();
}

// The sum is 2 px of spacing plus the header label's width for each shown column not in xLeftOut,
// and 0 before the header exists.
int TLegendPanel::ColumnsWidthF(const QStringList& xLeftOut) const {
  int i = 0;
  for (const TLegendColumn& c : std::as_const(xColumns))
    if (ColumnShownF(c.sName) && !xLeftOut.contains(c.sName))
      if (auto x = wgLegendHeader ? wgLegendHeader->findChild<QLabel*>(QStringLiteral("hd") + c.sName.mid(2)) : nullptr)
        i += 2 + x->width();  // the rows' spacing and the label
  return i;
}

// Only the leading old title is replaced in the label. For example, "Close" shown as
// "Close\n<day>" renamed "Last" becomes "Last\n<day>".
void TLegendPanel::ColumnTitleP(const QString& sName, const QString& sTitle) {
  for (TLegendColumn& c : xColumns)
    if (c.sName == sName && c.sHeader != sTitle) {
      const QString sOld = c.sHeader;
      c.sHeader = sTitle;
      auto x = wgLegendHeader ? wgLegendHeader->findChild<QLabel*>(QStringLiteral("hd") + sName.mid(2)) : nullptr;
      if (!x) return;
      // the day under it stays
      x->setText(sTitle + x->text().mid(sOld.size()));
      x->setAccessibleName(sTitle + x->accessibleName().mid(sOld.size()));
    }
}

// The header shows the day on a second line and the accessible name after a space. Columns without
// fDay are left as they are, and an empty day leaves only the title.
void TLegendPanel::HeaderDayP(const QString& sName, const QString& sDay) {
  for (const TLegendColumn& c : std::as_const(xColumns))
    if (c.sName == sName && c.fDay)
      if (auto x = wgLegendHeader ? wgLegendHeader->findChild<QLabel*>(QStringLiteral("hd") + sName.mid(2)) : nullptr) {
        const QString s = sDay.isEmpty() ? c.sHeader : c.sHeader + u'\n' + sDay;
        if (x->text() == s) return;
        x->setText(s);
        x->setAccessibleName(sDay.isEmpty() ? c.sHeader : c.sHeader + u' ' + sDay);
      }
}

void TLegendPanel::HeaderTipP(const QString& sName, const QString& sTip) {
  if (auto x = wgLegendHeader ? wgLegendHeader->findChild<QLabel*>(QStringLiteral("hd") + sName.mid(2)) : nullptr) {
    x->setToolTip(sTip);
    x->setAccessibleDescription(sTip);
  }
}

QString TLegendPanel::HeaderTextF(const QString& sName) const {
  const auto x = wgLegendHeader ? wgLegendHeader->findChild<QLabel*>(QStringLiteral("hd") + sName.mid(2)) : nullptr;
  return x ? x->text() : QString();
}

// A column shows when ColumnShownF allows it and it is not squeezed; its header label and every
// row's cell follow. This needs HeaderBuildP first, since wgLegendHeader and hdSqueezed are used
// unchecked. Only direct children of layLegend count as rows.
void TLegendPanel::ColumnsApplyP() {
  hdSqueezed->setVisible(!xSqueezed.isEmpty());
  const QList<TfrChartLegend*> xRows = layLegend->findChildren<TfrChartLegend*>(Qt::FindDirectChildrenOnly);
  for (const TLegendColumn& c : std::as_const(xColumns)) {
    const bool fShown = ColumnShownF(c.sName) && !xSqueezed.contains(c.sName);
    if (auto x = wgLegendHeader->findChild<QLabel*>(QStringLiteral("hd") + c.sName.mid(2))) x->setVisible(fShown);
    for (TfrChartLegend* r : xRows)
      if (TKxLabelCell* x = r->ColumnF(c.sName)) x->SetShownP(fShown);
  }
  for (TfrChartLegend* r : xRows) r->SqueezedSetP(xSqueezed);
}

// Like ColumnsApplyP, this needs the header built.
void TLegendPanel::HeaderWidthSetP(const QString& sName, int iWidth) {
  if (auto x = wgLegendHeader->findChild<QLabel*>(QStringLiteral("hd") + sName.mid(2))) x->setFixedWidth(iWidth);
}

// The tooltip and the accessible name carry the whole text, since the label may cut it.
void TLegendPanel::RateHeaderP(const QString& sShown) {
  if (auto x = wgLegendHeader ? wgLegendHeader->findChild<QLabel*>(QStringLiteral("hdRate")) : nullptr) {
    x->setText(QStringLiteral("Rate \u2014 ") + sShown);
    x->setToolTip(x->text());
    x->setAccessibleName(x->text());
  }
}

void TLegendPanel::HeaderTextColourSetP(const QColor& xColour) {
  if (!wgLegendHeader) return;
  QPalette xPal = wgLegendHeader->palette();
  xPal.setColor(QPalette::WindowText, xColour);
  wgLegendHeader->setPalette(xPal);
}

// A new row starts with the panel's current hidden and squeezed columns, so it lines up with the
// header.
TfrChartLegend* TLegendPanel::RowAddF() {
  auto xRow = new TfrChartLegend(layLegend, xColumns);
  xRow->setObjectName(sComponentNameUniqueF(layLegend, QStringLiteral("frCl")));  // the rows live there
  for (const TLegendColumn& c : std::as_const(xColumns))
    if (!ColumnShownF(c.sName) || xSqueezed.contains(c.sName)) xRow->ColumnF(c.sName)->SetShownP(false);
  xRow->SqueezedSetP(xSqueezed);
  xRowsLayout->insertWidget(xRowsLayout->count() - 1, xRow);  // rows stack from the top
  return xRow;
}

// The header is placed again whenever the viewport's size changes.
void TLegendPanel::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  HeaderPlaceP();
}

// Scrolling moves the header with the rows' contents.
void TLegendPanel::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  HeaderPlaceP();
}

// Counts a row as in view if any part of it shows in the viewport.
bool TLegendPanel::fRowInViewF(const QWidget* xRow) const {
  return QRect(xRow->mapTo(viewport(), QPoint(0, 0)), xRow->size()).intersects(viewport()->rect());
}

bool TLegendPanel::eventFilter(QObject* xWatched, QEvent* xEv) {
  if (xWatched == layLegend && xEv->type() == QEvent::Resize) HeaderPlaceP();  // the rows grew or shrank sideways
  return QScrollArea::eventFilter(xWatched, xEv);
}

// The header sits just above the viewport in the margin left for it, shifted left by the
// horizontal scroll. It is at least as wide as the rows, so headers over columns scrolled out of
// view still line up. For example, a viewport at y 36, scrolled 40 px, with a 36 px header puts
// the header at (-40, 0).
void TLegendPanel::HeaderPlaceP() {
  if (!wgLegendHeader) return;
  const QRect r = viewport()->geometry();
  wgLegendHeader->setGeometry(r.left() - horizontalScrollBar()->value(), r.top() - wgLegendHeader->height(),
                              std::max(layLegend->width(), r.width()), wgLegendHeader->height());
}
