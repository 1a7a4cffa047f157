#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>

#include "data/conversions.h"
#include "data/datafile.h"
#include "data/datafileaccess.h"
#include "device/bkhid.h"
#include "testfiles.h"
#include "windowharness.h"

namespace {

QAbstractButton *button(const MainWindow &w, const char *name)
{
    return child<QAbstractButton>(w, name);
}

const QDateTime Start(QDate(2024, 3, 1), QTime(12, 0, 0));

// Answers the window's dialogs and remembers what they were asked.
struct DialogScript
{
    QString path; // the file the open and save dialogs choose
    QStringList asked; // "caption|filter" of each file dialog
    struct Box
    {
        QMessageBox::Icon icon;
        QString title, text;
        QMessageBox::StandardButtons buttons;
    };
    QList<Box> boxes;
    // The question about unsaved data before an Open is answered Discard; these tests are about
    // what follows it.
    int unsavedQuestions = 0;

    void attach(MainWindow &w)
    {
        auto file = [this](QWidget *, const QString &caption, const QString &filter) {
            asked << caption + '|' + filter;
            return path;
        };
        w.dialogs.openFileName = file;
        w.dialogs.saveFileName = file;
        w.dialogs.message = [this](QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text,
                                   QMessageBox::StandardButtons buttons) {
            if (title == "Unsaved Data") {
                ++unsavedQuestions;
                return QMessageBox::Discard;
            }
            boxes.append({icon, title, text, buttons});
            return QMessageBox::Ok;
        };
    }
};

// A file of `model` with two samples, its first line replaced when `typeLine` is given.
QByteArray sampleFile(int model, const QByteArray &typeLine = QByteArray("keep"))
{
    QByteArray contents = writeDataFile(model, Configuration(), {Start, Start.addSecs(60)}, {20.0f, 21.0f},
                                        {50.0f, 51.0f}, {9.0f, 10.0f});
    if (typeLine != "keep")
        contents.replace(0, contents.indexOf("\r\n"), typeLine);
    return contents;
}

bool near(float actual, float expected)
{
    if (expected == missingValue || actual == missingValue)
        return actual == expected;
    return std::fabs(actual - expected) < 0.001f;
}

void compareSeries(const QVector<float> &actual, const QVector<float> &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        QVERIFY2(near(actual.at(i), expected.at(i)),
                 qPrintable(QString("%1: %2 != %3").arg(i).arg(actual.at(i)).arg(expected.at(i))));
}

QString describe(const Configuration &c)
{
    return QStringList{c.deviceId,
                       QString::number(c.loggingStart),
                       c.loggingStartTime,
                       QString::number(c.loggingInterval),
                       c.loggingIntervalMaskTime,
                       QString::number(c.temperatureLoggingEnable),
                       QString::number(c.temperatureAlarmThresholdHigh),
                       QString::number(c.temperatureAlarmThresholdLow),
                       QString::number(c.humidityLoggingEnable),
                       QString::number(c.humidityAlarmThresholdHigh),
                       QString::number(c.humidityAlarmThresholdLow),
                       QString::number(c.fahrenheit)}
        .join('|');
}

// A window with a logger of `model` connected, or none for model 0.
struct Bench
{
    LoggerFixture bus;
    SimulatedLogger *logger = nullptr;
    MainWindow w;
    MainWindowTestAccess a{w};
    DialogScript dialogs;

    explicit Bench(int model)
    {
        if (model > 0)
            logger = &bus.plug(model);
        invoke(w, "checkUSBdevice");
        dialogs.attach(w);
    }
};

} // namespace

class FilePageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void typeLine_data();
    void typeLine();
    void corruptedConfiguration_data();
    void corruptedConfiguration();
    void unreadableFile();
    void cancelledDialogsChangeNothing();
    void saveThatCannotOpen();
    void saveThatFailsPartWayKeepsTheOldFile();
    void openOnlyRegularFilesWithinTheBound_data();
    void openOnlyRegularFilesWithinTheBound();
    void openWithoutMemoryChangesNothing();
    void saveNeverReplacesAFifo();
    void noticesAndTitleFollowTheFile();
    void noticeTellsWhatWasNotRead_data();
    void noticeTellsWhatWasNotRead();
    void fileNamedAtStartOpensAsOpenDoes_data();
    void fileNamedAtStartOpensAsOpenDoes();

