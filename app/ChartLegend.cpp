/*
 * Implements one legend row: a colour box, a check box that shows the shortened description and
 * shows or hides the linked graph, and a value label. SetDescription and SetStatus both build one
 * shared tooltip and the italic stale mark. Every resize shortens the description again to fit the
 * check box's new width. sComponentNameUniqueF gives each row a name not yet used.
 */
#include "ChartLegend.h"
#include "Application.h"
#include <QHBoxLayout>
#include <QPainter>

void TColorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(xColor);
  // The box is a square of at most 12 pixels, centred vertically, and narrower when the widget is.
  const int iSide = std::min(width(), 12);
  p.drawRoundedRect(QRectF(0, (height() - iSide) / 2.0, iSide, iSide), 2, 2);
}

TfrChartLegend::TfrChartLegend(QWidget* xParent) : QWidget(xParent) {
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
  cbxVisible->setFixedWidth(143);
  cbxVisible->setChecked(true);
  lbValue = new QLabel(QStringLiteral("Value"), this);
  lbValue->setObjectName(QStringLiteral("lbValue"));
  lbValue->setMinimumWidth(40);
  lbValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  xLay->addWidget(rectColor);
  xLay->addWidget(cbxVisible);
  xLay->addWidget(lbValue, 1);
  connect(cbxVisible, &QCheckBox::toggled, this, Guarded(this, [this] { cbxVisibleChange(); }));
}

void TfrChartLegend::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Integer steps of a tenth: a 212-pixel row gives 212 / 10 * 6 = 126 pixels for the check box.
  cbxVisible->setFixedWidth(width() / 10 * 6);
  DescriptionShowP();
}

void TfrChartLegend::SetDescription(const QString& s) {
  sDesc = s;
  // The current status is applied again so that the tooltips carry the new description.
  SetStatus(sStatus, fStale);
}

void TfrChartLegend::SetStatus(const QString& sStatus_, bool fStale_) {
  sStatus = sStatus_;
  fStale = fStale_;
  const QString sTip = sStatus.isEmpty() ? sDesc : sDesc + u'\n' + sStatus;
  setToolTip(sTip);
  cbxVisible->setToolTip(sTip);
  lbValue->setToolTip(sTip);
  QFont xF = cbxVisible->font();
  xF.setItalic(fStale);
  cbxVisible->setFont(xF);
  cbxVisible->setAccessibleDescription(sStatus);
  DescriptionShowP();
}

void TfrChartLegend::DescriptionShowP() {
  // long descriptions are cut by character; the tooltip has the whole text
  const int iRoom = cbxVisible->width() - cbxVisible->iconSize().width() - 24;
  // At least 10 pixels are kept, so a very narrow row still shows a few characters.
  cbxVisible->setText(cbxVisible->fontMetrics().elidedText(sDesc, Qt::ElideRight, std::max(iRoom, 10)));
}

void TfrChartLegend::cbxVisibleChange() {
  if (!xSer) return;
  xSer->setVisible(cbxVisible->isChecked());
  // A plot with no size yet is not replotted.
  if (!xSer->parentPlot()->size().isEmpty()) xSer->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

QString sComponentNameUniqueF(QObject* xOwner, const QString& sPrefix) {
  QSet<QString> xNames;
  // findChildren searches recursively, so names anywhere below the owner count as taken.
  const QList<QObject*> xList = xOwner ? xOwner->findChildren<QObject*>() : TApplication::Instance()
                                                                                 ? TApplication::Instance()->Components()
                                                                                 : QList<QObject*>();
  for (QObject* x : xList) xNames.insert(x->objectName());
  // For example, with frCl0 and frCl1 taken the result is frCl2.
  for (int n = 0;; ++n)
    if (!xNames.contains(sPrefix + QString::number(n))) return sPrefix + QString::number(n);
}
