#include "archive/archivetypes.h"

ImportCounts &ImportCounts::operator+=(const ImportCounts &other)
{
    newSamples += other.newSamples;
    duplicates += other.duplicates;
    filled += other.filled;
    conflicts += other.conflicts;
    invalid += other.invalid;
    return *this;
}

QString channelName(Channel channel)
{
    switch (channel) {
    case Channel::Temperature:
        return QStringLiteral("temperature");
    case Channel::Humidity:
        return QStringLiteral("humidity");
    case Channel::DewPoint:
        break;
    }
    return QStringLiteral("dew point");
}

DataFileContents rangeAsDataFile(const ArchivedRange &range)
{
    DataFileContents contents;
    contents.model = range.model;
    contents.configuration = range.configuration;
    if (!range.hasConfiguration)
        initialiseConfiguration(contents.configuration, range.model);
    contents.configuration.deviceId = range.loggerName;
    contents.samples = dataFileSamples(range.data);
    return contents;
}
