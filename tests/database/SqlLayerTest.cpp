/*
 * Checks the SQL wrapper against an in-memory SQLite database. It covers how bound values are
 * stored and read back, row and statement getters, the errors thrown for bad SQL or wrong
 * parameter counts, text-to-real reading under two locales, and transaction scoping. A last group
 * opens file paths that are not databases.
 */
#include "DatabaseTestSupport.h"
#include "database/Database.h"
#include "database/SqlError.h"
#include "database/Transaction.h"
#include "support/CommaDecimalLocale.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

std::unique_ptr<Database> scratchDb()
{
    auto db = Database::openInMemory();
    // v has no declared type, so typeof(v) reports exactly what was bound; name is UNIQUE so the
    // failure and transaction tests can provoke a constraint error.
    db->execScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v, name TEXT UNIQUE);"));
    return db;
}

} // namespace

TEST(SqlLayer, BoundValuesArriveAsTheyWereGiven)
{
    struct Case
    {
        const char* label;
        SqlValue given;
        const char* storedType;
        SqlValue readBack;
    };
    const QString injection = QStringLiteral("x'); DROP TABLE t; --");
    // Each case binds one value, then reads typeof and the value back by rowid. A bool becomes the
    // integer 1 and an empty optional becomes NULL, but a null QString is stored as empty text,
    // not NULL.
    const Case cases[] = {
        { "null", nullptr, "null", SqlValue() },
        { "absent optional", std::optional<QString>(), "null", SqlValue() },
        { "present optional", std::optional<QString>(QStringLiteral("a")), "text", QStringLiteral("a") },
        { "int64 max", std::numeric_limits<qint64>::max(), "integer", std::numeric_limits<qint64>::max() },
        { "bool", true, "integer", 1 },
        { "real", 0.1, "real", 0.1 },
        { "text that looks like SQL", injection, "text", injection },
        { "utf-8 text", QStringLiteral("Été 😀"), "text", QStringLiteral("Été 😀") },
        { "null QString is text", QString(), "text", QStringLiteral("") },
        { "blob with NUL", QByteArray("a\0b", 3), "blob", QByteArray("a\0b", 3) },
    };
    auto db = scratchDb();
    for (const Case& c : cases) {
        db->exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), { c.given });
        const auto row = db->selectOne(QStringLiteral("SELECT typeof(v) AS type, v FROM t WHERE id = ?"),
            { db->lastInsertId() });
        ASSERT_TRUE(row) << c.label;
        EXPECT_EQ(row->text(u"type"), QLatin1String(c.storedType)) << c.label;
        EXPECT_EQ(row->value(u"v"), c.readBack) << c.label;
    }
    // The table list still holding only t shows that the SQL-looking text was bound as data and
    // never executed.
    EXPECT_EQ(tablesOf(*db), QStringList { QStringLiteral("t") });
}

TEST(SqlLayer, RowsChangesAndTypedGetters)
{
    auto db = scratchDb();
    Statement insert = db->prepare(QStringLiteral("INSERT INTO t (v, name) VALUES (?, ?)"));
    for (int i = 1; i <= 3; ++i) {
        // reset before each rebind lets one prepared insert serve three rows; run returns the rows
        // changed, and ids count up from 1.
        insert.reset();
        insert.bindAll({ i * 10, QStringLiteral("n%1").arg(i) });
        EXPECT_EQ(insert.run(), 1);
        EXPECT_EQ(db->lastInsertId(), i);
    }
    // v is 10, 20 and 30, so two rows match v >= 20 and become 21 and 31, which the reads below
    // rely on.
    EXPECT_EQ(db->exec(QStringLiteral("UPDATE t SET v = v + 1 WHERE v >= ?"), { 20 }), 2);
    EXPECT_EQ(db->changes(), 2);

    const SqlRows rows = db->select(QStringLiteral("SELECT id, v, name, NULL AS empty FROM t ORDER BY id"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].columns(), (QStringList { "id", "v", "name", "empty" }));
    EXPECT_EQ(rows[1].integer(u"v"), 21);
    EXPECT_EQ(rows[1].text(u"name"), QStringLiteral("n2"));
    // NULL reads as nullopt through optionalText, and a column name absent from the row counts as
    // null instead of throwing.
    EXPECT_EQ(rows[1].optionalText(u"empty"), std::nullopt);
    EXPECT_TRUE(rows[1].isNull(u"no such column"));

    Statement select = db->prepare(QStringLiteral("SELECT name, v FROM t WHERE id = ?"));
    select.bind(1, 3);
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.text(0), QStringLiteral("n3"));
    EXPECT_EQ(select.integer(1), 31);
    EXPECT_EQ(select.optionalInteger(1), 31);
    // The second step returns false because id 3 matches one row.
    EXPECT_FALSE(select.step());

    // No matching row gives an empty result, not an exception.
    EXPECT_FALSE(db->selectOne(QStringLiteral("SELECT * FROM t WHERE id = ?"), { 99 }));
    EXPECT_EQ(db->selectValue(QStringLiteral("SELECT count(*) FROM t"))->toInteger(), 3);
}

