#include "KxLogSimple.h"
#include "KxConsoleWin.h"
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QByteArray xBom("\xEF\xBB\xBF", 3);
constexpr int iShownMax = 4000;  // characters shown per line; the stored line stays whole
}  // namespace

// ---- model ----

int TLogListModel::rowCount(const QModelIndex& xParent) const {
  if (xParent.isValid()) return 0;
  return fAllShownF() ? iShown : static_cast<int>(vMatches.size());
}

int TLogListModel::columnCount(const QModelIndex& xParent) const { return xParent.isValid() ? 0 : colCount; }

const QString& TLogListModel::LineOfRowF(int iRow) const { return vLines[LineIndexF(iRow)]; }

QVariant TLogListModel::headerData(int iSection, Qt::Orientation eOrient, int iRole) const {
  if (eOrient != Qt::Horizontal || (iRole != Qt::DisplayRole && iRole != Qt::AccessibleTextRole)) return {};
  static const QStringList xNames = {QStringLiteral("No."), QStringLiteral("Time"), QStringLiteral("After"),
                                     QStringLiteral("Level"), QStringLiteral("Message")};
  return xNames.value(iSection);
}

QVariant TLogListModel::data(const QModelIndex& xIdx, int iRole) const {
  if (!xIdx.isValid() || xIdx.row() >= rowCount()) return {};
  const int i = LineIndexF(xIdx.row());
  const TLogKind eKind = vKinds[i];
  if (iRole == Qt::DisplayRole || iRole == Qt::ToolTipRole || iRole == Qt::AccessibleTextRole) {
    if (xIdx.column() == colLevel)
      return eKind == TLogKind::Error ? QStringLiteral("Error") : eKind == TLogKind::Detail ? QStringLiteral("Detail")
                                                                                              : QStringLiteral("Info");
    // "number|time|elapsed|message": the message may hold '|' itself
    const QString& s = vLines[i];
    const QString sPart = xIdx.column() == colMessage ? s.section(u'|', 3) : s.section(u'|', xIdx.column(), xIdx.column());
    return sPart.size() > iShownMax ? sPart.left(iShownMax) + QChar(0x2026) : sPart;
  }
  if (iRole == Qt::ForegroundRole && eKind == TLogKind::Error) return QBrush(QColor(0xD0, 0x30, 0x30));  // read on light and dark grounds
  if (iRole == Qt::FontRole && eKind == TLogKind::Error) {
    QFont f;
    f.setBold(true);
    return f;
  }
  if (iRole == Qt::TextAlignmentRole && xIdx.column() == colNo) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

void TLogListModel::Append(const QString& s, TLogKind eKind) {
  vLines.push_back(s);
  vKinds.push_back(eKind);
  if (fShowPending) return;
  fShowPending = true;
  QTimer::singleShot(0, this, Guarded(this, [this] { ShowPendingP(); }));
}

void TLogListModel::ShowPendingP() {
  fShowPending = false;
  const int n = static_cast<int>(vLines.size());
  if (n <= iShown) return;
  // the widest message by its characters: one count per line, no measuring
  for (int i = iShown; i < n; ++i) iMessageChars = std::max(iMessageChars, static_cast<int>(vLines[i].size()));
  if (fAllShownF()) {
    beginInsertRows({}, iShown, n - 1);
    iShown = n;
    endInsertRows();
    return;
  }
  std::vector<int> vNew;
  for (int i = iShown; i < n; ++i)
    if (fMatchF(i)) vNew.push_back(i);
  iShown = n;
  if (vNew.empty()) return;
  const int iFirst = static_cast<int>(vMatches.size());
  beginInsertRows({}, iFirst, iFirst + static_cast<int>(vNew.size()) - 1);
  vMatches.insert(vMatches.end(), vNew.begin(), vNew.end());
  endInsertRows();
}

void TLogListModel::MatchesMakeP() {
  vMatches.clear();
  if (!fAllShownF())
    for (int i = 0; i < iShown; ++i)
      if (fMatchF(i)) vMatches.push_back(i);
}

void TLogListModel::SetFilterP(const QString& s) {
  beginResetModel();
  sFilter = s;
  MatchesMakeP();
  endResetModel();
}

void TLogListModel::SetDetailsP(bool f) {
  beginResetModel();
  fDetails = f;
  MatchesMakeP();
  endResetModel();
}

void TLogListModel::ReplaceLast(const QString& s) {
  if (vLines.empty()) return;
  vLines.back() = s;
  if (iShown < static_cast<int>(vLines.size())) return;  // shown with the new text when the views are told
  iMessageChars = std::max(iMessageChars, static_cast<int>(s.size()));
  if (!fAllShownF()) {
    SetFilterP(sFilter);  // the longer line may hold the text now (rare: a continued line)
    return;
  }
  emit dataChanged(index(iShown - 1, 0), index(iShown - 1, colCount - 1));
}

void TLogListModel::Clear() {
  beginResetModel();
  vLines.clear();
  vKinds.clear();
  vMatches.clear();
  iShown = 0;
  iMessageChars = 0;
  endResetModel();
}

// ---- window ----

void FdWriteAllP(int iFd, const QByteArray& x, const QString& sFileName) {
  const char* p = x.constData();
  qsizetype n = x.size();
  while (n > 0) {
    const ssize_t w = ::write(iFd, p, static_cast<size_t>(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0)
      throw EFileError(QStringLiteral("Cannot write %1: %2").arg(sFileName, QString::fromLocal8Bit(std::strerror(errno))));
    p += w;
    n -= w;
  }
}

TfmKxLogSimple::TfmKxLogSimple(QWidget* xOwner) : TfmKxFm(xOwner) {
  setObjectName(QStringLiteral("fmKxLogSimple"));
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // wide enough for a whole download line, high enough for a screenful of them
  resize(960, 480);
  tmInit->stop();  // the log window has no start work

  acCopy = new TAction(al, QStringLiteral("acCopy"), QStringLiteral("Copy"));
  acSaveAs = new TAction(al, QStringLiteral("acSaveAs"), QStringLiteral("Save to file..."));
  acClear = new TAction(al, QStringLiteral("acClear"), QStringLiteral("Clear"));
  acCopy->OnExecute = [this] { acCopyExecute(); };
  acSaveAs->OnExecute = [this] { acSaveAsExecute(); };
  acClear->OnExecute = [this] { acClearExecute(); };

  xModel = new TLogListModel;
  xModel->setParent(this);
  FAutoscroll = true;  // the newest line in view, as a log is read
}

void TfmKxLogSimple::setVisible(bool fVisible) {
  if (fVisible) ViewBuildP();
  TfmKxFm::setVisible(fVisible);
}

void TfmKxLogSimple::ViewBuildP() {
  if (lvw) return;
  auto xLay = new QVBoxLayout(this);
  xLay->setContentsMargins(0, 0, 0, 0);
  xLay->setSpacing(0);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(23);
  SpeedButton1 = new QToolButton(ToolBar1);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setDefaultAction(acClear);
  SpeedButton1->setFixedWidth(41);
  cbxAutoscroll = new QCheckBox(QStringLiteral("Autoscroll"), ToolBar1);
  cbxAutoscroll->setObjectName(QStringLiteral("cbxAutoscroll"));
  cbxAutoscroll->setFixedWidth(80);
  cbxAutoscroll->setChecked(FAutoscroll);
  edFilter = new QLineEdit(ToolBar1);
  edFilter->setObjectName(QStringLiteral("edFilter"));
  edFilter->setPlaceholderText(QStringLiteral("Filter"));
  edFilter->setAccessibleName(QStringLiteral("Show only lines with this text"));
  edFilter->setClearButtonEnabled(true);
  edFilter->setMaximumWidth(260);
  cbxDetails = new QCheckBox(QStringLiteral("Details"), ToolBar1);
  cbxDetails->setObjectName(QStringLiteral("cbxDetails"));
  cbxDetails->setAccessibleName(QStringLiteral("Details: line numbers, times between lines and the actions run"));
  cbxDetails->setToolTip(cbxDetails->accessibleName());
  SpeedButton2 = new QToolButton(ToolBar1);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setDefaultAction(acSaveAs);
  SpeedButton2->setFixedWidth(88);
  ToolBar1->addWidget(SpeedButton1);
  ToolBar1->addWidget(cbxAutoscroll);
  ToolBar1->addWidget(SpeedButton2);
  ToolBar1->addWidget(edFilter);
  ToolBar1->addWidget(cbxDetails);
  ToolBar1->setFixedHeight(std::max(23, edFilter->sizeHint().height() + 2));
  xLay->addWidget(ToolBar1);

  // one text line per row: its rows have one fixed height, so a long run
  // costs no relayout of all lines at every new one; a long message
  // scrolls sideways (its column is as wide as the longest)
  lvw = new QTableView(this);
  lvw->setObjectName(QStringLiteral("lvw"));
  lvw->setModel(xModel);
  lvw->horizontalHeader()->setHighlightSections(false);
  lvw->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  {
    const QFontMetrics xFm(lvw->font());
    lvw->setColumnWidth(TLogListModel::colNo, xFm.horizontalAdvance(QStringLiteral("000000")) + 12);
    lvw->setColumnWidth(TLogListModel::colTime, xFm.horizontalAdvance(QStringLiteral("00:00:00.000")) + 12);
    lvw->setColumnWidth(TLogListModel::colElapsed, xFm.horizontalAdvance(QStringLiteral("00:00:00.000")) + 12);
    lvw->setColumnWidth(TLogListModel::colLevel, xFm.horizontalAdvance(QStringLiteral("Detail")) + 16);
  }
  // the developers' fields come with the details
  lvw->setColumnHidden(TLogListModel::colNo, true);
  lvw->setColumnHidden(TLogListModel::colElapsed, true);
  lvw->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  lvw->verticalHeader()->hide();
  lvw->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  lvw->verticalHeader()->setDefaultSectionSize(18);
  lvw->setShowGrid(false);
  lvw->setWordWrap(false);
  lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvw->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvw->setSelectionMode(QAbstractItemView::ExtendedSelection);  // many lines are copied at once
  lvw->setAccessibleName(QStringLiteral("Log lines"));
  lvw->setTextElideMode(Qt::ElideNone);
  lvw->setContextMenuPolicy(Qt::CustomContextMenu);
  xLay->addWidget(lvw);

  ppm = new QMenu(this);
  ppm->setObjectName(QStringLiteral("ppm"));
  ppm->addAction(acCopy);
  ppm->addAction(acSaveAs);
  ppm->addAction(acClear);
  MenuItem4 = ppm->addAction(QStringLiteral("Autoscroll"));
  MenuItem4->setCheckable(true);
  MenuItem4->setChecked(FAutoscroll);
  acCopy->setShortcut(QKeySequence::Copy);
  acCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  lvw->addAction(acCopy);
  connect(edFilter, &QLineEdit::textChanged, this, Guarded(this, [this](const QString& s) {
            xModel->SetFilterP(s);
            ScrollLastP();
          }));
  connect(lvw, &QWidget::customContextMenuRequested, this,
          Guarded(this, [this](const QPoint& p) { ppm->popup(lvw->viewport()->mapToGlobal(p)); }));
  connect(cbxAutoscroll, &QCheckBox::toggled, this, Guarded(this, [this] { cbxAutoscrollChange(); }));
  connect(cbxDetails, &QCheckBox::toggled, this, Guarded(this, [this](bool f) {
            xModel->SetDetailsP(f);
            lvw->setColumnHidden(TLogListModel::colNo, !f);
            lvw->setColumnHidden(TLogListModel::colElapsed, !f);
            ScrollLastP();
          }));
  // the message column grows with the longest message shown
  connect(xModel, &QAbstractItemModel::rowsInserted, this, Guarded(this, [this] { MessageWidthP(); }));
  connect(xModel, &QAbstractItemModel::modelReset, this, Guarded(this, [this] { MessageWidthP(); }));
  // the menu entry mirrors the check box
  connect(MenuItem4, &QAction::toggled, this, Guarded(this, [this](bool f) { cbxAutoscroll->setChecked(f); }));
  MessageWidthP();
  ScrollLastP();  // the lines that came before, the newest in view
}

TfmKxLogSimple::~TfmKxLogSimple() {
  fDestroying = true;
  if (xLogF() == this) LogSinkSetP(nullptr);
  xModel->Clear();
  if (iFd >= 0) ::close(iFd);  // closing releases the lock
  iFd = -1;
}

void TfmKxLogSimple::FormCreate() {
  // replaces the base creation handler: no "x" caption, no InitP
  auto xApp = TApplication::Instance();
  setWindowTitle((xApp ? xApp->Title() : QString()) + QStringLiteral(" logging"));
  move(x(), 1);
  xSlOnce.clear();
  xDtLast = Now();
  fLog2Disk = fSwitchF(QStringLiteral("log2disk")) || fSwitchF(QStringLiteral("logtodisk"));
  if (fLog2Disk) {
    try {
      FileCreateP(sSharedAppDirF(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                                        QStringLiteral(".log"));
    } catch (...) {
      fLog2Disk = false;  // the run goes on without a file
      sLogFn.clear();
      throw;
    }
  }
}

void TfmKxLogSimple::FileCreateP(const QString& sDir, const QString& sName) {
  if (!QDir().mkpath(sDir)) throw EFileError(QStringLiteral("Cannot create the log folder %1").arg(sDir));
  sLogFn = sDir + u'/' + sName;
  const QByteArray xPath = QFile::encodeName(sLogFn);
  int fd = ::open(xPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EFileError(QStringLiteral("Cannot create the log file %1: %2").arg(sLogFn, QString::fromLocal8Bit(std::strerror(errno))));
  // Others may read but not write: a second running copy cannot take the
  // lock and so never writes into this run's file. Emptied only once locked.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw EFileError(QStringLiteral("The log file %1 is in use by another running copy of the program").arg(sLogFn));
  }
  if (::ftruncate(fd, 0) != 0) {
    ::close(fd);
    throw EFileError(QStringLiteral("Cannot empty the log file %1").arg(sLogFn));
  }
  iFd = fd;
  FdWriteAllP(iFd, xBom, sLogFn);
}

void TfmKxLogSimple::FileWriteP(const QString& sText) {
  if (!fLog2Disk || iFd < 0) return;
  xByteFs = (sText + QStringLiteral("\r\n")).toUtf8();
  try {
    FdWriteAllP(iFd, xByteFs, sLogFn);
  } catch (const std::exception& e) {
    FileFailedP(sExceptionMessageF(e));
  }
}

// A log file that cannot be written (a full disk, say) must never stop what
// is being logged: it is reported once, then the run goes on without it.
void TfmKxLogSimple::FileFailedP(const QString& sWhy) {
  fLog2Disk = false;
  ::close(iFd);
  iFd = -1;
  const QString sMsg = QStringLiteral("The log file is no longer written: ") + sWhy;
  std::fprintf(stderr, "%s\n", sMsg.toUtf8().constData());
  DoLogP(sMsg, 3, 3, {}, nullptr);  // the window only, now
}

void TfmKxLogSimple::DoLogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject*) {
  if (fDestroying) return;
  if (seLos.Contains(loOnce) && xSlOnce.contains(sIn, Qt::CaseInsensitive)) return;
  const QString sText = sOneLineF(sIn);
  // The line is complete in the window before the file is written: a file
  // failure reports itself on a line of its own, after this one.
  if (seLos.Contains(loEnd) && !xModel->Lines().empty()) {
    xModel->ReplaceLast(xModel->Lines().back() + u' ' + sText);
    if (fLog2Disk && iFd >= 0) {
      if (::lseek(iFd, -2, SEEK_CUR) < 0)  // onto the CR LF that ended the previous line
        FileFailedP(QString::fromLocal8Bit(std::strerror(errno)));
      else
        FileWriteP(u' ' + sText);
    }
  } else {
    ++iId;
    const TDateTime dtNow = std::max(Now(), xDtLast);  // a line's time never goes back
    const QString sLine = QString::number(iId) + u'|' + FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), dtNow) + u'|' +
                          sDurationF(dtNow - xDtLast) + u'|' + sText;
    xDtLast = dtNow;
    // exceptions are logged under subject 3; below level 3 are the actions run and traces
    xModel->Append(sLine, iIdxLs == 3 ? TLogKind::Error : iLogLevel < 3 ? TLogKind::Detail : TLogKind::Info);
    ScrollLastP();
    FileWriteP(sLine);
  }
  if (seLos.Contains(loOnce)) xSlOnce << sText;
}

