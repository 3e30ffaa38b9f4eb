// The classic datasets on real databases: a SQLite file through QSQLITE and
// a private PostgreSQL server through QPSQL. Column types, sizes and NOT
// NULL as the database keeps them, indexes, filters with values bound,
// parameters, reading on after moving back, and connections that keep
// passwords out of module files.
#include "migration_helper.h"
#include "pgserver_helper.h"

#include "engine/base/tdatamodule.h"
#include "migration/core/classicdataset.h"
#include "migration/core/classicpgcopy.h"
#include "migration/core/ostimportcore.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

class TstClassicDataSets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void databaseNamesDescribeConnections();
    void sqliteTableHasTheSourcesTypesAndIndexes();
    void filtersAreBoundNeverPasted();
    void indexNameOrdersAndMovingBackReadsAgain();
    void queryBindsItsParameters();
    void postgresTableHasTheSourcesTypesAndIndexes();
    void postgresQueryAndSchemaTables();
    void postgresReadsInTheSnapshotOfItsCount();
    void postgresCopyGivesTheDriversValues();
    void passwordFromPropertyOrLoginHandler();
    void moduleKeepsTheDatasetsButNoPassword();
    void importOffersAValidTableName_data();
    void importOffersAValidTableName();

private:
    std::unique_ptr<TestPgServer> m_pg;
};