private:
    std::unique_ptr<PinnedWindowTime> pinned;
    std::unique_ptr<QTemporaryDir> files;
    QString path(const QString &name) const { return files->filePath(name); }
    void openShownFile(Bench &b);
    QStringList fileNames() const { return QDir(files->path()).entryList(QDir::Files); }
};

void FilePageTest::init()
{
    pinned = std::make_unique<PinnedWindowTime>(Start);
    files = std::make_unique<QTemporaryDir>();
    QVERIFY(files->isValid());
}

void FilePageTest::cleanup()
{
    files.reset();
    pinned.reset();
}

void FilePageTest::roundTrip_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<bool>("loggerAtOpen"); // false: unplugged before opening, the file sets the model

    QTest::newRow("model 0, no logger") << 0 << false << false;
    QTest::newRow("model 1, Celsius") << 1 << false << true;
    QTest::newRow("model 1, Fahrenheit") << 1 << true << true;
    QTest::newRow("model 2, Fahrenheit") << 2 << true << true;
    QTest::newRow("model 2, opened without logger") << 2 << false << false;
    QTest::newRow("model 3, Celsius") << 3 << false << true;
    QTest::newRow("model 3, opened without logger") << 3 << true << false;
}

void FilePageTest::roundTrip()
{
    QFETCH(int, model);
    QFETCH(bool, fahrenheit);
    QFETCH(bool, loggerAtOpen);
    Bench b(model);
    MainWindow &w = b.w;
    QCOMPARE(b.a.connected(), model > 0);
    const bool humidityModel = model == 1 || model == 3;

    button(w, "p2_MetricButton")->setChecked(fahrenheit);
    child<QLineEdit>(w, "deviceIdLineEdit")->setText("Cellar");
    combo(w, "loggingStartComboBox")->setCurrentIndex(1);
    child<QDateTimeEdit>(w, "loggingStartDateTimeEdit")->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    combo(w, "loggingIntervalMaskComboBox")->setCurrentIndex(4);
    child<QCheckBox>(w, "logTempEnableCheckBox")->setChecked(true);
    child<QCheckBox>(w, "logHumidityEnableCheckBox")->setChecked(humidityModel && model == 1);
    combo(w, "tempAlarmHighComboBox")->setCurrentIndex(5);
    combo(w, "tempAlarmLowComboBox")->setCurrentIndex(100);
    combo(w, "humiAlarmHighComboBox")->setCurrentIndex(humidityModel ? 10 : 0);
    combo(w, "humiAlarmLowComboBox")->setCurrentIndex(humidityModel ? 90 : 0);
    b.a.readConfigPage();
    Configuration expected = b.a.configuration();
    expected.loggingIntervalMaskTime = "01.01 00:00:00"; // not in the file
    if (!humidityModel)
        expected.humidityLoggingEnable = false;

    const QVector<float> temperatures = {21.5f, missingValue, -3.25f};
    const QVector<float> humidities = {40.25f, 45.0f, missingValue};
    const QVector<float> dewPoints = {7.5f, missingValue, -3.25f};
    LoggedData &data = b.a.loggedData();
    for (int i = 0; i < 3; ++i)
        data.appendSample(Start.addSecs(60 * i), temperatures.at(i), humidities.at(i), dewPoints.at(i));

    b.dialogs.path = path(QString("round%1.csv").arg(model));
    invoke(w, "on_p2_SaveButton_clicked");
    QVERIFY(b.dialogs.boxes.isEmpty());
    QCOMPARE(b.dialogs.asked, QStringList({"Save File|CSV(*.csv)"}));
    QVERIFY(readFile(b.dialogs.path).startsWith(dataFileTypeLine(model).toLatin1() + "\r\n"));

    // Everything the file restores is changed before opening it.
    data.clearAll();
    data.appendSample(Start.addDays(1), 1.0f, 2.0f, 3.0f);
    button(w, "p2_MetricButton")->setChecked(!fahrenheit);
    child<QLineEdit>(w, "deviceIdLineEdit")->setText("Other");
    combo(w, "loggingIntervalMaskComboBox")->setCurrentIndex(0);
    combo(w, "tempAlarmHighComboBox")->setCurrentIndex(0);
    if (!loggerAtOpen) {
        if (b.logger) {
            b.bus.unplug(*b.logger);
            invoke(w, "checkUSBdevice");
            QVERIFY(!b.a.connected());
        }
        BKHID.modelCode = model == 1 ? 2 : 1;
    }

    invoke(w, "on_p2_OpenButton_clicked");
    QVERIFY(b.dialogs.boxes.isEmpty());
    QCOMPARE(b.dialogs.asked.last(), QString("Load File|CSV(*.CSV)"));

    QCOMPARE(BKHID.modelCode, model);
    QCOMPARE(child<QTableWidget>(w, "SpreadSheetTable")->columnCount(), humidityModel ? 4 : 2);
    QCOMPARE(button(w, "p2_MetricButton")->isChecked(), fahrenheit);
    QCOMPARE(combo(w, "tempAlarmHighComboBox")->currentText(), fahrenheit ? QString("172 F") : QString("76 C"));
    b.a.readConfigPage();
    QCOMPARE(describe(b.a.configuration()), describe(expected));

    QCOMPARE(data.timeStamps(), QVector<QDateTime>({Start, Start.addSecs(60), Start.addSecs(120)}));
    compareSeries(data.temperatures(), temperatures);
    if (model == 2) {
        compareSeries(data.humidities(), QVector<float>(3, missingValue));
        compareSeries(data.dewPoints(), QVector<float>(3, missingValue));
    } else {
        compareSeries(data.humidities(), humidities);
        compareSeries(data.dewPoints(), dewPoints);
    }
    QVERIFY(data.accelX().isEmpty());
}

