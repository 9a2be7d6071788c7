#pragma once
// The program's objects for window tests: resources, language service, a
// database with a few rates (nothing due for download) and the main window.
#include "ChartAbs.h"
#include "ChartRel.h"
#include "ConfRate.h"
#include "DataMain.h"
#include "DbTestUtil.h"
#include "KxLang.h"
#include "MainQuorvane.h"
#include "RateAdd.h"
#include "Resource.h"

inline const QList<TRateRow>& TestRates() {
  static const QList<TRateRow> x = {{1, "DE0007164600", "SAP SE", "SAP", "DE"},
                                    {2, "DE0007236101", "Siemens AG", "SIE", "DE"},
                                    {3, "US0378331005", "Apple Inc.", "AAPL", ""},
                                    {4, "DE0008430026", "Münchener Rückversicherungs-Ges. AG", "", ""},
                                    {5, "FR0000120271", "TotalEnergies SE", "TTE", "PA"}};
  return x;
}

// A fresh database: the test rates, quotes up to today (so nothing is due),
// and the given tree rows (parent, rate, name).
inline void AppDbCreateP(const QString& sDb, const QList<std::tuple<QString, int, QString>>& xTree) {
  CatalogueCreateP(sDb, TestRates());
  ExecOnP(sDb, TdmMain::sCreateQvnTree);
  const QString sToday = sDateToIsoF(Date());
  ExecOnP(sDb, QString("update Rate set DateMin = '2020-01-01', DateMax = '%1'").arg(sToday));
  ExecOnP(sDb, "update Rate set Currency = case when ISIN like 'US%' then 'U' else 'E' end");  // the catalogue's letters
  for (const auto& [p, r, n] : xTree)
    ExecOnP(sDb, QString("insert into QvnTree values ('%1', %2, '%3')").arg(p).arg(r).arg(n));
  for (int r = 1; r <= 5; ++r)
    for (int d = 0; d < 30; ++d)
      ExecOnP(sDb, QString("insert into RateValue (Rate, Date, Close) values (%1, '%2', %3)")
                       .arg(r)
                       .arg(sDateToIsoF(Date() - 29 + d))
                       .arg(10 * r + d));
}

// Resources, language service, database module and the main window.
inline void AppStartP(const QString& sDb) {
  if (!fmRes) fmRes = TfmKxRes::Create<TfmRes>(nullptr);
  LangSetP(std::make_shared<TLangDummy>());
  delete dmMain;
  dmMain = new TdmMain(nullptr);
  dmMain->TdmBase::DataModuleCreate();
  dmMain->LoadDbP(sDb);
  dmMain->DisconnectP();
  fmMain = TfmKxFm::Create<TfmMain>(nullptr);
  fmMain->resize(1200, 700);
  fmMain->show();
}

inline void AppStopP() {
  delete fmMain;  // its frames go with it
  fmMain = nullptr;
  frConfRate = nullptr;
  frRateAdd = nullptr;
  frChartAbs = nullptr;
  frChartRel = nullptr;
  delete dmMain;
  dmMain = nullptr;
}

inline QStringList TopItems() {
  QStringList x;
  for (int i = 0; i < frConfRate->tvw->topLevelItemCount(); ++i) x << frConfRate->tvw->topLevelItem(i)->text(0);
  return x;
}

inline QString StoredTree(const QString& sDb) {
  return ScalarOnF(sDb, "select group_concat(Parent || '/' || Rate || '/' || Name, ';') from "
                        "(select * from QvnTree order by Parent, Rate)")
      .toString();
}