namespace {

SqliteSource Shop() {
    return SqliteSource({
        "CREATE TABLE Items(id INTEGER PRIMARY KEY, name VARCHAR(30) NOT NULL, price NUMERIC(10,2), qty SMALLINT, "
        "stock INT, big BIGINT, ratio REAL, note TEXT, code CHAR(4), born DATE, at DATETIME, alarm TIME, "
        "photo BLOB, paid BOOLEAN, cost MONEY, \"two words\" TEXT)",
        "CREATE UNIQUE INDEX ItemsByName ON Items(name DESC)",
        "CREATE INDEX ByStock ON Items(stock, qty)",
        "INSERT INTO Items VALUES(1, 'Tea', 3.5, 1, 10, 5000000000, 0.25, 'green', 'T1', '2024-05-01', "
        "'2024-05-01 13:45:00', '08:30:00', x'00ff10', 1, 12.34, 'x')",
        "INSERT INTO Items VALUES(2, 'Cake', NULL, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "INSERT INTO Items VALUES(3, 'O''Brien''s', 1, 2, 5, 1, 1, 'Grüße 漢字', 'C3', '1999-12-31', '1999-12-31 23:59:59.5', "
        "'23:59:59', x'', 0, 0.01, NULL)",
        "CREATE TABLE Pairs(a TEXT, b TEXT, PRIMARY KEY(a, b), UNIQUE(b))",
    });
}

QStringList Names(const TDataSet& ds) {
    QStringList out;
    for (const TFieldDef* d : const_cast<TDataSet&>(ds).FieldDefs()) out << d->Name;
    return out;
}

QList<QVariant> Column(TDataSet& ds, const QString& name) {
    QList<QVariant> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out << ds.FieldByName(name)->Value();
    return out;
}

} // namespace

void TstClassicDataSets::initTestCase() { m_pg = std::make_unique<TestPgServer>(); }
void TstClassicDataSets::cleanupTestCase() { m_pg.reset(); }

void TstClassicDataSets::databaseNamesDescribeConnections() {
    TClassicConnectionInfo i = ParseClassicConnection(QStringLiteral("postgres://ann@db.example.com:6543/shop?connect_timeout=3"));
    QCOMPARE(i.Driver, QStringLiteral("QPSQL"));
    QCOMPARE(i.User, QStringLiteral("ann"));
    QCOMPARE(i.Host, QStringLiteral("db.example.com"));
    QCOMPARE(i.Port, 6543);
    QCOMPARE(i.Database, QStringLiteral("shop"));
    QCOMPARE(i.Options, QStringLiteral("connect_timeout=3"));
    QCOMPARE(i.ToString(), QStringLiteral("QPSQL://ann@db.example.com:6543/shop?connect_timeout=3"));
    i = ParseClassicConnection(QStringLiteral("QPSQL://ann@%2Frun%2Fpg/shop"));
    QCOMPARE(i.Host, QStringLiteral("/run/pg"));
    QCOMPARE(i.Port, -1);
    i = ParseClassicConnection(QStringLiteral("odbc:DSN=Shop;UID=ann"));
    QCOMPARE(i.Driver, QStringLiteral("QODBC"));
    QCOMPARE(i.Database, QStringLiteral("DSN=Shop;UID=ann"));
    QVERIFY(!i.IsServer());
    // A password in the name is refused: module files store names as text.
    QVERIFY(MessageOf<EClassicConnectionError>([] { ParseClassicConnection("QPSQL://ann:secret@host/shop"); })
                .contains(QStringLiteral("password does not belong")));
    QVERIFY(MessageOf<EClassicConnectionError>([] { ParseClassicConnection("shop.db"); }).contains(QStringLiteral("DRIVER:")));
    QVERIFY(MessageOf<EClassicConnectionError>([] { ParseClassicConnection("QPSQL://host:99999/x"); }).contains(QStringLiteral("port")));
    QVERIFY(MessageOf<EClassicConnectionError>([] { ParseClassicConnection("QPSQL://host"); }).contains(QStringLiteral("database is missing")));
    // An unknown driver and a missing file: clear errors, and no file made.
    TTable t;
    t.SetDatabaseName(QStringLiteral("QNOSUCH:/tmp/x"));
    t.SetTableName(QStringLiteral("T"));
    QVERIFY(MessageOf<EDatabaseError>([&] { t.Open(); }).contains(QStringLiteral("QNOSUCH is not installed")));
    QTemporaryDir dir;
    t.SetDatabaseName(QStringLiteral("QSQLITE:") + dir.filePath(QStringLiteral("missing.db")));
    QVERIFY(MessageOf<EDatabaseError>([&] { t.Open(); }).startsWith(QStringLiteral("Cannot connect to QSQLITE:")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing.db"))));
    QVERIFY(!t.Active());
}

void TstClassicDataSets::sqliteTableHasTheSourcesTypesAndIndexes() {
    SqliteSource src = Shop();
    TTable t;
    t.SetDatabaseName(src.Name());
    t.SetTableName(QStringLiteral("Items"));
    QVERIFY(t.GetTableNames().contains(QStringLiteral("Pairs")));
    t.Open();
    QCOMPARE(Names(t), QStringList({"id", "name", "price", "qty", "stock", "big", "ratio", "note", "code", "born", "at",
                                    "alarm", "photo", "paid", "cost", "two words"}));
    const QList<TFieldType> types{ftAutoInc, ftWideString, ftFMTBcd, ftSmallint, ftInteger, ftLargeint, ftFloat, ftWideMemo,
                                  ftFixedWideChar, ftDate, ftDateTime, ftTime, ftBlob, ftBoolean, ftCurrency, ftWideMemo};
    for (int i = 0; i < types.size(); ++i) QCOMPARE(int(t.FieldDefs()[i]->DataType), int(types[i]));
    QCOMPARE(t.FieldDefs().Find("name")->Size, 30);
    QVERIFY(t.FieldDefs().Find("name")->Required);
    QVERIFY(!t.FieldDefs().Find("stock")->Required);
    QCOMPARE(t.FieldDefs().Find("price")->Precision, 10);
    QCOMPARE(t.FieldDefs().Find("price")->Size, 2);
    QCOMPARE(t.FieldDefs().Find("code")->Size, 4);
    QCOMPARE(t.RecordCount(), 3);
    QVERIFY(!t.CanModify());
    QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("Tea"));
    QCOMPARE(t.FieldByName("at")->AsDateTime(), QDateTime(QDate(2024, 5, 1), QTime(13, 45), Qt::UTC));
    QCOMPARE(t.FieldByName("photo")->AsBytes(), QByteArray("\x00\xff\x10", 3));
    QCOMPARE(Column(t, "note"), QList<QVariant>({"green", QVariant(), QStringLiteral("Grüße 漢字")}));
    QCOMPARE(Column(t, "at").value(2).toDateTime().time(), QTime(23, 59, 59, 500));

    // The rowid key has no index of its own: an unnamed primary index. A
    // descending unique index, a two-column one.
    TIndexDefs& ix = t.IndexDefs();
    QCOMPARE(ix.Count(), 3);
    QCOMPARE(ix[0]->Name, QString());
    QCOMPARE(ix[0]->Fields, QStringLiteral("id"));
    QVERIFY(ix[0]->Options & ixPrimary);
    const TIndexDef* byName = ix.Find("ItemsByName");
    QVERIFY(byName);
    QVERIFY(byName->Options & ixUnique);
    QCOMPARE(byName->DescFields, QStringLiteral("name"));
    QCOMPARE(ix.Find("ByStock")->Fields, QStringLiteral("stock;qty"));
    t.Close();

    // A key of two columns is unnamed too; a UNIQUE constraint gets a name from its columns.
    t.SetTableName(QStringLiteral("Pairs"));
    t.UpdateIndexDefs();
    QCOMPARE(t.IndexDefs().Count(), 2);
    QCOMPARE(t.IndexDefs()[0]->Name, QString());
    QCOMPARE(t.IndexDefs()[0]->Fields, QStringLiteral("a;b"));
    QCOMPARE(t.IndexDefs()[1]->Name, QStringLiteral("Unique_b"));
}

void TstClassicDataSets::filtersAreBoundNeverPasted() {
    SqliteSource src = Shop();
    TTable t;
    t.SetDatabaseName(src.Name());
    t.SetTableName(QStringLiteral("Items"));
    t.SetFilter(QStringLiteral("name = 'O''Brien''s' or (stock = 10 and not price is null)"));
    t.SetFiltered(true);
    t.Open();
    QCOMPARE(t.RecordCount(), 2);
    QList<int> ids;
    for (const QVariant& v : Column(t, "id")) ids << v.toInt();
    std::sort(ids.begin(), ids.end()); // no order asked for: the database picks one
    QCOMPARE(ids, QList<int>({1, 3}));
    t.SetFilter(QStringLiteral("[two words] = NULL and $name = 'C*'"));
    QCOMPARE(Column(t, "name"), QList<QVariant>({"Cake"}));
    // A prefix holding LIKE's own wildcards matches them as characters.
    t.SetFilter(QStringLiteral("name = '%*'"));
    QCOMPARE(t.RecordCount(), 0);
    // Text that would end the statement is a value; a table name that would is no table.
    t.SetFilter(QStringLiteral("name = 'x''; DROP TABLE Items; --'"));
    QCOMPARE(t.RecordCount(), 0);
    QVERIFY(MessageOf<EDatabaseError>([&] { t.SetFilter("name = 'Tea"); }).contains(QStringLiteral("not closed")));
    QVERIFY(!t.Active());
    t.SetFilter(QStringLiteral("nosuch = 1"));
    QVERIFY(MessageOf<EDatabaseError>([&] { t.Open(); }).contains(QStringLiteral("no column \"nosuch\"")));
    t.SetFiltered(false);
    t.SetTableName(QStringLiteral("Items\"; DROP TABLE Items; --"));
    QVERIFY(MessageOf<EDatabaseError>([&] { t.Open(); }).contains(QStringLiteral("has no table")));
    QCOMPARE(src.Scalar("SELECT count(*) FROM Items").toInt(), 3);
}

void TstClassicDataSets::indexNameOrdersAndMovingBackReadsAgain() {
    SqliteSource src = Shop();
    TTable t;
    t.SetDatabaseName(src.Name());
    t.SetTableName(QStringLiteral("Items"));
    t.Open();
    t.SetIndexName(QStringLiteral("ItemsByName"));
    QVERIFY(t.Active());
    QCOMPARE(Column(t, "name"), QList<QVariant>({"Tea", "O'Brien's", "Cake"}));
    // Back to the first record (as a batch move leaves it), then on: the values are those of the record.
    for (int i = 0; i < 2; ++i) {
        t.First();
        QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("Tea"));
        t.Next();
    }
    t.First();
    QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("Tea"));
    t.Next();
    QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("O'Brien's"));
    // Moving back runs the statement again.
    t.Last();
    QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("Cake"));
    t.Prior();
    QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("O'Brien's"));
    t.SetRecNo(1);
    QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("Tea"));
    t.Next();
    QCOMPARE(t.FieldByName("name")->AsString(), QStringLiteral("O'Brien's"));
    QVERIFY(MessageOf<EDatabaseError>([&] { t.SetIndexName("NoSuch"); }).contains(QStringLiteral("has no index \"NoSuch\"")));
    QVERIFY(!t.Active());
}