void TfmKxLogSimple::ScrollLastP() {
  if (!FAutoscroll || xModel->Lines().empty()) return;
  // many lines in one pass of the event loop cost one scroll
  if (fScrollPending) return;
  fScrollPending = true;
  QTimer::singleShot(0, this, Guarded(this, [this] {
                       fScrollPending = false;
                       if (!FAutoscroll || xModel->Lines().empty() || !lvw) return;
                       xModel->ShowPendingP();  // the last line is in the view before it is scrolled to
                       // the user's selection stays: following the log moves only the view
                       lvw->scrollToBottom();
                     }));
}

void TfmKxLogSimple::MessageWidthP() {
  // from the characters of the longest line: measuring every line would
  // cost more than the log itself
  if (!lvw) return;
  const int iWant = std::max(lvw->viewport()->width() - lvw->columnViewportPosition(TLogListModel::colMessage),
                             lvw->fontMetrics().averageCharWidth() * std::min(xModel->MessageCharsMax(), iShownMax) + 24);
  if (iWant > lvw->columnWidth(TLogListModel::colMessage)) lvw->setColumnWidth(TLogListModel::colMessage, iWant);
}

void TfmKxLogSimple::resizeEvent(QResizeEvent* xEv) {
  TfmKxFm::resizeEvent(xEv);
  Guard(this, [this] { MessageWidthP(); });  // the messages reach the right edge at least
}

