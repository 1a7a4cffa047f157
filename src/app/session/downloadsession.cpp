#include "app/session/downloadsession.h"

#include "data/recorddecoder.h"
#include "device/bkhid.h"
#include "device/loggermodel.h"

namespace {

constexpr int RecordBlockBytes = 32;
// Progress denominators: ticks of a record download, counter of the packed stream.
constexpr int RecordProgressTicks = 54;
constexpr int StreamProgressCount = 40000;

} // namespace

void DownloadSession::start()
{
    pending = true;
    readAddress = SampleMemory::start;
    streamDecoder.reset();
    ticks = 0;
}

bool DownloadSession::restart()
{
    if (!pending)
        return false;
    // Whatever logger this is, its memory is read from the top, converted with its own calibration.
    readAddress = SampleMemory::start;
    streamDecoder.reset();
    currentSampleTime = QDateTime();
    ticks = 0;
    count = 0;
    tempCalibration = link.readTempCalibration();
    humiCalibration = link.readHumiCalibration();
    return true;
}

DownloadSession::Tick DownloadSession::tick(int model)
{
    Tick result;
    ++ticks;
    const int steps = loggerModelTraits(model).downloadStepsPerTick;
    for (int i = 0; i < steps && pending && !(stopped && stopped()); ++i) {
        if (readAddress >= SampleMemory::end) {
            pending = false;
            break;
        }
        pending = readOneBlock(model, result.samples);
        // A failed exchange fails every later one: leave the rest to the next tick's probe.
        if (link.linkFailed())
            break;
    }
    // The end of the data is known only when reached: until then the figure stays short of it.
    const qint64 done = modelStoresPackedStream(model) ? qint64(count) * 1000 / StreamProgressCount
                                                       : qint64(ticks) * 1000 / RecordProgressTicks;
    result.finished = !pending;
    result.permille = result.finished ? 1000 : int(qMin<qint64>(done, 999));
    return result;
}

bool DownloadSession::readOneBlock(int model, LoggedData &samples)
{
    uint8_t *bytes = reinterpret_cast<uint8_t *>(readBuffer.data());
    if (modelStoresRecords(model)) {
        link.readMemory(quint32(readAddress), RecordBlockBytes, bytes);
        // A failed exchange leaves the request bytes in the buffer: nothing there is a sample.
        if (link.lastResult < 0)
            return true;
        const int received = qMin<int>(bytes[4], RecordBlockBytes);
        const RecordBlockResult result =
            decodeRecordBlock(QByteArrayView(readBuffer.constData() + 5, received), readAddress, tempCalibration,
                              humiCalibration, currentSampleTime, samples);
        readAddress = result.nextAddress;
        return !result.endReached;
    }

    link.readMemoryBlock(quint32(readAddress), bytes);
    if (link.lastResult < 0)
        return true;
    const StreamChunkResult result =
        streamDecoder.feedChunk(QByteArrayView(readBuffer.constData(), BKHIDc::BlockSize), readAddress, tempCalibration,
                                humiCalibration, currentSampleTime, samples);
    readAddress = result.nextAddress;
    count += result.progress;
    return !result.endReached;
}