void TstClassicDataSets::queryBindsItsParameters() {
    SqliteSource src = Shop();
    TQuery q;
    q.SetDatabaseName(src.Name());
    q.SetSQL({QStringLiteral("SELECT id, name, ':notaparam' AS t FROM Items"), QStringLiteral("WHERE stock = :Stock AND name <> :other;")});
    QVERIFY(MessageOf<EDatabaseError>([&] { q.Open(); }).contains(QStringLiteral("Parameter \"Stock\" has no value")));
    q.SetParamLines({QStringLiteral("stock=5"), QStringLiteral("other=O'Brien's")});
    QCOMPARE(q.GetParamLines(), QStringList({"stock=5", "other=O'Brien's"}));
    q.Open();
    QCOMPARE(Names(q), QStringList({"id", "name", "t"}));
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName("name")->AsString(), QStringLiteral("Cake"));
    QCOMPARE(q.FieldByName("t")->AsString(), QStringLiteral(":notaparam"));
    // A filter over the query's result.
    q.Close();
    q.SetParam(QStringLiteral("other"), QStringLiteral("Cake"));
    q.SetFilter(QStringLiteral("id > 2"));
    q.SetFiltered(true);
    q.Open();
    QCOMPARE(Column(q, "name"), QList<QVariant>({"O'Brien's"}));
    q.Close();
    q.SetSQL({QStringLiteral("SELEC nonsense")});
    QVERIFY(!MessageOf<EDatabaseError>([&] { q.Open(); }).isEmpty());
}