void FilePageTest::typeLine_data()
{
    QTest::addColumn<int>("connectedModel"); // 0: no logger
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<int>("modelAfter");

    QTest::newRow("model 1 logger, model 2 file") << 1 << sampleFile(2) << true << 1;
    QTest::newRow("model 3 logger, file of no logger") << 3 << sampleFile(0) << true << 3;
    QTest::newRow("model 2 logger, model 3 file") << 2 << sampleFile(3) << true << 2;
    QTest::newRow("no logger, empty first line") << 0 << sampleFile(1, "") << true << 0;
    QTest::newRow("no logger, unknown model") << 0 << sampleFile(1, "# Tervolan Other Logger ") << true << 0;
    QTest::newRow("model 1 logger, two-word type line") << 1 << sampleFile(1, "# Tervolan") << false << 1;
    QTest::newRow("model 1 logger, unknown model") << 1 << sampleFile(1, "# Tervolan X Logger") << false << 1;
    QTest::newRow("no logger, model 3 file") << 0 << sampleFile(3) << false << 3;
}

void FilePageTest::typeLine()
{
    QFETCH(int, connectedModel);
    QFETCH(QByteArray, contents);
    QFETCH(bool, rejected);
    QFETCH(int, modelAfter);
    Bench b(connectedModel);
    b.a.loggedData().appendSample(Start.addDays(-1), 1.0f, 2.0f, 3.0f);
    b.a.readConfigPage();
    const QString before = describe(b.a.configuration());
    b.dialogs.path = path("type.csv");
    writeFile(b.dialogs.path, contents);

    invoke(b.w, "on_p2_OpenButton_clicked");

    QCOMPARE(BKHID.modelCode, modelAfter);
    if (rejected) {
        QCOMPARE(b.dialogs.boxes.size(), 1);
        QCOMPARE(b.dialogs.boxes.at(0).icon, QMessageBox::Information);
        QCOMPARE(b.dialogs.boxes.at(0).title, QString("Tervolan Logger"));
        QCOMPARE(b.dialogs.boxes.at(0).text, QString("Invalid logger type in file %1.").arg(b.dialogs.path));
        QCOMPARE(b.dialogs.boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(b.a.loggedData().size(), 0);
        QCOMPARE(describe(b.a.configuration()), before);
    } else {
        QVERIFY(b.dialogs.boxes.isEmpty());
        QCOMPARE(b.a.loggedData().size(), 2);
        QCOMPARE(b.a.loggedData().humidities().at(1), 51.0f);
    }
}

void FilePageTest::corruptedConfiguration_data()
{
    QTest::addColumn<QByteArray>("contents");
    QByteArray comma = sampleFile(1);
    comma.replace("DeviceID,New Device", "DeviceID,Room,1");
    QByteArray cut = sampleFile(1);
    cut.truncate(cut.indexOf("TemperatureAlarmThresholdLow"));
    QTest::newRow("three fields") << comma;
    QTest::newRow("file ends inside the block") << cut;
}

void FilePageTest::corruptedConfiguration()
{
    QFETCH(QByteArray, contents);
    Bench b(0);
    b.a.loggedData().appendSample(Start, 1.0f, 2.0f, 3.0f);
    b.a.readConfigPage();
    const QString before = describe(b.a.configuration());
    b.dialogs.path = path("corrupted.csv");
    writeFile(b.dialogs.path, contents);

    invoke(b.w, "on_p2_OpenButton_clicked");

    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes.at(0).icon, QMessageBox::Information);
    QCOMPARE(b.dialogs.boxes.at(0).title, QString("Korvanix Logger"));
    QCOMPARE(b.dialogs.boxes.at(0).text, QString("Corrupted Configuration file %1.").arg(b.dialogs.path));
    QCOMPARE(b.a.loggedData().size(), 0);
    QCOMPARE(BKHID.modelCode, 1); // taken from the type line before the block was read
    b.a.readConfigPage();
    QCOMPARE(describe(b.a.configuration()), before);
}