void TfmKxLogSimple::ShowP() {
  show();
  raise();
}

void TfmKxLogSimple::SetAutoscroll(bool f) {
  if (cbxAutoscroll)
    cbxAutoscroll->setChecked(f);
  else
    FAutoscroll = f;  // the box takes it when the window is first shown
}

void TfmKxLogSimple::cbxAutoscrollChange() {
  FAutoscroll = cbxAutoscroll->isChecked();
  MenuItem4->setChecked(FAutoscroll);
  ScrollLastP();
}

void TfmKxLogSimple::acCopyExecute() {
  // the selected lines whole, in the log's order, one per line
  if (!lvw) return;  // never shown: nothing selected
  QModelIndexList xRows = lvw->selectionModel()->selectedRows();
  if (xRows.isEmpty()) return;
  std::sort(xRows.begin(), xRows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList x;
  for (const QModelIndex& i : xRows) x << xModel->LineOfRowF(i.row());
  QApplication::clipboard()->setText(x.join(u'\n'));
}

void TfmKxLogSimple::acSaveAsExecute() {
  QString sFn = OnAskSaveFileName ? OnAskSaveFileName()
                                  : QFileDialog::getSaveFileName(this, QStringLiteral("Save to file..."), QString(),
                                                                 QStringLiteral("Log (*.log);;Text (*.txt);;All (*)"));
  if (sFn.isEmpty()) return;
  if (QFileInfo(sFn).suffix().isEmpty()) sFn += QStringLiteral(".txt");
  QByteArray x = xBom;
  for (const QString& s : xModel->Lines()) x += (s + QStringLiteral("\r\n")).toUtf8();
  const QByteArray xPath = QFile::encodeName(sFn);
  int fd = ::open(xPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EFileError(QStringLiteral("Cannot create %1: %2").arg(sFn, QString::fromLocal8Bit(std::strerror(errno))));
  try {
    FdWriteAllP(fd, x, sFn);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void TfmKxLogSimple::acClearExecute() { xModel->Clear(); }
