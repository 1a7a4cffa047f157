/*
 * Signs PDF reports with throwaway keys and lets poppler's pdfsig judge the result, so the signing
 * code is not checked against itself. Each signing test writes a key and certificate into a
 * temporary directory, loads a Signer from them through a passphrase source, signs a report of a
 * one-day recording and looks at the verdict or at the bytes. The PC clock is pinned around each
 * test, because the time of the signature and the validity of the certificate both depend on it.
 * The last test goes through the ways in which loading a Signer must fail, each with its exact
 * message.
 */
#include <QtTest>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include "data/datafile.h"
#include "data/pcclock.h"
#include "data/recordingsummary.h"
#include "signingtesting.h"
#include "statisticsfixture.h"
#include "testfiles.h"
#include "view/report.h"
#include "view/reportsigning.h"

using namespace SigningTesting;

namespace {

// Lies between the two limits used in keysThatCannotSign: after the end of 2026-01-01 and before
// the start of 2027-01-01. Moving it past either one changes which of those certificates is
// refused.
const QDateTime SigningTime(QDate(2026, 3, 2), QTime(14, 10, 0), Qt::UTC);

// Draws the first page at 60 dpi and returns it, or a null image when the tool fails or takes
// longer than a minute. With -singlefile the tool adds no page number, so the output is exactly
// the prefix plus ".png".
QImage rendered(const QString &pdf, const QString &prefix)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable("pdftoppm"), {"-r", "60", "-png", "-singlefile", pdf, prefix});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QImage();
    return QImage(prefix + ".png");
}

// What a report is made from: the data as read from a file and the summary worked out from that
// same data.
struct Recording
{
    DataFileContents contents;
    RecordingSummary summary;
};

Recording dayRecording()
{
    Recording recording;
    recording.contents = readDataFile(
        StatisticsFixture::recordingFile(StatisticsFixture::dayTemperatures(), StatisticsFixture::dayHumidities()),
        false, 0);
    recording.summary = summariseRecording(recording.contents, SummaryOptions());
    return recording;
}

// A source that has no passphrase to give. Used with unprotected keys it also shows that they load
// without asking, since a refused passphrase makes loading fail.
ReportSigning::PassphraseSource none()
{
    return [](QByteArray &, QString &error) {
        error = QStringLiteral("no passphrase here");
        return false;
    };
}

} // namespace

class ReportSigningTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all tests of the class, including those that would not
        // start pdfsig.
        if (QStandardPaths::findExecutable("pdfsig").isEmpty())
            QSKIP("pdfsig (poppler-utils) is not installed");
    }
    void init() { pinPcTime(SigningTime); }
    void cleanup() { unpinPcTime(); }

    void signedReportsAreValid_data();
    void signedReportsAreValid();
    void signingLeavesThePageAsItWas();
    void aChangedByteBreaksTheSignature_data();
    void aChangedByteBreaksTheSignature();
    void keysThatCannotSign_data();
    void keysThatCannotSign();
};

void ReportSigningTest::signedReportsAreValid_data()
{
    QTest::addColumn<KeyType>("type");
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<bool>("withIssuer");
    QTest::addColumn<bool>("piped"); // the passphrase handed over through a pipe
    QTest::newRow("RSA") << KeyType::Rsa << QByteArray() << false << false;
    QTest::newRow("RSA with a passphrase") << KeyType::Rsa << QByteArray("correct horse") << false << false;
    QTest::newRow("EC with a passphrase") << KeyType::Ec << QByteArray("battery staple") << false << false;
    QTest::newRow("passphrase through a pipe") << KeyType::Ec << QByteArray("from a pipe") << false << true;
    QTest::newRow("certificate and its issuer") << KeyType::Ec << QByteArray() << true << false;
}

