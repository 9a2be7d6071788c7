#pragma once
// The log sink: a tool window listing every message of the run as one
// numbered, time-stamped line and, with the switch /log2disk (or
// /logtodisk), the same lines in the log file.
#include "KxFm.h"
#include "KxLog.h"
#include <QAbstractListModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QTableView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <vector>

// Every line of the run. A line is stored at once and shown to the views at
// the next pass of the event loop, together with the others of that pass: a
// view told of each line apart lays itself out again per line. With a filter
// text the views see only the lines that hold it (in any letter case).
class TLogListModel : public QAbstractListModel {
  Q_OBJECT
public:
  int rowCount(const QModelIndex& xParent = {}) const override;
  QVariant data(const QModelIndex& xIdx, int iRole) const override;
  void Append(const QString& s);
  void ReplaceLast(const QString& s);
  void Clear();
  // Tells the views of the lines appended since they were last told.
  void ShowPendingP();
  const std::vector<QString>& Lines() const { return vLines; }
  void SetFilterP(const QString& s);
  // The whole stored line behind a row of the views.
  const QString& LineOfRowF(int iRow) const;

private:
  bool fMatchF(const QString& s) const { return s.contains(sFilter, Qt::CaseInsensitive); }
  std::vector<QString> vLines;
  int iShown = 0;  // the lines the views know of
  bool fShowPending = false;
  QString sFilter;
  std::vector<int> vMatches;  // with a filter: the lines the views show, of the first iShown
};

class TfmKxLogSimple : public TfmKxFm, public IKxLog {
  Q_OBJECT
public:
  explicit TfmKxLogSimple(QWidget* xOwner = nullptr);
  ~TfmKxLogSimple() override;
  void FormCreate() override;

  void DoLogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam) override;
  void ShowP() override;

  bool Autoscroll() const { return FAutoscroll; }
  void SetAutoscroll(bool f);
  const std::vector<QString>& Lines() const { return xModel->Lines(); }
  const QString& LogFileName() const { return sLogFn; }
  bool LogToDisk() const { return fLog2Disk; }

  // The name a save asks for; the file dialog unless replaced (tests).
  std::function<QString()> OnAskSaveFileName;

  QTableView* lvw;
  QToolBar* ToolBar1;
  QToolButton* SpeedButton1;
  QCheckBox* cbxAutoscroll;
  QToolButton* SpeedButton2;
  QMenu* ppm;
  QAction* MenuItem4;
  TAction* acCopy;
  TAction* acSaveAs;
  TAction* acClear;
  QLineEdit* edFilter;

protected:
  void acCopyExecute();
  void acSaveAsExecute();
  void acClearExecute();
  void cbxAutoscrollChange();

private:
  void ScrollLastP();
  void FileWriteP(const QString& sText);
  void FileCreateP(const QString& sDir, const QString& sName);

  bool fDestroying = false;
  bool fLog2Disk = false;
  QString sLogFn;
  int iId = 0;
  TDateTime xDtLast = 0;
  bool FAutoscroll = false;
  QStringList xSlOnce;
  int iFd = -1;
  void FileFailedP(const QString& sWhy);
  QByteArray xByteFs;
  TLogListModel* xModel;
  bool fScrollPending = false;
};

// Writes the whole buffer to a file descriptor; raises EFileError on failure.
void FdWriteAllP(int iFd, const QByteArray& x, const QString& sFileName);
