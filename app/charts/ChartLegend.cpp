#include "ChartLegend.h"
#include "FxRates.h"
#include <algorithm>
#include "KxLook.h"
#include "Application.h"
#include <QHBoxLayout>
#include <QPainter>

void TColorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(xColor);
  const int iSide = std::min(width(), 12);
  p.drawRoundedRect(QRectF(0, (height() - iSide) / 2.0, iSide, iSide), 2, 2);
}

int TLegendColumn::WidthF(const QFont& xFont) const {
  if (iMeasured < 0 || xMeasuredFor != xFont) {
    const QFontMetrics xFm(xFont);
    iMeasured = std::max(xFm.horizontalAdvance(sHeader), xFm.horizontalAdvance(sSample)) + 8;
    xMeasuredFor = xFont;
  }
  return iMeasured;
}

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
  cbxVisible->installEventFilter(this);
  xLay->addWidget(rectColor);
  xLay->addWidget(cbxVisible, 1);
  for (const TLegendColumn& c : xColumnList) {
    auto xLb = new QLabel(QStringLiteral("Value"), this);
    xLb->setObjectName(c.sName);
    // they change at every cursor move: plain text, never looked at for
    // markup, on a ground of their own so the panel under them is not
    // painted again each time
    xLb->setTextFormat(Qt::PlainText);
    xLb->setAutoFillBackground(true);
    // fixed in both directions: a new text then does not lay the legend out again
    xLb->setFixedSize(c.WidthF(xLb->font()), height());
    xLb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    xLay->addWidget(xLb);
    xColumns << xLb;
    if (c.sName == QStringLiteral("lbValue")) lbValue = xLb;
  }
  connect(cbxVisible, &QCheckBox::toggled, this, Guarded(this, [this] { cbxVisibleChange(); }));
}

QLabel* TfrChartLegend::ColumnF(const QString& sName) const {
  for (QLabel* x : xColumns)
    if (x->objectName() == sName) return x;
  return nullptr;
}

int TfrChartLegend::WidthWantedF(int iNameMax) const {
  const QMargins m = layout()->contentsMargins();
  // the check box's room for the name as DescriptionShowP counts it
  int i = m.left() + m.right() + rectColor->width() + layout()->spacing() + cbxVisible->iconSize().width() + 24 +
          std::min(cbxVisible->fontMetrics().horizontalAdvance(sDesc), iNameMax) + 2 +
          (fPriceOnly ? cbxVisible->fontMetrics().horizontalAdvance(sPriceOnlyMark) : 0);
  for (const QLabel* x : xColumns)
    if (!x->isHidden()) i += layout()->spacing() + x->width();
  return i;
}

bool TfrChartLegend::eventFilter(QObject* xWatched, QEvent* xEv) {
  if (xWatched == cbxVisible && xEv->type() == QEvent::Resize) Guard(this, [this] { DescriptionShowP(); });
  return false;
}

void TfrChartLegend::SetDescription(const QString& s) {
  sDesc = s;
  SetStatus(sStatus, fStale);
}

void TfrChartLegend::SetStatus(const QString& sStatus_, bool fStale_) {
  sStatus = sStatus_;
  fStale = fStale_;
  const QString sTip = sStatus.isEmpty() ? sDesc : sDesc + u'\n' + sStatus;
  setToolTip(sTip);
  cbxVisible->setToolTip(sTip);
  for (QLabel* x : xColumns) x->setToolTip(sTip);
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

void TfrChartLegend::SetPriceOnlyP(bool f) {
  if (f == fPriceOnly) return;
  fPriceOnly = f;
  DescriptionShowP();
}

bool TfrChartLegend::fNoRateAtF(double dDay) const {
  if (!xSer || xSer->data()->isEmpty() || xSer->data()->constBegin()->key > dDay + 1e-6) return false;
  if (dDay < dRateFrom) return true;
  if (vStale.empty()) return false;
  // the close that counts on the day: the last one on or before it
  const auto d = xSer->data();
  const auto it = std::upper_bound(d->constBegin(), d->constEnd(), dDay + 1e-6, [](double v, const QCPGraphData& p) { return v < p.key; });
  return std::binary_search(vStale.begin(), vStale.end(), (it - 1)->key);
}

void TfrChartLegend::ValueTextP(QLabel* lb, const QString& s) const {
  lb->setText(s);
  lb->setToolTip(s == u"no rate" ? sNoRateWhyF() : QString());
}

QString TfrChartLegend::sNoRateWhyF() const {
  return QStringLiteral("No exchange rate into %1 within %2 business days before this close \u2014 Refresh (F5) fetches the "
                        "rates, File \u2192 Import exchange rates\u2026 reads them from a file")
      .arg(sCurrency)
      .arg(iFxAgeMax);
}

void TfrChartLegend::SetShownP(bool fShown) {
  const QSignalBlocker xBlock(cbxVisible);
  cbxVisible->setChecked(fShown);
  if (xSer) xSer->setVisible(fShown);
  ShownLookP();
}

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

void TfrChartLegend::ShownLookP() {
  // an unticked row is greyed: its line is not drawn
  const QColor x = cbxVisible->isChecked() ? palette().color(QPalette::WindowText)
                                           : MutedColourF(palette(), QPalette::WindowText, QPalette::Window);
  QList<QWidget*> xParts{cbxVisible};
  for (QLabel* w : std::as_const(xColumns)) xParts << w;
  for (QWidget* w : xParts) {
    QPalette p = w->palette();
    if (p.color(QPalette::WindowText) == x) continue;
    p.setColor(QPalette::WindowText, x);
    w->setPalette(p);
  }
}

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
