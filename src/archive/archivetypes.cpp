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
