-- Catalogue and quote tables of the Quorvane database.
-- Dates are ISO-8601 text: YYYY-MM-DD for dates, YYYY-MM-DD HH:MM:SS for date-times.
CREATE TABLE Rate (
  Rate INTEGER NOT NULL PRIMARY KEY,
  Description VARCHAR(45),
  DateMin DATE,
  DateMax DATE,
  Note VARCHAR(255),
  Active SMALLINT,
  ISIN VARCHAR(12),
  Symbol VARCHAR(12),
  PickMethod SMALLINT,
  Currency CHAR(1),
  SimChecksum INTEGER,
  Market VARCHAR(5),
  Info VARCHAR(99),
  PickOwn INTEGER,
  MarketSegment VARCHAR(32767),
  Sector VARCHAR(32767),
  KgvE FLOAT,
  DivE FLOAT
);
CREATE INDEX RateISIN ON Rate (ISIN);
CREATE TABLE RateValue (
  Rate INTEGER NOT NULL,
  Date DATE NOT NULL,
  Open FLOAT,
  High FLOAT,
  Low FLOAT,
  Close FLOAT,
  Volume INTEGER,
  PRIMARY KEY (Rate, Date)
);
CREATE TABLE RateNote (
  Rate INTEGER NOT NULL,
  Date DATETIME NOT NULL,
  Note VARCHAR(999),
  Type INTEGER,
  PRIMARY KEY (Rate, Date)
);
