/*
 * Turns arbitrary bytes into calls on the file, formula, decoder, configuration, device, import
 * and profile code and checks rules that must hold whatever the bytes are. An entry returns false
 * when a rule is broken, and runFuzzEntry turns that into an abort, which a fuzzer records
 * together with the input. The entries for logger replies and imports keep costly objects between
 * inputs and put them back to a known state, so that an input gives the same result when run
 * alone. The table at the end gives each entry a name.
 */
#include "fuzzentries.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "config/alarmscales.h"
#include "config/configuration.h"
#include "data/conversions.h"
#include "data/datafile.h"
#include "data/loggeddata.h"
#include "data/profiles.h"
#include "data/recorddecoder.h"
#include "data/samereading.h"
#include "data/streamdecoder.h"
#include "device/bkhid.h"
#include "device/calibration.h"
#include "device/loggerconfig.h"
#include "simulatedbus.h"
#include "simulatedlogger.h"
#include "view/formula.h"

namespace {

// Past the end the answer is 0, so an input too short to hold every option byte still selects
// valid options.
uint8_t byteAt(QByteArrayView input, qsizetype index)
{
    return index < input.size() ? uint8_t(input[index]) : 0;
}

// A negative count means everything from `from` on; a count that is too large is cut to what is
// there. The result may therefore be shorter than asked for, or empty.
QByteArray bytesFrom(QByteArrayView input, qsizetype from, qsizetype count = -1)
{
    if (from >= input.size())
        return {};
    const qsizetype available = input.size() - from;
    return input.sliced(from, count < 0 ? available : qMin(count, available)).toByteArray();
}

bool sameLength(const LoggedData &data)
{
    const int n = data.size();
    return data.temperatures().size() == n && data.humidities().size() == n && data.dewPoints().size() == n;
}

bool allFinite(const QVector<float> &values)
{
    for (float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

bool sameLength(const DataFileSamples &samples)
{
    const qsizetype n = samples.timeStamps.size();
    return samples.temperatures.size() == n && samples.humidities.size() == n && samples.dewPoints.size() == n;
}

// Calibration offsets within what the logger can store: °C and %RH.
constexpr float tempCalibrations[4] = {0.0f, 1.2f, -1.2f, 0.1f};
constexpr float humiCalibrations[4] = {0.0f, 10.0f, -10.0f, 0.5f};

// How a download is fed to a decoder. Input byte 0 picks the calibrations, byte 1 the chunk size
// and byte 2 the start address; the flash contents begin at byte 3. A byte 0 of 6 picks
// temperature entry 6 & 3 = 2, -1.2, and humidity entry (6 >> 2) & 3 = 1, +10.0.
struct DownloadSetup
{
    float tempCalibration;
    float humiCalibration;
    int chunkSize;
    // The memory address of the first byte of flash.
    qint32 start;
    QByteArray flash;
};

DownloadSetup downloadSetup(QByteArrayView input)
{
    DownloadSetup setup;
    const uint8_t calibration = byteAt(input, 0);
    setup.tempCalibration = tempCalibrations[calibration & 3];
    setup.humiCalibration = humiCalibrations[(calibration >> 2) & 3];
    const uint8_t chunk = byteAt(input, 1);
    // A byte of 1 gives chunks of 15 bytes and 255 gives 4079. The size is never 0, which the
    // decoding loops need in order to advance.
    setup.chunkSize = chunk == 0 ? BKHIDc::BlockSize : chunk * 16 - 1; // odd sizes split words
    setup.flash = bytesFrom(input, 3);
    // At the end, the stream runs into the end of the sample memory instead of ending itself.
    const bool atEnd = byteAt(input, 2) & 1;
    // With 32 bytes of flash the stream starts 32 bytes below the end of the sample memory. A
    // flash larger than the memory would start below its beginning, so the address is held at
    // SampleMemory::start.
    setup.start =
        atEnd ? qMax<qint32>(SampleMemory::start, SampleMemory::end - qint32(setup.flash.size())) : SampleMemory::start;
    return setup;
}

// The file read from a device a few rows at a time, as the command line reads long files, gives
// what reading it whole gave.
bool sameAsStreamed(const QByteArray &contents, const DataFileContents &whole)
{
    // QBuffer works on a byte array that is not const and does not own it, so the copy has to
    // outlive the device.
    QByteArray bytes = contents;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    DataFileReader reader(&device);
    DataFileError error = reader.readType(false, 0);
    // The configuration is read only after the type was accepted, and the first error is the one
    // compared. Two readers that refuse the file with the same error agree, and there are no
    // samples to compare then.
    if (error == DataFileError::None)
        error = reader.readConfiguration();
    if (error != whole.error)
        return false;
    if (error != DataFileError::None)
        return true;
    if (reader.model() != whole.model || reader.configuration() != whole.configuration)
        return false;
    // Counts samples across the chunks. Seven samples come as 3, 3 and 1 and then an empty chunk
    // that ends the loop. A surplus sample fails the range test inside the loop; a lacking one
    // shows in the comparison after it.
    qsizetype at = 0;
    const DataFileSamples &s = whole.samples;
    for (;;) {
        const DataFileSamples chunk = reader.readSampleChunk(3);
        if (chunk.timeStamps.isEmpty())
            break;
        for (qsizetype i = 0; i < chunk.timeStamps.size(); ++i, ++at) {
            // Values are compared as a data file prints them, so a difference too small to be
            // printed does not count.
            if (at >= s.timeStamps.size() || chunk.timeStamps[i] != s.timeStamps[at]
                || dataFileNumber(chunk.temperatures[i]) != dataFileNumber(s.temperatures[at])
                || dataFileNumber(chunk.humidities[i]) != dataFileNumber(s.humidities[at])
                || dataFileNumber(chunk.dewPoints[i]) != dataFileNumber(s.dewPoints[at]))
                return false;
        }
    }
    return at == s.timeStamps.size();
}

} // namespace

bool fuzzDataFile(QByteArrayView input)
{
    const QByteArray contents = input.toByteArray();
    // Each input is read four times: without a logger, then as if connected to model 1, 2 and 3.
    const struct
    {
        bool connected;
        int model;
    } readers[] = {{false, 0}, {true, 1}, {true, 2}, {true, 3}};

    for (const auto &reader : readers) {
        const DataFileContents file = readDataFile(contents, reader.connected, reader.model);
        // A value that is not finite is read as missing: it would wreck the graph and the formulas.
        if (!sameLength(file.samples) || !allFinite(file.samples.temperatures) || !allFinite(file.samples.humidities)
            || !allFinite(file.samples.dewPoints))
            return false;
        // The streamed reading also passes false and 0, so it can be compared only with the reader
        // that has no logger.
        if (!reader.connected && !sameAsStreamed(contents, file))
            return false;
        // The checks above come first on purpose: even the samples that go with an error must have
        // equal lengths and finite values.
        if (file.error != DataFileError::None)
            continue;
        if (file.model < 0 || file.model > 3)
            return false;

        const DataFileSamples &s = file.samples;
        // Writes what was read and reads it again. The second reading gets no connected model,
        // whichever reader produced the first, and still has to arrive at the same one.
        const QByteArray written =
            writeDataFile(file.model, file.configuration, s.timeStamps, s.temperatures, s.humidities, s.dewPoints);
        const DataFileContents again = readDataFile(written, false, 0);
        // A carriage return inside a line stays in the device name but is not written back.
        Configuration expected = file.configuration;
        expected.deviceId.remove(u'\r');
        // What we write reads whole, every value a number or "nan".
        if (again.error != DataFileError::None || again.model != file.model || again.configuration != expected
            || again.samples.timeStamps != s.timeStamps || again.shortfall.stopped()
            || again.shortfall.unreadableValues != 0)
            return false;
        // Temperatures may pass through °F and back; humidities and dew points are written as read.
        for (qsizetype i = 0; i < s.timeStamps.size(); ++i) {
            if (dataFileNumber(again.samples.humidities[i]) != dataFileNumber(s.humidities[i])
                || dataFileNumber(again.samples.dewPoints[i]) != dataFileNumber(s.dewPoints[i]))
                return false;
        }
    }
    // An import also reads how the file printed its values: digits in range, whatever the bytes.
    for (const PrintedPrecision &channel : dataFilePrecisions(contents, true)) {
        if (channel.significantDigits < 0 || channel.decimals < 0 || channel.decimals > 60)
            return false;
    }
    return true;
}

namespace {

// The sheet's evaluation without its widgets: results are cached, and a cell's cache is cleared
// before it is evaluated so that a reference cycle gets the invalid result.
class FuzzSheet
{
public:
    // Four columns by 999 rows keep at most 3996 input lines; the rest are ignored.
    static constexpr int columns = 4;
    static constexpr int maxRows = 999;

    explicit FuzzSheet(const QList<QByteArray> &lines)
    {
        for (const QByteArray &line : lines.mid(0, columns * maxRows))
            cells.push_back({QString::fromUtf8(line), {}, true});
        // The lambda holds `this`, so a sheet must not be copied or moved: the copy's lookup would
        // go on reading the cells of the first one.
        lookup = [this](int row, int column) -> QVariant {
            const int index = row * columns + column;
            // A cell outside the sheet reads as 0. The column needs a test of its own: row 0,
            // column 4 has index 4, which would otherwise be taken for row 1, column 0.
            if (row < 0 || column < 0 || column >= columns || index >= int(cells.size()))
                return 0.0;
            return result(index);
        };
    }

    QVariant result(int index)
    {
        Cell &cell = cells[size_t(index)];
        if (!cell.stale)
            return cell.cached;
        // The mark has to go before the evaluation. If cell 0 refers to cell 1 and that one back
        // to cell 0, the inner call finds cell 0 no longer stale and returns the cleared value;
        // with the mark still set the two would call each other until the stack ran out.
        cell.stale = false;
        cell.cached.clear();
        cell.cached = evaluateCellText(cell.text, lookup);
        return cell.cached;
    }

    int size() const { return int(cells.size()); }

private:
    struct Cell
    {
        QString text;
        QVariant cached;
        bool stale;
    };
    std::vector<Cell> cells;
    CellLookup lookup;
};

} // namespace

bool fuzzFormula(QByteArrayView input)
{
    FuzzSheet sheet(input.toByteArray().split('\n'));
    for (int i = 0; i < sheet.size(); ++i) {
        const QVariant result = sheet.result(i);
        // An invalid result is allowed, as a reference cycle yields one; a valid one must be a
        // number or text.
        if (result.isValid() && result.typeId() != QMetaType::Double && result.typeId() != QMetaType::QString)
            return false;
        // Only a text result may show as nothing; a number or an invalid result has to give some
        // text.
        if (resultText(result).isEmpty() && !resultIsText(result))
            return false;
    }
    return true;
}

bool fuzzStreamDecoder(QByteArrayView input)
{
    const DownloadSetup setup = downloadSetup(input);
    StreamDecoder decoder;
    // Twice: a second download through the same decoder starts with what the first one left.
    for (int pass = 0; pass < 2; ++pass) {
        // The decoder is shared by both passes while the data, time and address start anew, so
        // only what reset() leaves behind could make the second pass differ.
        decoder.reset();
        LoggedData data;
        QDateTime sampleTime;
        qint32 address = setup.start;
        int offset = 0;
        int appended = 0;
        while (offset < setup.flash.size()) {
            const QByteArrayView chunk =
                QByteArrayView(setup.flash)
                    .sliced(offset, qMin<qsizetype>(setup.chunkSize, setup.flash.size() - offset));
            const StreamChunkResult r =
                decoder.feedChunk(chunk, address, setup.tempCalibration, setup.humiCalibration, sampleTime, data);
            // The address must move by exactly the bytes consumed and may reach the end of the
            // sample memory but not pass it.
            if (r.bytesConsumed < 0 || r.bytesConsumed > chunk.size() || r.samplesAppended < 0
                || r.nextAddress != address + r.bytesConsumed || r.nextAddress > SampleMemory::end)
                return false;
            appended += r.samplesAppended;
            if (r.endReached != decoder.ended())
                return false;
            if (r.endReached)
                break;
            // Only the end of the recording may leave part of a chunk unread. As chunks are never
            // empty, this also guarantees that the loop advances.
            if (r.bytesConsumed != chunk.size())
                return false;
            offset += r.bytesConsumed;
            address = r.nextAddress;
        }
        // The large model's values pass range tests, so even the dew point is always finite.
        if (data.size() != appended || !sameLength(data) || !allFinite(data.temperatures())
            || !allFinite(data.humidities()) || !allFinite(data.dewPoints()))
            return false;
        if (decoder.intervalIndex() < 0 || decoder.intervalIndex() > 7)
            return false;
    }
    return true;
}

bool fuzzRecordDecoder(QByteArrayView input)
{
    const DownloadSetup setup = downloadSetup(input);
    LoggedData data;
    QDateTime sampleTime;
    qint32 address = setup.start;
    int offset = 0;
    int decoded = 0;
    while (offset < setup.flash.size()) {
        const QByteArrayView chunk =
            QByteArrayView(setup.flash).sliced(offset, qMin<qsizetype>(setup.chunkSize, setup.flash.size() - offset));
        const RecordBlockResult r =
            decodeRecordBlock(chunk, address, setup.tempCalibration, setup.humiCalibration, sampleTime, data);
        // A record takes 8 bytes, so a chunk of 15 can give one record at most.
        if (r.recordsDecoded < 0 || r.recordsDecoded * 8 > chunk.size() || r.nextAddress > SampleMemory::end)
            return false;
        // At an end marker the address stays at the start of the block, even when records before
        // the marker were decoded; those still count in recordsDecoded. Otherwise three records
        // move the address by 24.
        if (r.endMarker ? r.nextAddress != address : r.nextAddress != address + 8 * r.recordsDecoded)
            return false;
        decoded += r.recordsDecoded;
        // A short piece decodes nothing: the download reads it again from the same address.
        if (r.endReached || r.nextAddress == address)
            break;
        // Bytes that did not fill a record are offered again: when a chunk of 31 bytes gives three
        // records, the next one starts at byte 24 and repeats the last 7.
        offset += r.nextAddress - address;
        address = r.nextAddress;
    }
    return data.size() == decoded && sameLength(data);
}

bool fuzzConfigImage(QByteArrayView input)
{
    // The input is the temperature copies, then the humidity copies, then the image. A short input
    // leaves the later parts short or empty, which the decoders have to cope with as well.
    const QByteArray tempCopies = bytesFrom(input, 0, Calibration::ReadLength);
    const QByteArray humiCopies = bytesFrom(input, Calibration::ReadLength, Calibration::ReadLength);
    const QByteArray image = bytesFrom(input, 2 * Calibration::ReadLength);

    // The result is not used; the call only has to get through copies of any content and length.
    agreedCalibrationValue(tempCopies);
    const float tempCalibration = decodeTempCalibration(tempCopies);
    const float humiCalibration = decodeHumiCalibration(humiCopies);
    // Written as a negated <= so that NaN fails too: a plain "greater than" test would be false
    // for NaN and let it pass. The small term allows for rounding.
    if (!(std::fabs(tempCalibration) <= 1.2f + 1e-6f) || !(std::fabs(humiCalibration) <= 10.0f + 1e-6f))
        return false;

    if (isErasedConfigImage(image))
        return true;
    const LoggerConfig config = decodeConfigImage(image, tempCalibration, humiCalibration);
    // The year of the logger's clock is handed on to date the start and alarm times. These calls
    // and the two printing ones below are made for their own sake, and their results are dropped.
    const int year = loggerYear(config.rtc_time);
    loggerDateTime(config.rtc_time);
    alarmDateTime(config.log_start_time, year);
    alarmDateTime(config.alarm_time, year);
    targetIdText(config);
    printConfiguration(config);
    for (int model = 1; model <= 3; ++model) {
        for (bool fahrenheit : {false, true}) {
            const AlarmIndices indices = alarmIndicesOf(config, fahrenheit, model);
            const int temperatureItems = temperatureScaleCount(fahrenheit);
            // The temperature limit depends on the unit, as each has its own number of scale
            // entries. For humidity the indices 0 to 101 are accepted, 102 in all.
            if (indices.temperatureLow < 0 || indices.temperatureLow >= temperatureItems || indices.temperatureHigh < 0
                || indices.temperatureHigh >= temperatureItems || indices.humidityLow < 0 || indices.humidityLow > 101
                || indices.humidityHigh < 0 || indices.humidityHigh > 101)
                return false;
        }
    }
    return encodeConfigImage(config).size() == ConfigImage::Size;
}

namespace {

// One logger of each model, plugged one at a time. Every reply is forced, so their flash and
// state never change and every input runs from the same start.
SimulatedLogger &replyLogger(int model)
{
    // Each logger is built when its model first comes up and is kept for later inputs. The model
    // must be 1 to 3, which gives index 0 to 2.
    static std::unique_ptr<SimulatedLogger> loggers[3];
    std::unique_ptr<SimulatedLogger> &logger = loggers[model - 1];
    if (!logger)
        logger = std::make_unique<SimulatedLogger>(model);
    return *logger;
}

// Runs one device call chosen by the command byte, where 47 % 20 = 7 reads the firmware revision.
// The reply bytes serve twice: the logger has been told to answer with them, and the first few
// also supply the arguments of the call. Most results are ignored, since a garbled reply may well
// make a call fail.
void runCommand(uint8_t command, QByteArrayView reply)
{
    // Output buffers of exactly the documented size, so that a write past them is caught.
    const uint8_t argument = byteAt(reply, 0);
    switch (command % 20) {
    case 0: {
        std::vector<uint8_t> out(BKHIDc::RequestLength);
        BKHID.readClock(out.data());
        break;
    }
    case 1:
        BKHID.resetDataPointer();
        break;
    case 2: {
        const QByteArray image = encodeConfigImage(LoggerConfig());
        BKHID.writeConfiguration(image, argument, 10.0f, 90.0f);
        break;
    }
    case 3: {
        uint8_t status = 0;
        BKHID.startHumiMeasurement(argument & 1, &status);
        break;
    }
    case 4: {
        std::vector<uint8_t> out(4);
        BKHID.readHumiResult(out.data());
        break;
    }
    case 5: {
        std::vector<uint8_t> out(6);
        BKHID.readAccelerometer(out.data());
        break;
    }
    case 6: {
        std::vector<uint8_t> out(3);
        BKHID.readBatteryStatus(out.data());
        break;
    }
    case 7: {
        std::vector<uint8_t> out(3);
        BKHID.readFirmwareRevision(out.data());
        break;
    }
    case 8: {
        const std::vector<uint8_t> data(BKHIDc::MaxWriteData, 0x5A);
        // The argument puts the address between 0x80 and 0x17F; the second reply byte gives the
        // length.
        BKHID.writeMemory(0x80u + argument, uint8_t(byteAt(reply, 1)), data.data());
        break;
    }
    case 9: {
        const uint8_t request[5] = {argument, byteAt(reply, 1), byteAt(reply, 2), 0, byteAt(reply, 3)};
        std::vector<uint8_t> out(5 + BKHIDc::MaxReadData);
        BKHID.readMemory(request, out.data());
        break;
    }
    case 10: {
        std::vector<uint8_t> out(BKHIDc::BlockSize);
        BKHID.readMemoryBlock(SampleMemory::start + BKHIDc::BlockSize * argument, out.data());
        break;
    }
    case 11: {
        const uint8_t sector[4] = {0, 0, argument, 0};
        BKHID.eraseSector(sector);
        break;
    }
    case 12:
        BKHID.readFlashStatus();
        break;
    case 13: {
        const float offset = BKHID.readTempCalibration();
        // The function returns nothing, so a calibration out of range, or NaN, ends the program
        // here instead of through the entry's result.
        if (!(std::fabs(offset) <= 1.2f + 1e-6f))
            std::abort();
        break;
    }
    case 14: {
        const float offset = BKHID.readHumiCalibration();
        if (!(std::fabs(offset) <= 10.0f + 1e-6f))
            std::abort();
        break;
    }
    case 15:
        BKHID.CheckPartialErase(argument & 1 ? CalibrationSlot::Humidity : CalibrationSlot::Temperature);
        break;
    case 16:
        BKHID.BackupOffset(argument & 1 ? CalibrationSlot::Humidity : CalibrationSlot::Temperature);
        break;
    case 17:
        BKHID.RestoreOffset(argument & 1 ? CalibrationSlot::Humidity : CalibrationSlot::Temperature);
        break;
    case 18:
        // Reopening runs against the forced reply and may fail; the commands that follow then meet
        // a device that is not open.
        BKHID.closeDevice();
        BKHID.openDevice();
        break;
    case 19:
        break; // the reply only: a logger that stops answering (see below)
    }
}

} // namespace

// Byte 0 picks the model, so that 4 gives 1 + 4 % 3 = 2. After it come groups of a command byte, a
// length byte and that many reply bytes, until fewer than two bytes are left.
bool fuzzLoggerReplies(QByteArrayView input)
{
    const int model = 1 + byteAt(input, 0) % 3;
    SimulatedLogger &logger = replyLogger(model);
    logger.noAnswer = false;
    SimulatedBus::unplugAll();
    SimulatedBus::plug(&logger);
    BKHID.closeDevice();
    BKHID.modelCode = 0;
    // No reply is forced yet, so the logger answers the opening for real. The model code was set
    // to 0 just before, so a match can only come from this opening.
    const bool opened = BKHID.openDevice() && BKHID.modelCode == model;

    qsizetype at = 1;
    while (opened && at + 1 < input.size()) {
        const uint8_t command = byteAt(input, at);
        const int length = qMin<int>(byteAt(input, at + 1), BKHIDc::ReplyLength);
        // The loop condition guarantees that at + 2 is no more than the input's size, so the slice
        // is valid and at worst empty. When the length byte asks for more than ReplyLength, the
        // bytes beyond it are read as the next command.
        const QByteArrayView reply = input.sliced(at + 2, qMin<qsizetype>(length, input.size() - at - 2));
        at += 2 + reply.size();
        // An empty forced reply would let the logger answer for real: one zero byte instead.
        logger.forcedReply = reply.isEmpty() ? QByteArray(1, '\0') : reply.toByteArray();
        // Stays set for the rest of the input, so that all later commands run against a silent
        // logger.
        if (command % 20 == 19)
            logger.noAnswer = true;
        runCommand(command, reply);
        SimulatedBus::clearLog();
    }

    BKHID.closeDevice();
    BKHID.modelCode = 0;
    SimulatedBus::unplugAll();
    SimulatedBus::clearLog();
    logger.noAnswer = false;
    // Needed for the next input: a reply still forced would answer its opening, which has to reach
    // the simulated logger itself.
    logger.forcedReply.clear();
    // False only when the untouched logger could not be opened as its own model; what the commands
    // return is not judged here.
    return opened;
}

namespace {

// A SQLite archive in a folder of its own, put back to empty before each input: a copy of the
// file as made, so that no input pays for creating the schema and each runs from the same start.
// In memory where there is a tmpfs for it: the archive's syncs to a disk would take most of the time.
QString importFolderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString folder = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return folder + QStringLiteral("/datalogger-fuzz-import-XXXXXX");
}

class ImportArchive
{
public:
    ImportArchive() : folder(importFolderTemplate())
    {
        location.engine = ArchiveEngine::SQLite;
        location.path = folder.filePath(QStringLiteral("archive.sqlite"));
        dataFile = folder.filePath(QStringLiteral("input.csv"));
        QString error;
        if (!Archive::open(location, &error)) // closed again at once: the file alone stays
            qFatal("cannot make the fuzz archive: %s", qPrintable(error));
        QFile file(location.path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the fuzz archive");
        // Closing the last connection makes SQLite fold its write-ahead log into the main file, so
        // these bytes hold the complete empty archive.
        empty = file.readAll();
    }

    // The archive returned by an earlier call must be destroyed first, since its file is replaced
    // underneath it. fuzzImport does so by holding it in a local variable.
    std::unique_ptr<Archive> reset()
    {
        // The side files have to go together with the database: SQLite could otherwise apply a
        // leftover log to the fresh copy.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(location.path + QLatin1String(suffix));
        QFile file(location.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(empty) != empty.size())
            qFatal("cannot empty the fuzz archive");
        // Closing flushes the copy to the file before SQLite opens it.
        file.close();
        QString error;
        std::unique_ptr<Archive> archive = Archive::open(location, &error);
        if (!archive)
            qFatal("cannot open the fuzz archive: %s", qPrintable(error));
        return archive;
    }

    QTemporaryDir folder;
    ArchiveLocation location;
    QString dataFile;

private:
    QByteArray empty;
};

qint64 archivedSamples(Archive &archive)
{
    // A failed listing gives -1, which no real count equals, so the comparisons in fuzzImport fail
    // instead of taking it for an empty archive.
    const ArchiveList<ArchivedLogger> loggers = archive.loggers();
    if (!loggers.ok())
        return -1;
    qint64 samples = 0;
    for (const ArchivedLogger &logger : loggers.items)
        samples += logger.samples;
    return samples;
}

} // namespace

bool fuzzImport(QByteArrayView input)
{
    static ImportArchive scratch;
    QFile file(scratch.dataFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(input.data(), input.size()) != input.size())
        std::abort();
    // The import opens the file by its path, so all the bytes must have left this object's buffer
    // by now.
    file.close();
    const std::unique_ptr<Archive> archive = scratch.reset();

    const ImportResult first = archive->importDataFile(scratch.dataFile);
    const qint64 stored = archivedSamples(*archive);
    // A second, separate reading of the same bytes tells what the import should have found:
    // whether the file is acceptable and how many samples it holds.
    const DataFileContents read = readDataFile(input.toByteArray(), false, 0);
    // A file the reader takes goes in; nothing of a refused file is kept.
    if (!first.ok())
        return read.error != DataFileError::None && stored == 0;
    // Every sample read is counted once, and what is new is stored once.
    if (first.counts.total() != read.samples.timeStamps.size() || first.counts.newSamples != stored)
        return false;
    // The same file again brings nothing new and changes nothing.
    const ImportResult again = archive->importDataFile(scratch.dataFile);
    // The total must match the first import's while none of it is new, so every sample now has to
    // fall under one of the other counts.
    return again.ok() && again.counts.newSamples == 0 && again.counts.total() == first.counts.total()
           && archivedSamples(*archive) == stored;
}

bool fuzzProfile(QByteArrayView input)
{
    QString error;
    // Input that is refused must come with a message, and one that fits on a single line.
    const std::optional<QVector<Profile>> profiles = readProfiles(input.toByteArray(), error);
    if (!profiles)
        return !error.isEmpty() && !error.contains(QLatin1Char('\n'));
    // A day at one minute from -40 to 80 °C and 0 to 100 %, a gap and a missing value among them.
    DataFileSamples samples;
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 1440; ++i) {
        // Sample 700 lies at 11:40 and sample 701 at 11:41 plus two hours, 13:41. The last one,
        // number 1439, therefore falls at 01:59 on the next day.
        samples.timeStamps.append(start.addSecs(60LL * i + (i > 700 ? 7200 : 0)));
        samples.temperatures.append(i == 300 ? missingValue : float(20 + 60 * std::sin(i * 0.01)));
        samples.humidities.append(float(50 + 50 * std::sin(i * 0.02)));
        samples.dewPoints.append(float(10 + 30 * std::sin(i * 0.01)));
    }
    const QVector<ProfileVerdict> verdicts = judge(samples, {{0, 60}}, *profiles);
    // Verdicts are matched to profiles by position, and the loop below indexes both lists with one
    // number, so their sizes are compared first.
    if (verdicts.size() != profiles->size())
        return false;
    for (int p = 0; p < profiles->size(); ++p) {
        const Profile &profile = profiles->at(p);
        if (profile.name.isEmpty() || profile.rules.isEmpty() || verdicts.at(p).rules.size() != profile.rules.size())
            return false;
        for (const RuleVerdict &rule : verdicts.at(p).rules) {
            if (ruleText(rule.rule).isEmpty() || figureText(rule, false).isEmpty())
                return false;
            // A rule has a time of first breach exactly when it is breached, and a profile that
            // passes has no breached rule. The reverse is not demanded: a profile may fail without
            // one.
            if (rule.breached != rule.firstBreach.isValid() || (verdicts.at(p).pass && rule.breached))
                return false;
        }
    }
    return true;
}

const QVector<FuzzEntry> &fuzzEntries()
{
    // Built once and kept until the program ends, so the returned reference stays valid.
    static const QVector<FuzzEntry> entries = {
        {"datafile", fuzzDataFile},
        {"formula", fuzzFormula},
        {"streamdecoder", fuzzStreamDecoder},
        {"recorddecoder", fuzzRecordDecoder},
        {"configimage", fuzzConfigImage},
        {"loggerreplies", fuzzLoggerReplies},
        {"import", fuzzImport},
        {"profile", fuzzProfile},
    };
    return entries;
}

void silenceDebugOutput()
{
    // Holds for the whole process and drops warnings as well as debug lines. Qt still aborts after
    // a qFatal, but its text is lost.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

int runFuzzEntry(bool (*run)(QByteArrayView input), const uint8_t *data, size_t size)
{
    // The view does not copy the bytes, so an entry has to copy whatever it keeps after it
    // returns.
    if (!run(QByteArrayView(data, qsizetype(size))))
        std::abort();
    return 0;
}