void FilePageTest::unreadableFile()
{
    Bench b(0);
    b.a.loggedData().appendSample(Start, 1.0f, 2.0f, 3.0f);
    b.dialogs.path = path("missing/none.csv");

    invoke(b.w, "on_p2_OpenButton_clicked");

    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes.at(0).icon, QMessageBox::Information);
    QCOMPARE(b.dialogs.boxes.at(0).title, QString("Korvanix Logger"));
    QCOMPARE(b.dialogs.boxes.at(0).text, QString("Cannot open file %1.").arg(b.dialogs.path));
    QCOMPARE(b.dialogs.boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(b.a.loggedData().size(), 0);
}

void FilePageTest::cancelledDialogsChangeNothing()
{
    Bench b(0);
    b.a.loggedData().appendSample(Start, 1.0f, 2.0f, 3.0f);
    b.dialogs.path.clear();

    invoke(b.w, "on_p2_SaveButton_clicked");
    invoke(b.w, "on_p2_OpenButton_clicked");

    QCOMPARE(b.dialogs.asked.size(), 2);
    QVERIFY(b.dialogs.boxes.isEmpty());
    QCOMPARE(b.a.loggedData().size(), 1);
    QVERIFY(fileNames().isEmpty());
}

void FilePageTest::saveThatCannotOpen()
{
    Bench b(0);
    b.dialogs.path = path("missing/out.csv");

    invoke(b.w, "on_p2_SaveButton_clicked");

    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes.at(0).icon, QMessageBox::Information);
    QCOMPARE(b.dialogs.boxes.at(0).title, QString("Vantrel Logger"));
    QCOMPARE(b.dialogs.boxes.at(0).text, QString("Cannot Save %1.").arg(b.dialogs.path));
    QCOMPARE(b.dialogs.boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void FilePageTest::saveThatFailsPartWayKeepsTheOldFile()
{
    Bench b(1);
    for (int i = 0; i < 2000; ++i)
        b.a.loggedData().appendSample(Start.addSecs(i), 20.0f, 50.0f, 9.0f);
    b.dialogs.path = path("old.csv");
    const QByteArray old = sampleFile(1);
    writeFile(b.dialogs.path, old);

    // A file-size limit makes the disk refuse the rest of the file after the first few kilobytes.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 8192;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    invoke(b.w, "on_p2_SaveButton_clicked");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes.at(0).title, QString("Vantrel Logger"));
    QCOMPARE(b.dialogs.boxes.at(0).text, QString("Cannot Save %1.").arg(b.dialogs.path));
    QCOMPARE(readFile(b.dialogs.path), old);
    QCOMPARE(fileNames(), QStringList({"old.csv"}));

    // Without the limit the same save goes through.
    b.dialogs.boxes.clear();
    invoke(b.w, "on_p2_SaveButton_clicked");
    QVERIFY(b.dialogs.boxes.isEmpty());
    QVERIFY(readFile(b.dialogs.path).size() > 2000 * 40);
}

// A file of two samples opened into the window, its threshold not the default one.
void FilePageTest::openShownFile(Bench &b)
{
    QByteArray contents = sampleFile(1);
    contents.replace("TemperatureAlarmThresholdHigh,nan", "TemperatureAlarmThresholdHigh,74");
    b.dialogs.path = path("shown.csv");
    writeFile(b.dialogs.path, contents);
    invoke(b.w, "on_p2_OpenButton_clicked");
    QVERIFY(b.dialogs.boxes.isEmpty());
    QCOMPARE(child<QTableWidget>(b.w, "SpreadSheetTable")->rowCount(), 2);
    QCOMPARE(combo(b.w, "tempAlarmHighComboBox")->currentText(), QString("74 C"));
    b.a.readConfigPage();
}

void FilePageTest::openOnlyRegularFilesWithinTheBound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // %1 the path
    QTest::addColumn<bool>("windowKept"); // else emptied, as for any file that cannot be opened
    const QString cannotOpen = "Cannot open file %1.";
    QTest::newRow("FIFO without a writer") << "fifo"
                                           << "Korvanix Logger" << cannotOpen << false;
    QTest::newRow("character device") << "/dev/zero"
                                      << "Korvanix Logger" << cannotOpen << false;
    QTest::newRow("folder") << "folder"
                            << "Korvanix Logger" << cannotOpen << false;
    QTest::newRow("one byte beyond the bound")
        << "large"
        << "Korvanix Logger"
        << "File %1 is too large to open: the window shows data files of up to 64 MB. To see a longer history, "
           "import the file into the archive and show a range of it with Archive… → Show."
        << true;
}