void ReportSigningTest::signedReportsAreValid()
{
    QFETCH(KeyType, type);
    QFETCH(QByteArray, passphrase);
    QFETCH(bool, withIssuer);
    QFETCH(bool, piped);
    QTemporaryDir dir;
    IdentityFiles files = writeIdentity(dir, type, passphrase, CertificateOptions(), withIssuer);
    int pipe[2] = {-1, -1};
    if (piped) {
        // The few bytes of the line fit into the pipe's buffer, so the write returns although
        // nobody is reading yet. The write end is closed afterwards so that the reader meets an
        // end of file instead of waiting for more.
        QCOMPARE(::pipe(pipe), 0);
        const QByteArray line = passphrase + "\n";
        QCOMPARE(::write(pipe[1], line.constData(), size_t(line.size())), ssize_t(line.size()));
        ::close(pipe[1]);
        // Names the read end, which is still open in this process. It must be set before
        // passphraseFromFile is given the path.
        files.passphrase = QStringLiteral("/dev/fd/%1").arg(pipe[0]);
    }
    // Runs on every way out, including the early returns of failed checks. The descriptor is still
    // -1 when the row uses no pipe.
    const auto closePipe = qScopeGuard([&] {
        if (pipe[0] >= 0)
            ::close(pipe[0]);
    });
    int asked = 0;
    const ReportSigning::PassphraseSource fromFile = ReportSigning::passphraseFromFile(files.passphrase);
    // Passes each request on to the real source and counts it. A pipe can be emptied only once, so
    // a second request could not be answered.
    const auto counted = [&](QByteArray &given, QString &error) {
        ++asked;
        return fromFile(given, error);
    };
    QString error;
    const std::unique_ptr<ReportSigning::Signer> signer =
        ReportSigning::Signer::load(files.key, files.certificate, counted, &error);
    QVERIFY2(signer, qPrintable(error));
    // Only a protected key asks for its passphrase.
    QCOMPARE(asked, passphrase.isEmpty() ? 0 : 1);
    QCOMPARE(signer->subject(), QStringLiteral("CN=Dana Reyes,O=Cold Store"));

    const Recording recording = dayRecording();
    const QString path = dir.filePath("report.pdf");
    QVERIFY2(ReportSigning::writeSigned(path, recording.contents, recording.summary, "day.csv", {}, *signer, &error),
             qPrintable(error));
    const Verdict verdict = pdfsig(path);
    QVERIFY2(validSignature(verdict), qPrintable(verdict.text));
    QVERIFY2(verdict.text.contains("Signer Certificate Common Name: Dana Reyes"), qPrintable(verdict.text));
    // Detached means that the signature holds only a digest of the signed bytes, not a copy of
    // them.
    QVERIFY2(verdict.text.contains("Signature Type: adbe.pkcs7.detached"), qPrintable(verdict.text));
    // The time of the signature is the PC clock's, as the rest of the report's times.
    QVERIFY2(verdict.text.contains("Signing Time: Mar 02 2026 14:10:00"), qPrintable(verdict.text));
    // Reported when the signed ranges reach to the end of the file, so nothing was appended
    // outside the signature.
    QVERIFY2(verdict.text.contains("Total document signed"), qPrintable(verdict.text));
}

void ReportSigningTest::signingLeavesThePageAsItWas()
{
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    QTemporaryDir dir;
    const IdentityFiles files = writeIdentity(dir, KeyType::Ec);
    QString error;
    const auto signer = ReportSigning::Signer::load(files.key, files.certificate, none(), &error);
    QVERIFY2(signer, qPrintable(error));
    const Recording recording = dayRecording();
    const QString drawn = dir.filePath("drawn.pdf");
    // The unsigned report is written first and its bytes are then signed directly, so both
    // versions stem from one drawing and can be compared.
    QVERIFY(Report::write(drawn, Report::Format::Pdf, recording.contents, recording.summary, "day.csv", {}, &error));
    const QByteArray pdf = readFile(drawn);
    QByteArray signedPdf;
    QVERIFY2(signer->sign(pdf, &signedPdf, &error), qPrintable(error));
    // An incremental update: what was drawn is kept byte for byte, the signature follows it.
    QVERIFY(signedPdf.startsWith(pdf));
    const QString signedPath = dir.filePath("signed.pdf");
    writeFile(signedPath, signedPdf);
    const QImage before = rendered(drawn, dir.filePath("before"));
    const QImage after = rendered(signedPath, dir.filePath("after"));
    // Two null images compare equal, so without this check a rendering that failed twice would
    // pass as an unchanged page.
    QVERIFY(!before.isNull());
    QCOMPARE(after, before);
}

void ReportSigningTest::aChangedByteBreaksTheSignature_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("the drawn page") << "page";
    QTest::newRow("after the signature") << "end";
}

