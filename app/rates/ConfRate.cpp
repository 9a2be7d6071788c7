/*
 * Edits the tree of rates and groups shown in the charts. TreeLoadP fills the tree from the
 * QvnTree table, each rate row holding its ISIN in a user role. Adds, deletes with undo, and moves
 * mark the tree dirty through ChangedP, and fTreeStoreF rewrites QvnTree in one transaction when a
 * rate is added or the frame is hidden. Each row shows its download state from THttpData and the
 * source it is tied to. Its menu, drops and the import action bring CSV quotes in through a
 * preview dialog.
 */
#include "ConfRate.h"
#include <QActionGroup>
#include <QMenu>
#include "Currencies.h"
#include "DataMain.h"
#include "HttpData.h"
#include "ImportPreview.h"
#include "QuoteTable.h"
#include "KxLog.h"
#include "RateAdd.h"
#include "KxLook.h"
#include "KxRes.h"
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

TfrConfRate* frConfRate = nullptr;

namespace {
// The ISIN is kept in column 0 under this role; rows without one (groups) yield an empty text from
// sItemIsinF.
constexpr int iIsinRole = Qt::UserRole + 1;

// Case is folded only for A to Z: "Abc" matches "aBC", but accented letters must match exactly.
bool fSameAsciiF(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    QChar x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = QChar(x.unicode() + 32);
    if (y >= u'A' && y <= u'Z') y = QChar(y.unicode() + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

TfrConfRate::TfrConfRate(QWidget* xOwner) : TfrKx(xOwner) {
  setObjectName(QStringLiteral("frConfRate"));
  resize(320, 500);
  acAddRate = new TAction(al, QStringLiteral("acAddRate"), QStringLiteral("New rate"), QStringLiteral("add new rate"));
  acAddSub = new TAction(al, QStringLiteral("acAddSub"), QStringLiteral("New group"), QStringLiteral("add new group"));
  acDelete = new TAction(al, QStringLiteral("acDelete"), QStringLiteral("Delete"), QStringLiteral("delete rate"));
  acMoveDown = new TAction(al, QStringLiteral("acMoveDown"), QStringLiteral("Move down"), QStringLiteral("move down"));
  acMoveUp = new TAction(al, QStringLiteral("acMoveUp"), QStringLiteral("Move up"), QStringLiteral("move up"));
  acDone = new TAction(al, QStringLiteral("acDone"), QStringLiteral("Done"), QStringLiteral("done"));
  acUndo = new TAction(al, QStringLiteral("acUndo"), QStringLiteral("Undo delete"), QStringLiteral("undo delete"));
  acDiscard = new TAction(al, QStringLiteral("acDiscard"), QStringLiteral("Discard changes"),
                          QStringLiteral("discard changes"));
  acRetry = new TAction(al, QStringLiteral("acRetry"), QStringLiteral("Retry download"), QStringLiteral("retry download"));
  acReload = new TAction(al, QStringLiteral("acReload"), QStringLiteral("Reload whole history"), QStringLiteral("reload whole history"));
  acReloadAll = new TAction(al, QStringLiteral("acReloadAll"), QStringLiteral("Reload whole history of every rate"),
                            QStringLiteral("reload whole history of every rate"));
  acImport = new TAction(al, QStringLiteral("acImport"), QStringLiteral("Import quotes..."), QStringLiteral("import quotes"));
  acShowQuotes = new TAction(al, QStringLiteral("acShowQuotes"), QStringLiteral("Show quotes..."), QStringLiteral("show quotes"));
  acShowQuotes->OnExecute = [this] {
    QTreeWidgetItem* x = tvw->currentItem();
    // A group row or no selection is refused with a dialog message.
    if (!x || sItemIsinF(x).isEmpty()) throw EOwnDialog(QStringLiteral("Select the rate whose stored quotes to show."));
    auto xDlg = std::make_unique<TfmQuoteTable>(this, sItemIsinF(x), x->text(0));
    xDlg->FormCreate();
    // When the hook is set it receives the dialog instead of a modal run; the unique_ptr frees the
    // dialog after either.
    if (OnShowQuoteTable)
      OnShowQuoteTable(xDlg.get());
    else
      xDlg->ShowModal();
    // The status is refreshed after the table closes, since the table can delete stored closes.
    StatusRefreshP();
  };
  acSources = new TAction(al, QStringLiteral("acSources"), QStringLiteral("Quote sources..."), QStringLiteral("quote sources"));
  acSources->OnExecute = [this] { Tell(OnSourcesAsked); };
  acRetry->OnExecute = [this] {
    // Does nothing without a current row; the second argument is false here as at every other call
    // in this frame.
    if (QTreeWidgetItem* x = tvw->currentItem()) THttpData::IsinDataGetP(sItemIsinF(x), false);
  };
  acReload->OnExecute = [this] {
    QTreeWidgetItem* x = tvw->currentItem();
    if (!x || sItemIsinF(x).isEmpty()) throw EOwnDialog(QStringLiteral("Select the rate whose whole history to reload."));
    THttpData::WholeHistoryGetP(sItemIsinF(x));
  };
  acReloadAll->OnExecute = [this] {
    for (const QString& sIsin : TreeIsinsF()) THttpData::WholeHistoryGetP(sIsin);
  };
  acImport->OnExecute = [this] {
    // the selected rate, else the first; the preview lets the person choose another
    QTreeWidgetItem* x = tvw->currentItem();
    // Walks the tree from the top only while x has no ISIN, so the first rate row is taken when
    // the current one is a group or missing.
    for (QTreeWidgetItemIterator it(tvw); (!x || sItemIsinF(x).isEmpty()) && *it; ++it) x = *it;
    if (!x || sItemIsinF(x).isEmpty()) throw EOwnDialog(QStringLiteral("Add a rate first: quotes are imported into a rate of the tree."));
    // A hook can supply the file name in place of the dialog; an empty name (cancel) imports
    // nothing.
    const QString sFile = OnAskImportFile ? OnAskImportFile()
                                          : QFileDialog::getOpenFileName(this, QStringLiteral("Import quotes"), QString(),
                                                                         QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (!sFile.isEmpty()) ImportIntoP(x, sFile);
  };
  // Hidden; when run it only marks the tree changed.
  acAddSub->setVisible(false);
  acAddRate->setShortcut(QKeySequence::New);
  acDelete->setShortcut(QKeySequence::Delete);
  acMoveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  acMoveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  acUndo->setShortcut(QKeySequence::Undo);
  acImport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  // These five keys fire only while focus is in the frame, where they are also added, so they do
  // not clash with the row menu's copies.
  for (TAction* a : {acAddRate, acDelete, acMoveUp, acMoveDown, acUndo})
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  acUndo->setEnabled(false);
  acDiscard->setEnabled(false);
  acAddRate->SetHelpP(QStringLiteral("Add a rate"));
  acDelete->SetHelpP(QStringLiteral("Delete the selected rate"));
  acMoveUp->SetHelpP(QStringLiteral("Move the selected rate up"));
  acMoveDown->SetHelpP(QStringLiteral("Move the selected rate down"));
  acUndo->SetHelpP(QStringLiteral("Bring the deleted rate back"));
  acDone->SetHelpP(QStringLiteral("Save and show the charts"));
  acDiscard->SetHelpP(QStringLiteral("Go back to the stored tree"));
  acRetry->SetHelpP(QStringLiteral("Download the selected rate's quotes again"));
  acReload->SetHelpP(QStringLiteral("Read the selected rate's whole history again: what the source says now replaces the stored closes"));
  acReloadAll->SetHelpP(QStringLiteral("Read every rate's whole history again: what the sources say now replaces the stored closes"));
  acImport->SetHelpP(QStringLiteral("Import quotes from a CSV file into the selected rate (or drop the file onto it)"));
  acShowQuotes->SetHelpP(QStringLiteral("The selected rate's stored closes as a table: where each came from, and wrong days deleted"));
  acRetry->setIcon(StandardIconF(QStyle::SP_BrowserReload));
  acImport->setIcon(StandardIconF(QStyle::SP_DialogOpenButton));
  acSources->SetHelpP(QStringLiteral("Where quotes come from: addresses, request form, and a test"));
  acAddRate->setIcon(StandardIconF(QStyle::SP_FileDialogNewFolder));
  acDelete->setIcon(StandardIconF(QStyle::SP_TrashIcon));
  acMoveDown->setIcon(StandardIconF(QStyle::SP_ArrowDown));
  acMoveUp->setIcon(StandardIconF(QStyle::SP_ArrowUp));
  acAddRate->OnExecute = [this] { Tell(OnPickerAsked); };
  acAddSub->OnExecute = [this] { ChangedP(); };
  acDelete->OnExecute = [this] { acDeleteExecute(); };
  acUndo->OnExecute = [this] { acUndoExecute(); };
  acDiscard->OnExecute = [this] { acDiscardExecute(); };
  acMoveDown->OnExecute = [this] { MoveP(+1); };
  acMoveUp->OnExecute = [this] { MoveP(-1); };
  acDone->OnExecute = [this] { Tell(OnChartsAsked); };

  layAnchor->setFixedHeight(38);
  auto xAnchorLay = new QHBoxLayout(layAnchor);
  xAnchorLay->setContentsMargins(0, 0, 0, 0);
  Layout1 = new QWidget(layAnchor);
  Layout1->setObjectName(QStringLiteral("Layout1"));
  Layout1->setFixedHeight(38);
  auto xL1 = new QHBoxLayout(Layout1);
  xL1->setContentsMargins(0, 0, 0, 0);
  tbrConfRate = new QToolBar(Layout1);
  tbrConfRate->setObjectName(QStringLiteral("tbrConfRate"));
  tbrConfRate->setIconSize(QSize(24, 24));
  acUndo->setIcon(StandardIconF(QStyle::SP_ArrowBack));
  acDiscard->setIcon(StandardIconF(QStyle::SP_DialogDiscardButton));
  for (TAction* a : {acAddRate, acDelete, acMoveDown, acMoveUp, acUndo, acDone, acAddSub, acDiscard, acRetry, acImport, acSources}) {
    tbrConfRate->addAction(a);
    // Each tool button is fixed to 41 by 38 to fill the 38-high bar.
    if (auto b = qobject_cast<QToolButton*>(tbrConfRate->widgetForAction(a))) b->setFixedSize(41, 38);
  }
  xL1->addWidget(tbrConfRate);
  xAnchorLay->addWidget(Layout1);
  xAnchorLay->addStretch(1);
  addActions({acAddRate, acDelete, acMoveUp, acMoveDown, acUndo});

  tvw = new QTreeWidget(this);
  tvw->setObjectName(QStringLiteral("tvw"));
  tvw->setColumnCount(3);
  tvw->setHeaderLabels({QStringLiteral("Rate"), QStringLiteral("Quotes"), QStringLiteral("Source")});
  tvw->headerItem()->setToolTip(2, QStringLiteral("The one source a rate is tied to; empty: it asks the sources in their order"));
  tvw->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tvw->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  tvw->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  tvw->header()->setStretchLastSection(false);
  tvw->setUniformRowHeights(true);
  tvw->setAccessibleName(QStringLiteral("Rate tree"));
  // a rate's own actions at hand on its row (none with a key of its own: the
  // frame's keys would clash with a second copy on the tree)
  tvw->setContextMenuPolicy(Qt::ActionsContextMenu);
  // what a row's menu offers: its quotes, its downloads, its place
  const auto xSeparator = [this] {
    auto a = new QAction(tvw);
    a->setSeparator(true);
    return a;
  };
  mnuRateSource = new QMenu(tvw);
  mnuRateSource->setObjectName(QStringLiteral("mnuRateSource"));
  acRateSource = new QAction(QStringLiteral("Source"), tvw);
  acRateSource->setObjectName(QStringLiteral("acRateSource"));
  acRateSource->setMenu(mnuRateSource);
  // The menu is rebuilt each time it opens, so its check mark follows the current row and the
  // stored tie.
  connect(mnuRateSource, &QMenu::aboutToShow, this, Guarded(this, [this] { RateSourceMenuFillP(); }));
  tvw->addActions({acShowQuotes, acImport, xSeparator(), acRetry, acReload, acReloadAll, acRateSource, xSeparator(), acMoveUp,
                   acMoveDown, acDelete});
  // a quote file dropped onto a rate is imported into it
  tvw->viewport()->setAcceptDrops(true);
  // The viewport's tooltip, drag and drop events go through eventFilter.
  tvw->viewport()->installEventFilter(this);
  ClientLayout()->addWidget(tvw, 1);
}

void TfrConfRate::InitP() {
  TfrKx::InitP();
  TreeLoadP();
}

QString TfrConfRate::sItemIsinF(const QTreeWidgetItem* x) { return x ? x->data(0, iIsinRole).toString() : QString(); }

bool TfrConfRate::fHasIsinF(const QString& sIsin) const { return TreeIsinsF().contains(sIsin); }

// Searches only top-level items; the first whose text matches, ignoring ASCII case, wins.
QTreeWidgetItem* TfrConfRate::xTopItemByTextF(const QString& sText) const {
  for (int i = 0; i < tvw->topLevelItemCount(); ++i)
    if (fSameAsciiF(tvw->topLevelItem(i)->text(0), sText)) return tvw->topLevelItem(i);
  return nullptr;
}

// Rows come in table order, each first added at the top level and moved under its group when it
// names one. The group is found among items already loaded, so a member whose group comes later in
// the table is dropped. The dirty flag is cleared, and each row's data is asked for as it is
// loaded.
void TfrConfRate::TreeLoadP() {
  const TConnectScope xScope(*dmMain);
  tvw->clear();
  fTreeDirty = false;
  acDiscard->setEnabled(false);
  const QHash<qint64, QString> xIsins = dmMain->TreeIsinsF();
  dmMain->tbQvnTree.OpenFreshP();
  for (dmMain->tbQvnTree.First(); !dmMain->tbQvnTree.Eof(); dmMain->tbQvnTree.Next()) {
    auto xItem = new QTreeWidgetItem(tvw, QStringList{dmMain->tbQvnTreeName.AsString()});
    if (const auto it = xIsins.constFind(dmMain->tbQvnTreeRate.AsInteger()); it != xIsins.constEnd())
      xItem->setData(0, iIsinRole, *it);
    const QString sIsin = sItemIsinF(xItem);
    const QString sParent = dmMain->tbQvnTreeParent.AsString();
    if (!sParent.isEmpty()) {
      // Taking the item out first keeps xTopItemByTextF from finding the item itself when its name
      // equals its group's.
      tvw->takeTopLevelItem(tvw->indexOfTopLevelItem(xItem));
      if (QTreeWidgetItem* xTop = xTopItemByTextF(sParent)) {
        xTop->addChild(xItem);
        xTop->setExpanded(true);
      } else {
        delete xItem;  // under a group that is not in the tree: not shown
      }
    }
    THttpData::IsinDataGetP(sIsin, false);
  }
  if (tvw->topLevelItemCount() > 0) tvw->setCurrentItem(tvw->topLevelItem(0));
  StatusRefreshP();
}

// Collects the rate rows and their ISINs in tree order, and asks for all status texts in one call,
// read by the same index as the ISINs. A row is marked in the warning colour when its download
// failed or its text starts with "stale".
void TfrConfRate::StatusRefreshP() {
  QList<QTreeWidgetItem*> xItems;
  QStringList xIsins;
  for (QTreeWidgetItemIterator it(tvw); *it; ++it)
    if (const QString sIsin = sItemIsinF(*it); !sIsin.isEmpty()) {
      xItems << *it;
      xIsins << sIsin;
    }
  const QStringList xTexts = THttpData::StatusTextsF(xIsins);
  const QHash<QString, QString> xTied = TSourceSettings::RateSourcesF();
  for (qsizetype i = 0; i < xItems.size(); ++i) {
    QTreeWidgetItem* xItem = xItems[i];
    const QString& sIsin = xIsins[i];
    const QString& sText = xTexts[i];
    xItem->setText(1, sText);
    xItem->setToolTip(1, sText);
    // An untied rate shows an empty Source column.
    xItem->setText(2, xTied.value(sIsin));
    const bool fBad = THttpData::StatusF(sIsin).eState == TDownloadState::Failed || sText.startsWith(QStringLiteral("stale"));
    xItem->setForeground(1, fBad ? QBrush(WarnColourF(tvw->palette())) : tvw->palette().text());
  }
}

void TfrConfRate::RateSourceMenuFillP() {
  mnuRateSource->clear();
  const QString sIsin = sItemIsinF(tvw->currentItem());
  if (sIsin.isEmpty()) return;
  // The tie is read from the database each time the menu opens.
  const QString sTied = TSourceSettings::RateSourcesF().value(sIsin);
  // The actions form one exclusive group, so one check mark shows: the first item when untied,
  // none when the tie names a source no longer listed.
  auto xGroup = new QActionGroup(mnuRateSource);
  const auto Item = [&](const QString& sText, const QString& sSource) {
    QAction* a = mnuRateSource->addAction(sText);
    a->setCheckable(true);
    a->setChecked(sSource == sTied);
    xGroup->addAction(a);
    // sIsin is captured by value, so the choice applies to the row that was current when the menu
    // opened, even if the selection changes.
    connect(a, &QAction::triggered, this, Guarded(this, [this, sIsin, sSource] {
              TSourceSettings::RateSourceSetP(sIsin, sSource);
              StatusRefreshP();
            }));
  };
  Item(QStringLiteral("Every source, in their order"), QString());
  mnuRateSource->addSeparator();
  for (const TSourceEntry& e : TSourceSettings::SourcesF()) Item(e.xDef.sName, e.xDef.sName);
}

QStringList TfrConfRate::TreeIsinsF() const {
  QStringList x;
  for (QTreeWidgetItemIterator it(tvw); *it; ++it)
    if (const QString sIsin = sItemIsinF(*it); !sIsin.isEmpty()) x << sIsin;
  return x;
}

QStringList TfrConfRate::TreeRatesF() const {
  QStringList x;
  for (QTreeWidgetItemIterator it(tvw); *it; ++it)
    if (const QString sIsin = sItemIsinF(*it); !sIsin.isEmpty()) x << sIsin + QStringLiteral("  ") + (*it)->text(0);
  return x;
}

// Reads the file, lets the preview dialog parse it and choose the target rate, then hands the rows
// to THttpData. Every stage that fails raises a dialog message, and nothing is written before the
// person confirms.
void TfrConfRate::ImportIntoP(QTreeWidgetItem* xItem, const QString& sFile) {
  tvw->setCurrentItem(xItem);
  QString sIsin = sItemIsinF(xItem);
  QFile f(sFile);
  if (!f.open(QIODevice::ReadOnly)) throw EOwnDialog(QStringLiteral("The file %1 cannot be read: %2").arg(sFile, f.errorString()));
  const qint64 iMax = TSourceSettings::xHttpOptions.iMaxBodyBytes;
  // Reading one byte past the limit finds a larger file without reading it whole: with a limit of
  // 1000, 1001 bytes are rejected and exactly 1000 pass.
  const QByteArray xBytes = f.read(iMax + 1);
  if (xBytes.size() > iMax) throw EOwnDialog(QStringLiteral("The file %1 is too large to be a quote file.").arg(sFile));
  QList<std::pair<QString, QString>> xTargets;
  int iTarget = 0;
  // One target per distinct ISIN in tree order, labelled "Name (ISIN)"; iTarget is the index of
  // the row's own ISIN, else 0.
  for (QTreeWidgetItemIterator it(tvw); *it; ++it) {
    const QString s = sItemIsinF(*it);
    if (s.isEmpty() || std::any_of(xTargets.cbegin(), xTargets.cend(), [&s](const auto& x) { return x.second == s; })) continue;
    if (s == sIsin) iTarget = static_cast<int>(xTargets.size());
    xTargets.append({(*it)->text(0) + QStringLiteral(" (") + s + u')', s});
  }
  auto xDlg = std::make_unique<TfmImportPreview>(this, xTargets, iTarget, sFile, xBytes);
  xDlg->FormCreate();
  if (!xDlg->Read().fOk())
    throw EOwnDialog(QStringLiteral("The file %1 cannot be imported: %2").arg(sFile, xDlg->Read().sError));
  // A file whose lines are all unreadable still reaches the preview, where they can be seen; only
  // one with nothing at all is refused here.
  if (xDlg->Read().vRows.empty() && xDlg->Read().iUnreadable == 0)
    throw EOwnDialog(QStringLiteral("The file %1 holds no closes.").arg(sFile));
  const bool fGo = OnAskImportPreview ? OnAskImportPreview(xDlg.get()) : xDlg->ShowModal() == mrOk;
  // A cancel, or a preview with no readable rows, imports nothing.
  if (!fGo || xDlg->Read().vRows.empty()) return;
  // The person may have picked another rate in the preview; that row becomes current.
  sIsin = xDlg->sTargetIsinF();
  for (QTreeWidgetItemIterator it(tvw); *it; ++it)
    if (sItemIsinF(*it) == sIsin) {
      tvw->setCurrentItem(*it);  // the row that will show the import's state
      break;
    }
  std::vector<TQuoteFileRow> vRows = xDlg->Read().vRows;
  double dDivisor = 1;
  TDateTime dtThrough = 0;
  // Fills the divisor and the last day to take before the rows are handed over; the defaults are 1
  // and 0.
  THttpData::ImportTermsAskP(sIsin, vRows, &dDivisor, &dtThrough);
  THttpData::ImportRowsP(sIsin, sFile, std::move(vRows), xDlg->fReplace(), dDivisor, dtThrough);
}

void TfrConfRate::changeEvent(QEvent* e) {
  TfrKx::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) Guard(this, [this] { StatusRefreshP(); });  // the warning colour follows it
}

// One query gives the description, symbol, market, currency code and the count, first and last day
// of stored closes. When either day fails to parse as ISO text, the last line reads "No closes
// stored" even for a count above 0.
QString TfrConfRate::sRateFactsF(const QString& sIsin) {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  TSqlStatement q(dmMain->dbConnection,
                  QStringLiteral("select r.Description, r.Symbol, r.Market, %1, (select count(*) from RateValue v where v.Rate = r.Rate "
                                 "and v.Close is not null), (select min(Date) from RateValue v where v.Rate = r.Rate and "
                                 "v.Close is not null), (select max(Date) from RateValue v where v.Rate = r.Rate and v.Close is not null) "
                                 "from Rate r where r.ISIN = :isin")
                      .arg(sCurrencyOfLetterSqlF(QStringLiteral("r.Currency"))));
  q.BindText(QStringLiteral("isin"), sIsin);
  // An ISIN missing from Rate gives a one-line text instead of raising.
  if (!q.Step()) return sIsin + QStringLiteral(" is not in the catalogue");
  const QString sSymbol = q.Column(1).toString().trimmed(), sMarket = q.Column(2).toString().trimmed();
  const QString sCurrency = q.Column(3).toString().trimmed();
  QStringList x{q.Column(0).toString(),
                QStringLiteral("ISIN %1 \u00B7 symbol %2 \u00B7 market %3 \u00B7 currency %4")
                    .arg(sIsin, sSymbol.isEmpty() ? QStringLiteral("none") : sSymbol,
                         sMarket.isEmpty() ? QStringLiteral("none") : sMarket,
                         sCurrency.isEmpty() ? QStringLiteral("not known") : sCurrency),
                // a rate with a symbol is asked of the CSV service first, one without only of the quote server
                sSymbol.isEmpty() ? QStringLiteral("Quotes from the quote server")
                                  : QStringLiteral("Quotes from the CSV service, else the quote server")};
  const qint64 n = q.Column(4).toLongLong();
  TDateTime dtFirst = 0, dtLast = 0;
  // The closes line is written only when there is at least one close and both of its days read.
  if (n > 0 && TryIsoToDateTime(q.Column(5).toString(), dtFirst) && TryIsoToDateTime(q.Column(6).toString(), dtLast))
    x << QStringLiteral("%1 closes stored, %2 to %3").arg(QLocale().toString(n), DateToStr(dtFirst), DateToStr(dtLast));
  else
    x << QStringLiteral("No closes stored");
  return x.join(u'\n');
}

bool TfrConfRate::eventFilter(QObject* xWatched, QEvent* xEv) {
  // a rate's facts, read when they are asked for (downloads change them)
  if (xWatched == tvw->viewport() && xEv->type() == QEvent::ToolTip) {
    auto e = static_cast<QHelpEvent*>(xEv);
    // The cell's column is taken from the model index, since itemAt alone does not tell which
    // column was hovered.
    const QModelIndex i = tvw->indexAt(e->pos());
    QTreeWidgetItem* x = tvw->itemAt(e->pos());
    // Only the Rate column of a rate row shows the facts; other cells go to the base handler.
    if (x && i.column() == 0 && !sItemIsinF(x).isEmpty()) {
      Guard(this, [&] {
        const QString s = sRateFactsF(sItemIsinF(x));
        // The same text is kept as the row's accessible description.
        x->setData(0, Qt::AccessibleDescriptionRole, s);
        QToolTip::showText(e->globalPos(), s, tvw->viewport(), tvw->visualItemRect(x));
      });
      // Returning true keeps the default tooltip from replacing this one.
      return true;
    }
  }
  if (xWatched == tvw->viewport() && (xEv->type() == QEvent::DragEnter || xEv->type() == QEvent::DragMove)) {
    auto e = static_cast<QDropEvent*>(xEv);
    QTreeWidgetItem* x = tvw->itemAt(e->position().toPoint());
    const bool fFile = e->mimeData()->hasUrls() && e->mimeData()->urls().value(0).isLocalFile();
    // A drag is accepted only over a rate row with a local file as its first URL; the event stops
    // here, so the tree's own drag handling never sees it.
    if (fFile && x && !sItemIsinF(x).isEmpty()) e->acceptProposedAction(); else e->ignore();
    return true;
  }
  if (xWatched == tvw->viewport() && xEv->type() == QEvent::Drop) {
    auto e = static_cast<QDropEvent*>(xEv);
    QTreeWidgetItem* x = tvw->itemAt(e->position().toPoint());
    const QList<QUrl> xUrls = e->mimeData()->urls();
    // Only the first URL is imported, and only when it is a local file; otherwise the drop is
    // swallowed without effect.
    if (x && !xUrls.isEmpty() && xUrls[0].isLocalFile()) {
      e->acceptProposedAction();
      Guard(this, [&] { ImportIntoP(x, xUrls[0].toLocalFile()); });
    }
    return true;
  }
  return TfrKx::eventFilter(xWatched, xEv);
}

// With no stored rows the picker opens at once, except right after a cancelled picker, which would
// otherwise reopen it at each return. std::exchange clears the flag, so the next show acts
// normally.
void TfrConfRate::ShowP() {
  TfrKx::ShowP();
  int iRows = 0;
  {
    const TConnectScope xScope(*dmMain);
    dmMain->tbQvnTree.Open();
    dmMain->tbQvnTree.Refresh();
    iRows = dmMain->tbQvnTree.RecordCount();
  }
  tvw->setFocus();
  // a user without rates lands in the picker, unless just coming back from it
  const bool fCancelled = std::exchange(fPickerCancelled, false);
  if (iRows == 0 && !fCancelled) acAddRate->Execute();
}

void TfrConfRate::PickerCancelledP() {
  // Set before the editor is asked for, so the ShowP that follows sees it.
  fPickerCancelled = true;
  Tell(OnEditorAsked);
}

void TfrConfRate::RateAddDoP(const QString& sName, const QString& sIsin) {
  // A new rate is added at the top level, then stored, downloaded and given its status.
  auto xItem = new QTreeWidgetItem(tvw, QStringList{sName});
  xItem->setData(0, iIsinRole, sIsin);
  tvw->setCurrentItem(xItem);
  tvw->resizeColumnToContents(0);
  ChangedP();
  // stored at once: the picker stays open for the next rate, and an add
  // must not wait for the editor to be left to be kept
  fTreeStoreF();
  THttpData::IsinDataGetP(sIsin, false);
  StatusRefreshP();
}

void TfrConfRate::ChangedP() {
  // Every edit ends here: the tree is marked dirty, Discard is enabled and the owner is told.
  fTreeDirty = true;
  acDiscard->setEnabled(true);
  Tell(OnTreeChanged);
}

void TfrConfRate::acDeleteExecute() {
  QTreeWidgetItem* x = tvw->currentItem();
  // Only a current row that is also selected is deleted.
  if (!x || !x->isSelected()) return;
  // kept (with the items under it) until the editor is left, for Ctrl+Z
  QTreeWidgetItem* xParent = x->parent();
  const int iIndex = xParent ? xParent->indexOfChild(x) : tvw->indexOfTopLevelItem(x);
  if (xParent)
    xParent->takeChild(iIndex);
  else
    tvw->takeTopLevelItem(iIndex);
  // The item, its parent and its index are kept, not freed, so undo can put it back, carrying any
  // items under it.
  xDeleted.push_back({x, xParent, iIndex});
  acUndo->setEnabled(true);
  ChangedP();
}

// Undoes the last delete first. The index is clamped to the present count: an item deleted at 5
// with 3 left is put back at 3, the end.
void TfrConfRate::acUndoExecute() {
  if (xDeleted.empty()) return;
  const TDeleted d = xDeleted.back();
  xDeleted.pop_back();
  if (d.xParent)
    d.xParent->insertChild(std::min(d.iIndex, d.xParent->childCount()), d.xItem);
  else
    tvw->insertTopLevelItem(std::min(d.iIndex, tvw->topLevelItemCount()), d.xItem);
  tvw->setCurrentItem(d.xItem);
  acUndo->setEnabled(!xDeleted.empty());
  ChangedP();
}

void TfrConfRate::acDiscardExecute() {
  // The kept items are freed first, since they are no longer in the tree that TreeLoadP clears and
  // refills.
  for (const TDeleted& d : xDeleted) delete d.xItem;
  xDeleted.clear();
  acUndo->setEnabled(false);
  TreeLoadP();  // the stored tree again
  Tell(OnTreeChanged);
}

// Swaps with a top-level neighbour: with A, B, C and B current (i = 1), down gives A, C, B and up
// gives B, A, C. The tree is marked changed even when nothing moved.
void TfrConfRate::MoveP(int iDelta) {
  QTreeWidgetItem* x = tvw->currentItem();
  if (!x || !x->isSelected()) return;
  const int i = x->parent() ? x->parent()->indexOfChild(x) : tvw->indexOfTopLevelItem(x);
  const int iTop = tvw->topLevelItemCount();
  // the neighbour at the top level changes place with position i
  if (iDelta > 0 && i < iTop - 1) {
    QTreeWidgetItem* xNext = tvw->takeTopLevelItem(i + 1);
    tvw->insertTopLevelItem(i, xNext);
  } else if (iDelta < 0 && i > 0) {
    QTreeWidgetItem* xThis = tvw->takeTopLevelItem(i);
    tvw->insertTopLevelItem(i - 1, xThis);
  }
  // The current item is set again only while it is still in the tree; moving it out and back loses
  // the current row.
  if (x->treeWidget()) {
    tvw->setCurrentItem(x);
    for (int k = 0; k < x->childCount(); ++k) x->setExpanded(true);
  }
  ChangedP();
}

void TfrConfRate::OnHideP() {
  TfrKx::OnHideP();
  // deleted items can no longer come back
  for (const TDeleted& d : xDeleted) delete d.xItem;
  xDeleted.clear();
  acUndo->setEnabled(false);
  // A failed store reports itself and leaves the tree dirty.
  fTreeStoreF();
}

// A clean tree returns true without touching the database. On failure the transaction is rolled
// back when open and the table refreshed so its cache matches the database; errors there are
// swallowed so the first exception is the one rethrown. The outer catch then returns false with
// the changes still on screen.
bool TfrConfRate::fTreeStoreF() {
  if (!fTreeDirty) return true;
  LogP(QStringLiteral("rewrite tree"));
  try {
    const TConnectScope xScope(*dmMain);
    dmMain->tbRate.Open();
    dmMain->tbQvnTree.Open();
    try {
      dmMain->dbConnection.StartTransaction();  // takes the write lock, or fails before anything changed
      TreeSaveP();
      dmMain->dbConnection.Commit();
    } catch (...) {
      try {
        if (dmMain->dbConnection.InTransaction()) dmMain->dbConnection.Rollback();
        dmMain->tbQvnTree.Refresh();
      } catch (...) {
      }
      throw;
    }
  } catch (const std::exception& e) {
    // the stored tree is as it was; the user must know the change is not
    // saved, and keeps it on the screen to try again or to discard
    ReportException(this, EOwnDialog(QStringLiteral("The rate tree could not be saved: ") + sExceptionMessageF(e) +
                                     QStringLiteral("\nYour changes are kept: \"Done\" tries again, "
                                                    "\"Discard changes\" goes back to the stored tree.")));
    return false;
  }
  fTreeDirty = false;
  acDiscard->setEnabled(false);
  return true;
}

// Deletes every QvnTree row, then writes one per item in preorder, so a group's row comes before
// its members' rows as TreeLoadP needs. The parent is stored by its text. An item whose ISIN the
// Rate table does not hold is logged and not written, but its children are still visited.
void TfrConfRate::TreeSaveP() {
  dmMain->qWork.SetSql(QStringLiteral("delete from QvnTree"));
  dmMain->qWork.Params.clear();
  dmMain->qWork.ExecSql();
  dmMain->tbQvnTree.Refresh();
  // every item in display order, each before the items under it
  std::function<void(QTreeWidgetItem*)> fnVisit = [&](QTreeWidgetItem* xItem) {
    const QString sIsin = sItemIsinF(xItem);
    if (dmMain->tbRate.Locate(QStringLiteral("ISIN"), sIsin)) {
      try {
        dmMain->tbQvnTree.Append();
        dmMain->tbQvnTreeParent().SetAsString(xItem->parent() ? xItem->parent()->text(0) : QString());
        dmMain->tbQvnTreeRate().SetAsInteger(dmMain->tbRateRate.AsInteger());
        dmMain->tbQvnTreeName().SetAsString(xItem->text(0));
        dmMain->tbQvnTree.Post();
      } catch (const EDatabaseError& e) {
        dmMain->tbQvnTree.Cancel();
        // a second row for the same rate is skipped; anything else ends the
        // rewrite, which is then rolled back as a whole
        if (e.Code() != 19 /* constraint */) throw;
        LogExceptP(QStringLiteral("QvnTreeSave"));
      }
    } else {
      LogP(Format(QStringLiteral("rate [%s] not found (tree)"), {sIsin}));
    }
    for (int i = 0; i < xItem->childCount(); ++i) fnVisit(xItem->child(i));
  };
  for (int i = 0; i < tvw->topLevelItemCount(); ++i) fnVisit(tvw->topLevelItem(i));
}