void FilePageTest::openOnlyRegularFilesWithinTheBound()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, windowKept);
    Bench b(1);
    openShownFile(b);
    const QString before = describe(b.a.configuration());

    if (kind == "fifo") {
        b.dialogs.path = path("pipe.csv");
        QCOMPARE(mkfifo(QFile::encodeName(b.dialogs.path).constData(), 0600), 0);
    } else if (kind == "folder") {
        b.dialogs.path = path("folder.csv");
        QVERIFY(QDir(files->path()).mkdir("folder.csv"));
    } else if (kind == "large") {
        // Sparse: the size is there without the disk space.
        b.dialogs.path = path("large.csv");
        writeFile(b.dialogs.path, sampleFile(1));
        QFile file(b.dialogs.path);
        QVERIFY(file.resize(maxDataFileSize + 1));
    } else {
        b.dialogs.path = kind;
    }

    invoke(b.w, "on_p2_OpenButton_clicked");

    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes.at(0).icon, QMessageBox::Information);
    QCOMPARE(b.dialogs.boxes.at(0).title, title);
    QCOMPARE(b.dialogs.boxes.at(0).text, text.arg(b.dialogs.path));
    QCOMPARE(b.dialogs.boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(b.a.loggedData().size(), windowKept ? 2 : 0);
    QCOMPARE(child<QTableWidget>(b.w, "SpreadSheetTable")->rowCount(), windowKept ? 2 : 0);
    b.a.readConfigPage();
    QCOMPARE(describe(b.a.configuration()), before);
}

