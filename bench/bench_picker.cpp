// The rate picker over a catalogue of 10,000 rates: opening it, and one
// keystroke in either edit (refilter and repaint of the grid).
#include "Application.h"
#include "BenchUtil.h"
#include "ConfRate.h"
#include "DataMain.h"
#include "KxLang.h"
#include "MainQuorvane.h"
#include "RateAdd.h"
#include "Resource.h"
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  KxConsoleInitP({"bench"});
  TApplication xApp(argc, argv);
  QTemporaryDir xTmp;
  const QString sDb = xTmp.path() + "/picker.db3";
  BigCatalogueCreateP(sDb, 10000);
  fmRes = TfmKxRes::Create<TfmRes>(nullptr);
  LangSetP(std::make_shared<TLangDummy>());
  dmMain = new TdmMain(nullptr);
  dmMain->TdmBase::DataModuleCreate();
  dmMain->LoadDbP(sDb);
  dmMain->DisconnectP();
  fmMain = TfmKxFm::Create<TfmMain>(nullptr);
  fmMain->resize(1200, 700);
  fmMain->show();
  xApp.processEvents();
  std::vector<double> v;
  for (int i = 0; i < 5; ++i) {
    fmMain->acChart->Execute();
    xApp.processEvents();
    QElapsedTimer t;
    t.start();
    fmMain->acConfRate->Execute();  // the tree is empty: the picker opens
    frRateAdd->sgdRate->repaint();
    v.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(v.begin(), v.end());
  const double dOpen = v[2];
  PrintFigure("open the picker, 10,000 rates", dOpen, "ms", "< 50 ms");
  xApp.processEvents();  // what the event loop does right after the picker shows
  const QStringList xKeys = {"G", "Gl", "Glo", "Glob", "Globa", "Global", "Global ", "Global E", "Global Eu", ""};
  const double dKey = dMedianMsF(40, [&](int i) {
    (i % 2 ? frRateAdd->edDesc : frRateAdd->edIsin)->setText(xKeys[i % xKeys.size()]);
    frRateAdd->sgdRate->repaint();
  });
  delete fmMain;
  // the raw reference: the same 10,000 rows and columns in a standard item
  // model behind Qt's sort-filter proxy and a plain table view of the
  // picker's size, one fixed-string filter over all columns per key
  const int iColumns = static_cast<int>(TfrRateAdd::PickColumnsF().size());
  QStandardItemModel xModel(0, iColumns);
  {
    TSqlConnection c;
    c.Params["Database"] = sDb;
    c.Open();
    TSqlStatement q(c, TdmMain::sRatePickSqlF(QStringLiteral("Description"), true));
    while (q.Step()) {
      QList<QStandardItem*> xRow;
      for (int i = 0; i < iColumns; ++i) xRow << new QStandardItem(q.Column(i).toString());
      xModel.appendRow(xRow);
    }
  }
  QSortFilterProxyModel xProxy;
  xProxy.setSourceModel(&xModel);
  xProxy.setFilterKeyColumn(-1);
  xProxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  QTableView xView;
  xView.setModel(&xProxy);
  xView.resize(1200, 560);
  xView.show();
  xApp.processEvents();
  const double dRaw = dMedianMsF(40, [&](int i) {
    xProxy.setFilterFixedString(xKeys[i % xKeys.size()]);
    xView.repaint();  // the whole view, as ours: a filter change also touches its header and scroll bar
  });
  const bool fMiss =
      fTableRowF("picker", "picker keystroke, 10,000 rows (refilter + repaint)", dKey, dRaw, "ms", TGoal::Below, 3);
  return fMiss ? 1 : 0;
}