TEST(SqlLayer, FailuresThrowWithTheirCodeAndStatement)
{
    struct Case
    {
        const char* label;
        const char* sql;
        SqlParams params;
        int primaryCode;
    };
    // Each failing call must throw SqlError carrying the SQLite primary code, the SQL text as
    // given and a non-empty message. Too few and too many parameters are both refused with
    // SQLITE_RANGE, rather than being left NULL or ignored.
    const Case cases[] = {
        { "syntax", "SELEC 1", {}, SQLITE_ERROR },
        { "no such table", "SELECT * FROM missing", {}, SQLITE_ERROR },
        { "unique", "INSERT INTO t (name) VALUES ('taken')", {}, SQLITE_CONSTRAINT },
        // A second statement would run unseen and unbound: refused outright.
        { "two statements", "INSERT INTO t (name) VALUES (?); DELETE FROM t", { "x" }, SQLITE_MISUSE },
        { "too few parameters", "INSERT INTO t (v, name) VALUES (?, ?)", { 1 }, SQLITE_RANGE },
        { "too many parameters", "INSERT INTO t (v) VALUES (?)", { 1, 2 }, SQLITE_RANGE },
    };
    auto db = scratchDb();
    // Seeds the row that the unique case collides with.
    db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('taken')"));
    for (const Case& c : cases) {
        try {
            db->exec(QString::fromUtf8(c.sql), c.params);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const SqlError& e) {
            EXPECT_EQ(e.primaryCode(), c.primaryCode) << c.label << ": " << e.what();
            EXPECT_EQ(e.sql(), QString::fromUtf8(c.sql)) << c.label;
            EXPECT_FALSE(e.message().isEmpty()) << c.label;
        }
    }
    // Only the seeded row remains, so none of the failing statements changed the table, including
    // the DELETE after the insert.
    EXPECT_EQ(db->selectValue(QStringLiteral("SELECT count(*) FROM t"))->toInteger(), 1);
    // A trailing semicolon or comment is not a second statement.
    EXPECT_NO_THROW(db->exec(QStringLiteral("SELECT 1; -- done\n")));
}

// Text read as a number the way SQLite reads it, whatever decimal separator
// the user's locale gives the C library.
TEST(SqlLayer, TextReadsAsARealAsSqliteCastsIt)
{
    // The texts cover leading spaces, trailing junk, a bare exponent, overflow to infinity,
    // underflow, non-numbers and empty text.
    const char* const texts[] = { "2.5", " 12abc", "-.25", "+3.5", "1.5e3", "1.5e+2x", "1e", "1e999", "-1e999", "1e-999", "abc", "" };
    auto db = scratchDb();
    const auto expectSqliteReading = [&](const char* mode) {
        for (const char* text : texts) {
            const SqlValue value { QString::fromUtf8(text) };
            const double cast = db->selectValue(QStringLiteral("SELECT CAST(? AS REAL)"), { value })->toReal();
            // Exact equality, so toReal must reproduce SQLite's CAST result for every text,
            // infinities included.
            EXPECT_EQ(value.toReal(), cast) << mode << ": '" << text << "'";
        }
    };
    expectSqliteReading("C locale");
    // While comma is active, the C library uses a decimal comma; the same texts must still read
    // the same way.
    const CommaDecimalLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    expectSqliteReading("decimal comma");
}

TEST(SqlLayer, TransactionsRollBackUnlessCommitted)
{
    auto db = scratchDb();
    auto count = [&] { return db->selectValue(QStringLiteral("SELECT count(*) FROM t"))->toInteger(); };

    // The second insert breaks the UNIQUE name, so the throw leaves the scope before commit, and
    // the Transaction destructor must roll the first insert back.
    EXPECT_THROW(
        {
            Transaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
            db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
            tx.commit();
        },
        SqlError);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(db->inTransaction());

    {
        Transaction outer(*db);
        db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('kept')"));
        {
            // An inner Transaction left uncommitted undoes only its own insert; the outer one
            // stays open, and its commit keeps 'kept'.
            Transaction inner(*db);
            db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('dropped')"));
        }
        EXPECT_TRUE(db->inTransaction());
        outer.commit();
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->selectValue(QStringLiteral("SELECT group_concat(name) FROM t"))->toText(), QStringLiteral("kept"));
}

using SqlLayerFiles = ScratchRootTest;

TEST_F(SqlLayerFiles, OpeningRefusesWhatIsNotADatabase)
{
    const QString garbage = scratch.path() + "/garbage.db";
    // 4096 bytes of 'x', a directory, and a path under folders that do not exist must each fail
    // with SqlError; a new file path is created on open.
    scratch.writeFile(garbage, QByteArray(4096, 'x'));
    const QString folder = scratch.path() + "/folder.db";
    QDir().mkpath(folder);
    const QString missingFolder = scratch.path() + "/no/such/folder/x.db";
    for (const QString& path : { garbage, folder, missingFolder })
        EXPECT_THROW(Database::open(path), SqlError) << path.toStdString();

    const QString fresh = scratch.path() + "/fresh.db";
    EXPECT_NO_THROW(Database::open(fresh));
    EXPECT_TRUE(QFile::exists(fresh));
}