void ReportSigningTest::aChangedByteBreaksTheSignature()
{
    QFETCH(QString, where);
    QTemporaryDir dir;
    const IdentityFiles files = writeIdentity(dir, KeyType::Ec);
    QString error;
    const auto signer = ReportSigning::Signer::load(files.key, files.certificate, none(), &error);
    QVERIFY2(signer, qPrintable(error));
    const Recording recording = dayRecording();
    const QString path = dir.filePath("report.pdf");
    QVERIFY(ReportSigning::writeSigned(path, recording.contents, recording.summary, "day.csv", {}, *signer, &error));
    QByteArray bytes = readFile(path);
    const Verdict signedVerdict = pdfsig(path);
    // The report must be valid before the change, or the mismatch below would prove nothing about
    // the changed byte.
    QVERIFY2(validSignature(signedVerdict), qPrintable(signedVerdict.text));

    // A byte inside the signed range: one of the drawn page's first stream, or of the update's last line.
    const qsizetype at = where == "page" ? bytes.indexOf("stream") + 20 : bytes.lastIndexOf("%%EOF") + 2;
    QVERIFY(at > 0);
    // The new byte differs from the old one in every case: an X becomes Y and anything else
    // becomes X. The length stays the same, so the signed ranges still fit the file and only the
    // digest is off.
    bytes[at] = bytes.at(at) == 'X' ? 'Y' : 'X';
    writeFile(path, bytes);
    const Verdict verdict = pdfsig(path);
    QVERIFY2(!verdict.text.contains("Signature is Valid"), qPrintable(verdict.text));
    QVERIFY2(verdict.text.contains("Signature Validation: Digest Mismatch."), qPrintable(verdict.text));
}

void ReportSigningTest::keysThatCannotSign_data()
{
    // KEY, CERT and PASSPHRASE in the expected messages stand for paths, which are not known
    // before the temporary directory exists.
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong passphrase") << "wrong passphrase"
                                      << "wrong passphrase for KEY";
    QTest::newRow("no passphrase to be had") << "no passphrase"
                                             << "no passphrase here";
    QTest::newRow("key of another certificate") << "other key"
                                                << "KEY is not the key of the certificate in CERT";
    QTest::newRow("missing key") << "missing key"
                                 << "cannot read KEY: No such file or directory";
    QTest::newRow("missing certificate") << "missing certificate"
                                         << "cannot read CERT: No such file or directory";
    QTest::newRow("certificate for key") << "swapped"
                                         << "CERT holds no certificate (PEM)";
    QTest::newRow("key file not a key") << "not a key"
                                        << "KEY holds no private key (PEM)";
    QTest::newRow("passphrase file others may read")
        << "open passphrase file"
        << "PASSPHRASE may be read by other users; make it private (chmod 600 PASSPHRASE)";
    QTest::newRow("expired certificate") << "expired"
                                         << "the certificate in CERT expired on 2026-01-01 00:00 UTC";
    QTest::newRow("certificate not yet valid") << "not yet valid"
                                               << "the certificate in CERT is valid only from 2027-01-01 00:00 UTC";
}

void ReportSigningTest::keysThatCannotSign()
{
    QFETCH(QString, problem);
    QFETCH(QString, error);
    QTemporaryDir dir;
    CertificateOptions options;
    // The dates go into the certificate when it is made, so these two problems are set up before
    // writeIdentity; the others alter a good identity afterwards.
    if (problem == "expired")
        options.validTo = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    if (problem == "not yet valid")
        options.validFrom = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    IdentityFiles files = writeIdentity(dir, KeyType::Ec, "right", options);
    ReportSigning::PassphraseSource passphrase = ReportSigning::passphraseFromFile(files.passphrase);
    // The source was made before this change and must still see it, so it has to read the file
    // when asked and not when created. The file is written as a private one, because a readable
    // one is refused with a different message.
    if (problem == "wrong passphrase")
        writePrivateFile(files.passphrase, "wrong\n");
    if (problem == "no passphrase")
        passphrase = none();
    // A good key in itself, but not the one whose public half is in the certificate.
    if (problem == "other key")
        writePrivateFile(files.key, keyPem(newKey(KeyType::Ec).get()));
    if (problem == "missing key")
        files.key = dir.filePath("none.pem");
    if (problem == "missing certificate")
        files.certificate = dir.filePath("none.pem");
    // Both files are now wrong, and the expected message names the certificate, so the certificate
    // is examined before the key.
    if (problem == "swapped")
        std::swap(files.key, files.certificate);
    if (problem == "not a key")
        writeFile(files.key, readFile(files.certificate));
    // Adds read permission for others and leaves the content alone: the passphrase is right, yet
    // it must be refused.
    if (problem == "open passphrase file")
        QFile::setPermissions(files.passphrase, QFile::permissions(files.passphrase) | QFileDevice::ReadOther);
    QString message;
    QVERIFY(!ReportSigning::Signer::load(files.key, files.certificate, passphrase, &message));
    // Filled in after the paths were changed, so the message names the files really passed to
    // load. For the swapped row CERT becomes the path of the key file.
    error.replace("KEY", files.key).replace("CERT", files.certificate).replace("PASSPHRASE", files.passphrase);
    QCOMPARE(message, error);
}

QTEST_MAIN(ReportSigningTest)
#include "tst_reportsigning.moc"
