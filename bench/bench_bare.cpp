// The raw reference for start-up and memory: a bare Qt Widgets + QCustomPlot
// process that reads the closes of the first N rates of a database with the
// SQLite C API, draws them in one plot, says "drawn" and waits to be ended.
//   bench_bare DATABASE N
#include <QApplication>
#include <QDate>
#include <cstdio>
#include <qcustomplot.h>
#include <sqlite3.h>

int main(int argc, char** argv) {
  QApplication xApp(argc, argv);
  if (argc < 3) return 2;
  QCustomPlot xPlot;
  xPlot.resize(1200, 450);
  sqlite3* xDb = nullptr;
  sqlite3_open_v2(argv[1], &xDb, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(xDb, "select Date, Close from RateValue where Rate = ? order by Date", -1, &q, nullptr);
  for (int r = 1; r <= std::atoi(argv[2]); ++r) {
    sqlite3_bind_int(q, 1, r);
    QVector<double> vX, vY;
    while (sqlite3_step(q) == SQLITE_ROW) {
      vX << QDate::fromString(QString::fromLatin1(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))), Qt::ISODate)
                .toJulianDay();
      vY << sqlite3_column_double(q, 1);
    }
    sqlite3_reset(q);
    xPlot.addGraph()->setData(vX, vY, true);
  }
  sqlite3_finalize(q);
  sqlite3_close(xDb);
  xPlot.rescaleAxes();
  xPlot.show();
  xPlot.replot();
  xApp.processEvents();
  std::printf("drawn\n");
  std::fflush(stdout);
  return xApp.exec();
}