void FilePageTest::openWithoutMemoryChangesNothing()
{
#ifdef DATALOGGER_SANITIZED
    QSKIP("the sanitizers reserve more address space than any limit this test could set");
#else
    Bench b(1);
    openShownFile(b);
    const QString before = describe(b.a.configuration());
    // Some 40 MB, well within the bound: three rows, then a long line that ends the rows.
    b.dialogs.path = path("big.csv");
    QByteArray contents = sampleFile(1);
    contents += contents.mid(contents.lastIndexOf(",,2,")).replace(",,2,", ",,3,");
    contents += QByteArray(40 << 20, 'x') + "\r\n";
    writeFile(b.dialogs.path, contents);
    contents = QByteArray();

    // Address space for little more than what the process holds now: the file does not fit.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    QFile statm("/proc/self/statm");
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const qint64 mapped = statm.readAll().split(' ').first().toLongLong() * sysconf(_SC_PAGESIZE);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(mapped + (16 << 20));
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    invoke(b.w, "on_p2_OpenButton_clicked");
    setrlimit(RLIMIT_AS, &saved);

    QCOMPARE(b.dialogs.boxes.size(), 1);
    QCOMPARE(b.dialogs.boxes.at(0).title, QString("Korvanix Logger"));
    QCOMPARE(b.dialogs.boxes.at(0).text, QString("Not enough memory to open file %1.").arg(b.dialogs.path));
    QCOMPARE(b.a.loggedData().size(), 2);
    QCOMPARE(child<QTableWidget>(b.w, "SpreadSheetTable")->rowCount(), 2);
    b.a.readConfigPage();
    QCOMPARE(describe(b.a.configuration()), before);

    // With the memory back the same file opens.
    b.dialogs.boxes.clear();
    invoke(b.w, "on_p2_OpenButton_clicked");
    QVERIFY(b.dialogs.boxes.isEmpty());
    QCOMPARE(b.a.loggedData().size(), 3);
#endif
}

void FilePageTest::saveNeverReplacesAFifo()
{
    Bench b(1);
    b.a.loggedData().appendSample(Start, 1.0f, 2.0f, 3.0f);
    const QString fifo = path("pipe.csv");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, path("link.csv")));

    for (const QString &target : {fifo, path("link.csv")}) {
        b.dialogs.boxes.clear();
        b.dialogs.path = target;
        invoke(b.w, "on_p2_SaveButton_clicked");
        QCOMPARE(b.dialogs.boxes.size(), 1);
        QCOMPARE(b.dialogs.boxes.at(0).title, QString("Vantrel Logger"));
        QCOMPARE(b.dialogs.boxes.at(0).text, QString("Cannot Save %1.").arg(target));
    }
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QVERIFY(QFileInfo(path("link.csv")).isSymLink());
    QCOMPARE(QDir(files->path()).entryList(QDir::Files | QDir::System), QStringList({"link.csv", "pipe.csv"}));
}

void FilePageTest::noticeTellsWhatWasNotRead_data()
{
    // The two rows of sampleFile() are lines 18 and 19; %1 is the file.
    QTest::addColumn<bool>("emptyLineBeforeSecondRow");
    QTest::addColumn<QByteArray>("firstTemperature");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QVector<float>>("temperatures");
    QTest::newRow("whole") << false << QByteArray("20") << "Opened %1" << false << QVector<float>{20, 21};
    QTest::newRow("cut short") << true << QByteArray("20")
                               << "%1: line 19 is not a sample row; the 1 line after it was not read" << true
                               << QVector<float>{20};
    QTest::newRow("unreadable value") << false << QByteArray("n/a")
                                      << "Opened %1; 1 unreadable value (shown as missing)" << true
                                      << QVector<float>{missingValue, 21};
    QTest::newRow("both") << true << QByteArray("")
                          << "%1: line 19 is not a sample row; the 1 line after it was not read; 1 unreadable "
                             "value (shown as missing)"
                          << true << QVector<float>{missingValue};
}

