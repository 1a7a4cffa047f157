/*
 * Makes one test row per file in the corpus folders, then hands the file's bytes to the fuzz entry
 * it belongs to. The entry name links the two steps: it is the folder name in corpus_data() and
 * the key corpus() searches for.
 */
#include <QtTest>

#include "fuzzentries.h"

// Replays every committed fuzz input (tests/fuzz/corpus/<target>/) through the entry its fuzz
// target calls, so that the findings stay fixed in the normal build and under the sanitizers.
class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { silenceDebugOutput(); }
    void corpus_data();
    void corpus();
};

void TestFuzzRegressions::corpus_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");

    const QDir corpusRoot(QStringLiteral(FIXTURE_DIR "/../fuzz/corpus"));
    for (const FuzzEntry &entry : fuzzEntries()) {
        const QDir folder(corpusRoot.filePath(QString::fromLatin1(entry.name)));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        // A missing folder also lists as empty. Without this check its target would simply get no
        // rows and go unnoticed.
        QVERIFY2(!files.isEmpty(), qPrintable(folder.path() + " holds no inputs"));
        for (const QString &file : files) {
            const QString name = QString::fromLatin1(entry.name) + '/' + file;
            // The entry name in front keeps rows apart when two folders hold files of the same
            // name.
            QTest::newRow(qPrintable(name)) << QString::fromLatin1(entry.name) << folder.filePath(file);
        }
    }
}

void TestFuzzRegressions::corpus()
{
    QFETCH(QString, target);
    QFETCH(QString, path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    for (const FuzzEntry &entry : fuzzEntries()) {
        if (QString::fromLatin1(entry.name) == target)
            QVERIFY(entry.run(input));
    }
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