void TstClassicDataSets::postgresTableHasTheSourcesTypesAndIndexes() {
    if (!m_pg->Ok()) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + m_pg->Why()));
    const QString db = m_pg->CreateDatabase();
    QVERIFY(m_pg->Exec(
        "CREATE TABLE items(id serial PRIMARY KEY, name varchar(30) NOT NULL, price numeric(10,2), cost money, "
        "qty smallint, stock integer, big bigint, ratio real, exact double precision, note text, code char(4), "
        "born date, at timestamp, atz timestamptz, alarm time, photo bytea, paid boolean, tag uuid, extra jsonb, "
        "\"Two Words\" text)", db));
    QVERIFY(m_pg->Exec("CREATE UNIQUE INDEX by_name ON items(name DESC)", db));
    QVERIFY(m_pg->Exec("CREATE INDEX by_stock ON items(stock, qty)", db));
    QVERIFY(m_pg->Exec("CREATE INDEX by_lower ON items(lower(name))", db)); // an expression: no column list
    QVERIFY(m_pg->Exec("INSERT INTO items(name, price, cost, qty, stock, big, ratio, exact, note, code, born, at, atz, alarm, "
                       "photo, paid, tag, extra) VALUES ('Tea', 3.5, 12.34, 1, 10, 5000000000, 0.25, 0.1, 'Grüße 漢字', 'T1', "
                       "'2024-05-01', '2024-05-01 13:45:00.25', '2024-05-01 13:45:00+00', '08:30:00', '\\x00ff10', true, "
                       "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"a\": 1}'), ('Cake', NULL, NULL, NULL, 5, NULL, NULL, "
                       "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)", db));
    TTable t;
    t.SetDatabaseName(m_pg->DatabaseName(db));
    t.SetTableName(QStringLiteral("items"));
    t.Open();
    const QList<TFieldType> types{ftAutoInc, ftWideString, ftFMTBcd, ftCurrency, ftSmallint, ftInteger, ftLargeint, ftFloat,
                                  ftFloat, ftWideMemo, ftFixedWideChar, ftDate, ftDateTime, ftDateTime, ftTime, ftBlob,
                                  ftBoolean, ftGuid, ftWideMemo, ftWideMemo};
    QCOMPARE(t.FieldDefs().Count(), types.size());
    for (int i = 0; i < types.size(); ++i) QCOMPARE(int(t.FieldDefs()[i]->DataType), int(types[i]));
    QCOMPARE(t.FieldDefs().Find("name")->Size, 30);
    QVERIFY(t.FieldDefs().Find("name")->Required);
    QCOMPARE(t.FieldDefs().Find("code")->Size, 4);
    QCOMPARE(t.FieldDefs().Find("price")->Precision, 10);
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.FieldByName("cost")->AsFloat(), 12.34);
    QCOMPARE(t.FieldByName("note")->AsString(), QStringLiteral("Grüße 漢字"));
    QCOMPARE(t.FieldByName("at")->AsDateTime(), QDateTime(QDate(2024, 5, 1), QTime(13, 45, 0, 250), Qt::UTC));
    QCOMPARE(t.FieldByName("photo")->AsBytes(), QByteArray("\x00\xff\x10", 3));
    QCOMPARE(t.FieldByName("tag")->AsString(), QStringLiteral("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"));
    QCOMPARE(t.FieldByName("extra")->AsString(), QStringLiteral("{\"a\": 1}"));
    QCOMPARE(t.FieldByName("alarm")->AsTime(), QTime(8, 30));
    t.Next();
    QVERIFY(t.FieldByName("price")->IsNull() && t.FieldByName("photo")->IsNull());
    QStringList ix;
    for (const TIndexDef* d : t.IndexDefs())
        ix << QStringLiteral("%1(%2|%3|%4)").arg(d->Name, d->Fields, d->DescFields).arg(int(d->Options));
    QCOMPARE(ix, QStringList({"items_pkey(id||3)", "by_name(name|name|2)", "by_stock(stock;qty||0)"}));
}