void FilePageTest::noticeTellsWhatWasNotRead()
{
    QFETCH(bool, emptyLineBeforeSecondRow);
    QFETCH(QByteArray, firstTemperature);
    QFETCH(QString, notice);
    QFETCH(bool, red);
    QFETCH(QVector<float>, temperatures);
    QList<QByteArray> lines = sampleFile(1).split('\n');
    QList<QByteArray> fields = lines[17].split(',');
    fields[7] = firstTemperature;
    lines[17] = fields.join(',');
    if (emptyLineBeforeSecondRow)
        lines.insert(18, "\r");
    Bench b(0);
    b.dialogs.path = path("room.csv");
    writeFile(b.dialogs.path, lines.join('\n'));

    invoke(b.w, "on_p2_OpenButton_clicked");
    auto *label = child<QLabel>(b.w, "statusNotice");
    QCOMPARE(label->text(), notice.arg(b.dialogs.path));
    QCOMPARE(label->palette().color(QPalette::WindowText) == QColor(0xc0, 0x00, 0x00), red);
    compareSeries(b.a.loggedData().temperatures(), temperatures);
    QVERIFY(b.dialogs.boxes.isEmpty()); // a notice, not a message box
}

void FilePageTest::noticesAndTitleFollowTheFile()
{
    Bench b(0);
    const QString title = b.w.windowTitle();
    auto *notice = child<QLabel>(b.w, "statusNotice");
    b.a.loggedData().appendSample(Start, 1.0f, 2.0f, 3.0f);

    // A failed save says so in red, after its message box.
    b.dialogs.path = path("missing/out.csv");
    invoke(b.w, "on_p2_SaveButton_clicked");
    QCOMPARE(notice->text(), QString("Cannot Save %1.").arg(b.dialogs.path));
    const QColor red = notice->palette().color(QPalette::WindowText);
    QCOMPARE(b.w.windowTitle(), title);

    b.dialogs.path = path("run.csv");
    invoke(b.w, "on_p2_SaveButton_clicked");
    QCOMPARE(notice->text(), QString("Saved to %1").arg(b.dialogs.path));
    QVERIFY(notice->palette().color(QPalette::WindowText) != red);
    QCOMPARE(b.w.windowTitle(), "run.csv - " + title);

    // Until the data change.
    b.a.loggedData().appendSample(Start.addSecs(60), 1.0f, 2.0f, 3.0f);
    child<QPushButton>(b.w, "p2_MetricButton")->toggle(); // the views are refreshed
    QCOMPARE(b.w.windowTitle(), title);

    writeFile(path("other.csv"), sampleFile(1));
    b.dialogs.path = path("other.csv");
    invoke(b.w, "on_p2_OpenButton_clicked");
    QCOMPARE(notice->text(), QString("Opened %1").arg(b.dialogs.path));
    QCOMPARE(b.w.windowTitle(), "other.csv - " + title);
    QVERIFY(b.dialogs.boxes.size() == 1); // only the failed save's
}

void FilePageTest::fileNamedAtStartOpensAsOpenDoes_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no such file
    QTest::addColumn<QString>("message"); // %1: the path; empty: none
    QTest::newRow("a data file") << sampleFile(3) << "";
    QTest::newRow("not a data file") << QByteArray("name,age\r\nAnn,3\r\n") << "Invalid logger type in file %1.";
    QTest::newRow("no such file") << QByteArray() << "Cannot open file %1.";
}

void FilePageTest::fileNamedAtStartOpensAsOpenDoes()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    Bench b(0);
    if (!contents.isEmpty())
        writeFile(path("named.csv"), contents);
    // A path relative to where the program started names the same file.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(files->path()));
    b.w.showDataFile("named.csv");
    QDir::setCurrent(saved);
    settle(b.w);

    const QString full = path("named.csv");
    QCOMPARE(child<QStackedWidget>(b.w, "stackedWidget")->currentIndex(), 1);
    QVERIFY(!child(b.w, "TempHumiGraph")->isHidden());
    if (message.isEmpty()) {
        QVERIFY(b.dialogs.boxes.isEmpty());
        QCOMPARE(b.a.loggedData().size(), 2);
        QCOMPARE(BKHID.modelCode.load(), 3);
        QCOMPARE(child<QLabel>(b.w, "statusNotice")->text(), "Opened " + full);
    } else {
        QCOMPARE(b.dialogs.boxes.size(), 1);
        QCOMPARE(b.dialogs.boxes.at(0).text, message.arg(full));
        QCOMPARE(b.a.loggedData().size(), 0);
    }
    QVERIFY(b.dialogs.asked.isEmpty()); // no file dialog
}

QTEST_MAIN(FilePageTest)
#include "tst_filepage.moc"
