// Decoding speed and memory of a full sample memory, for both storage formats, at a quarter,
// half and the whole of the memory: the time per sample should stay flat (linear decoding).
#include <QByteArray>
#include <QDateTime>
#include <QVector>

#include <cstdio>

#include "benchmeasure.h"
#include "data/loggeddata.h"
#include "data/recorddecoder.h"
#include "data/streamdecoder.h"
#include "packedstreamencoder.h"
#include "sensorraw.h"

namespace {
constexpr int memorySize = SampleMemory::end - SampleMemory::start;

// Records one second apart from 2024-01-01 00:00:00, with temperature and humidity; an end
// marker after `records` records unless the memory is full. One extra erased block follows.
QByteArray recordMemory(int records)
{
    QByteArray memory(memorySize + 32, char(0xFF));
    auto *bytes = reinterpret_cast<quint8 *>(memory.data());
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < records; ++i) {
        const QDateTime t = start.addSecs(i);
        const quint32 stamp = quint32(t.date().year() - 2000) << 26 | quint32(t.date().month()) << 22
                              | quint32(t.date().day()) << 17 | quint32(t.time().hour()) << 12
                              | quint32(t.time().minute()) << 6 | quint32(t.time().second());
        quint8 *r = bytes + 8 * i;
        r[0] = quint8(stamp >> 24);
        r[1] = quint8(stamp >> 16);
        r[2] = quint8(stamp >> 8);
        r[3] = quint8(stamp);
        r[4] = 0xB4;
        r[5] = quint8(0x56 + (i & 0x0F));
        r[6] = 0xB9;
        r[7] = quint8(0x58 + (i & 0x1F));
    }
    return memory;
}

// One time group (2024-01-01 00:00:00, 1 s, temperature and humidity), then samples as the logger
// writes them, high-bits words included; erased words after `words` words.
QByteArray streamMemory(int words)
{
    PackedStreamEncoder encoder;
    encoder.timeGroup(QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 0, 3);
    for (int i = 0; encoder.words().size() < words; ++i)
        encoder.sample(PackedStreamEncoder::temperatureCode(SensorRaw::fromCelsius(20.0 + (i % 100) * 0.05)),
                       PackedStreamEncoder::humidityCode(SensorRaw::fromHumidity(40.0 + (i % 300) * 0.1)));
    QByteArray memory = encoder.bytes().left(2 * words);
    memory.append(QByteArray(memorySize + 4096 - memory.size(), char(0xFF)));
    return memory;
}

struct Run
{
    int samples;
    double seconds;
    // Both formats must give real time stamps: an invalid one costs next to nothing to make.
    bool validTimes;
};

bool validTimes(const LoggedData &data)
{
    return !data.isEmpty() && data.timeStamps().first().isValid() && data.timeStamps().last().isValid();
}

Run decodeRecords(const QByteArray &memory)
{
    LoggedData data;
    QDateTime current;
    const double t0 = cpuSeconds();
    qint32 address = SampleMemory::start;
    for (;;) {
        const int offset = address - SampleMemory::start;
        const RecordBlockResult r =
            decodeRecordBlock(QByteArrayView(memory).sliced(offset, 32), address, 0.1f, -0.3f, current, data);
        address = r.nextAddress;
        if (r.endReached)
            break;
    }
    const double seconds = cpuSeconds() - t0;
    return {data.size(), seconds, validTimes(data)};
}

Run decodeStream(const QByteArray &memory)
{
    LoggedData data;
    QDateTime current;
    StreamDecoder decoder;
    decoder.reset();
    const double t0 = cpuSeconds();
    qint32 address = SampleMemory::start;
    for (;;) {
        const int offset = address - SampleMemory::start;
        const StreamChunkResult r =
            decoder.feedChunk(QByteArrayView(memory).sliced(offset, 4096), address, 0.1f, -0.3f, current, data);
        address = r.nextAddress;
        if (r.endReached)
            break;
    }
    const double seconds = cpuSeconds() - t0;
    return {data.size(), seconds, validTimes(data)};
}

double nanosecondsPerSample(const Run &run)
{
    return run.samples ? run.seconds * 1e9 / run.samples : 0.0;
}

void report(const char *format, const char *fill, const Run &run)
{
    std::printf("%-22s %-6s %9d samples %9.3f ms CPU %8.1f ns/sample   peak RSS %7ld KiB%s\n", format, fill,
                run.samples, run.seconds * 1e3, nanosecondsPerSample(run), peakRssKiB(),
                run.validTimes ? "" : "   INVALID TIME STAMPS");
}
}

int main()
{
    const int fullRecords = memorySize / 8;
    const int fullWords = memorySize / 2;
    const struct
    {
        const char *name;
        int quarters;
    } fills[] = {{"1/4", 1}, {"1/2", 2}, {"full", 4}};

    std::printf("sample memory 0x%X..0x%X (%d bytes)\n", SampleMemory::start, SampleMemory::end, memorySize);
    Run records{}, stream{};
    for (const auto &fill : fills) {
        records = decodeRecords(recordMemory(fullRecords * fill.quarters / 4));
        report("records (models 1, 2)", fill.name, records);
    }
    for (const auto &fill : fills) {
        stream = decodeStream(streamMemory(fullWords * fill.quarters / 4));
        report("packed stream (3)", fill.name, stream);
    }
    reportGoal("decoders: records / packed stream CPU per sample, full memory",
               nanosecondsPerSample(records) / nanosecondsPerSample(stream), 2, "x");
    if (!records.validTimes || !stream.validTimes)
        return 1;
    return goalsExitCode();
}