void TstClassicDataSets::postgresQueryAndSchemaTables() {
    if (!m_pg->Ok()) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + m_pg->Why()));
    const QString db = m_pg->CreateDatabase();
    QVERIFY(m_pg->Exec("CREATE SCHEMA sales; CREATE TABLE sales.\"Orders\"(no int PRIMARY KEY, total numeric(8,2)); "
                       "INSERT INTO sales.\"Orders\" SELECT i, i * 1.5 FROM generate_series(1, 50) i", db));
    TTable t;
    t.SetDatabaseName(m_pg->DatabaseName(db));
    t.SetTableName(QStringLiteral("sales.Orders"));
    t.SetFilter(QStringLiteral("total > 70"));
    t.SetFiltered(true);
    t.Open();
    QCOMPARE(t.RecordCount(), 4);
    QCOMPARE(t.IndexDefs().Count(), 1);
    TQuery q;
    q.SetDatabaseName(m_pg->DatabaseName(db));
    q.SetSQL({QStringLiteral("SELECT no, total::text AS shown, no::numeric(6,1) AS n FROM sales.\"Orders\" WHERE no <= :upTo ORDER BY no DESC")});
    q.SetParam(QStringLiteral("upTo"), 3);
    q.Open();
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(Column(q, "shown"), QList<QVariant>({"4.50", "3.00", "1.50"}));
    QCOMPARE(int(q.FieldDefs().Find("no")->DataType), int(ftInteger));
    QCOMPARE(int(q.FieldDefs().Find("n")->DataType), int(ftFMTBcd));
    QCOMPARE(q.FieldDefs().Find("n")->Precision, 6);
}

void TstClassicDataSets::postgresReadsInTheSnapshotOfItsCount() {
    if (!m_pg->Ok()) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + m_pg->Why()));
    const QString db = m_pg->CreateDatabase();
    // More rows than are read ahead, so that the reading waits for the dataset.
    QVERIFY(m_pg->Exec("CREATE TABLE n(i int PRIMARY KEY, t text); INSERT INTO n SELECT i, 'r' || i FROM generate_series(1, 20000) i", db));
    const auto sessions = [&] {
        return m_pg->Scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1'").arg(db)).toInt();
    };
    const int before = sessions();
    TTable t;
    t.SetDatabaseName(m_pg->DatabaseName(db));
    t.SetTableName(QStringLiteral("n"));
    t.Open();
    QCOMPARE(t.RecordCount(), 20000);
    // Others change the table while it is read: the dataset still reads the rows it counted.
    QVERIFY(m_pg->Exec("DELETE FROM n WHERE i % 2 = 0; INSERT INTO n SELECT i, 'new' FROM generate_series(20001, 20100) i", db));
    for (int pass = 0; pass < 2; ++pass) {
        int n = 0;
        qlonglong sum = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            ++n;
            sum += t.FieldByName(QStringLiteral("i"))->Value().toLongLong();
        }
        QCOMPARE(n, 20000);
        QCOMPARE(sum, 20000LL * 20001 / 2);
    }
    // Closed in the middle: the server stops sending and no connection is left behind.
    t.First();
    for (int i = 0; i < 10; ++i) t.Next();
    QCOMPARE(t.FieldByName(QStringLiteral("t"))->Value(), QVariant("r11"));
    t.Close();
    QTRY_COMPARE(sessions(), before);
}

void TstClassicDataSets::postgresCopyGivesTheDriversValues() {
    if (!m_pg->Ok()) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + m_pg->Why()));
    const QString db = m_pg->CreateDatabase();
    QVERIFY(m_pg->Exec(
        "CREATE TABLE v(id int PRIMARY KEY, i2 smallint, i8 bigint, f4 real, f8 double precision, n numeric(10,2), b boolean, "
        "d date, t time, ts text, ba bytea, tx text, vc varchar(20), js jsonb, u uuid);"
        "INSERT INTO v VALUES (1, -32768, 9223372036854775807, 1.5, 'NaN', -12345678.91, true, '0001-01-01', '23:59:59.999', "
        "'2024-05-01 13:45:00.25', '\\x00010a090d5c4e', E'tab\\there\\nline\\\\N back\\\\slash \\\\N', 'Grüße 漢字', "
        "'{\"a\": \"\\\\t\"}', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'),"
        "(2, NULL, NULL, NULL, 'Infinity', NULL, false, NULL, '00:00', NULL, '\\x', '\\N', '', NULL, NULL),"
        "(3, 0, -1, -0.0, '-Infinity', 0.01, NULL, '2024-02-29', NULL, '', NULL, E'\\r\\x01\\x7f', 'x', '[]', NULL);"
        "INSERT INTO v(id, ba) SELECT 4, string_agg(set_byte('\\x00'::bytea, 0, i), ''::bytea) FROM generate_series(0, 255) i", db));
    TClassicConnection c(m_pg->DatabaseName(db), QString());
    QSqlDatabase sql = c.Database();
    const QString select = QStringLiteral("SELECT * FROM v ORDER BY id");
    QList<QVariantList> copied, driven;
    QString error;
    QCOMPARE(int(ClassicPgCopy(sql, select, {}, [&](QVariantList&& row) { copied << row; return true; }, error)),
             int(TClassicCopyResult::Done));
    QSqlQuery q(sql);
    q.setForwardOnly(true);
    QVERIFY(q.exec(select));
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
        driven << row;
    }
    QCOMPARE(copied.size(), 4);
    QCOMPARE(copied.size(), driven.size());
    for (int r = 0; r < driven.size(); ++r)
        for (int i = 0; i < driven[r].size(); ++i) {
            const QVariant& a = copied[r][i];
            const QVariant& b = driven[r][i];
            const bool nan = a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double && std::isnan(a.toDouble()) &&
                             std::isnan(b.toDouble());
            QVERIFY2(nan || (a == b && a.isNull() == b.isNull() && a.typeId() == b.typeId()),
                     qPrintable(QStringLiteral("row %1, column %2: %3 (%4) against the driver's %5 (%6)").arg(r + 1).arg(i + 1)
                                    .arg(a.toString(), QLatin1String(a.typeName()), b.toString(), QLatin1String(b.typeName()))));
        }
    QCOMPARE(copied[3][10].toByteArray().size(), 256);
    // A column the driver converts with its time zone is left to the driver.
    QVERIFY(m_pg->Exec("CREATE TABLE z(at timestamptz)", db));
    QCOMPARE(int(ClassicPgCopy(sql, QStringLiteral("SELECT * FROM z"), {}, [](QVariantList&&) { return true; }, error)),
             int(TClassicCopyResult::NotUsed));
}

void TstClassicDataSets::passwordFromPropertyOrLoginHandler() {
    if (!m_pg->Ok()) QSKIP(qPrintable(QStringLiteral("PostgreSQL could not start: ") + m_pg->Why()));
    QVERIFY(m_pg->Exec("CREATE ROLE ann LOGIN PASSWORD 'pw'; CREATE TABLE t(a int); INSERT INTO t VALUES (1); GRANT SELECT ON t TO ann"));
    const QString name = m_pg->DatabaseName().replace(QStringLiteral("ostra@"), QStringLiteral("ann@"));
    TTable t;
    t.SetDatabaseName(name);
    t.SetTableName(QStringLiteral("t"));
    QVERIFY(MessageOf<EDatabaseError>([&] { t.Open(); }).contains(QStringLiteral("password")));
    t.SetPassword(QStringLiteral("pw"));
    t.Open();
    QCOMPARE(t.RecordCount(), 1);
    t.Close();
    // No password: the handler is asked, with the connection and the user, until it gives up.
    t.SetPassword(QString());
    QStringList asked;
    SetClassicOnLogin([&](const QString& db, const QString& user, QString& password, bool& retry) {
        asked << user;
        QVERIFY(!db.contains(QStringLiteral("pw")));
        password = asked.size() < 2 ? QStringLiteral("wrong") : QStringLiteral("pw");
        retry = true;
    });
    t.Open();
    QCOMPARE(asked, QStringList({"ann", "ann"}));
    t.First(); // the records are read on a second connection, with the password given
    QCOMPARE(t.FieldByName(QStringLiteral("a"))->Value(), QVariant(1));
    t.Close();
    SetClassicOnLogin([&](const QString&, const QString&, QString&, bool& retry) { retry = false; asked << QStringLiteral("gave up"); });
    QVERIFY(MessageOf<EDatabaseError>([&] { t.Open(); }).startsWith(QStringLiteral("Cannot connect to QPSQL://ann@")));
    QCOMPARE(asked.last(), QStringLiteral("gave up"));
    // A server that is not there is no question of a password.
    asked.clear();
    t.SetDatabaseName(QStringLiteral("QPSQL://ann@%2Fnonexistent:5432/x"));
    QVERIFY(!MessageOf<EDatabaseError>([&] { t.Open(); }).isEmpty());
    QCOMPARE(asked, QStringList());
    SetClassicOnLogin({});
}

void TstClassicDataSets::moduleKeepsTheDatasetsButNoPassword() {
    SqliteSource src = Shop();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.ostdm"));
    {
        TDataModule m;
        auto* t = new TTable(&m);
        t->SetName(QStringLiteral("Items"));
        t->SetDatabaseName(src.Name());
        t->SetTableName(QStringLiteral("Items"));
        t->SetIndexName(QStringLiteral("ByStock"));
        t->SetPassword(QStringLiteral("s3cret"));
        auto* q = new TQuery(&m);
        q->SetName(QStringLiteral("Cheap"));
        q->SetDatabaseName(src.Name());
        q->SetSQL({QStringLiteral("SELECT * FROM Items"), QStringLiteral("WHERE price < :p")});
        q->SetParamLines({QStringLiteral("p=2")});
        SaveDataModule(m, file);
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(!text.contains("s3cret"));
    QVERIFY(!text.contains("Password"));
    TDataModule loaded;
    LoadDataModule(file, &loaded);
    auto* t = qobject_cast<TTable*>(loaded.FindComponent(QStringLiteral("Items")));
    auto* q = qobject_cast<TQuery*>(loaded.FindComponent(QStringLiteral("Cheap")));
    QVERIFY(t && q);
    QCOMPARE(t->GetIndexName(), QStringLiteral("ByStock"));
    QCOMPARE(t->GetPassword(), QString());
    QCOMPARE(q->GetSQL().size(), 2);
    QCOMPARE(q->ParamByName(QStringLiteral("p")).toString(), QStringLiteral("2"));
    q->Open();
    QCOMPARE(q->RecordCount(), 1);
}

void TstClassicDataSets::importOffersAValidTableName_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("offered");
    QTest::newRow("schema") << "sales.Orders" << "Orders";
    QTest::newRow("public") << "public.t" << "t";
    QTest::newRow("file") << "orders.dbf" << "orders";
    QTest::newRow("blank inside") << "Order Lines" << "Order Lines";
    QTest::newRow("digit first") << "1999" << "_1999";
    QTest::newRow("slash") << "a/b" << "a_b";
    QTest::newRow("empty") << "" << "";
}

void TstClassicDataSets::importOffersAValidTableName() {
    QFETCH(QString, source);
    QFETCH(QString, offered);
    TTable t;
    t.SetTableName(source);
    QCOMPARE(SuggestedTableName(t), offered);
}

QTEST_GUILESS_MAIN(TstClassicDataSets)
#include "tst_classicdatasets.moc"
