#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include "data/loggeddata.h"

// What one block of 8-byte records did to the download.
struct RecordBlockResult
{
    int recordsDecoded = 0; // samples appended to the data set
    bool endMarker = false; // a record with time bytes FF FF FF FF was found ("Last Data")
    bool endReached = false; // endMarker, or the sample memory is used up
    qint32 nextAddress = 0; // the flash address the next read starts at
};

// Decodes the records of the small models held in bytes, read from flash at address, into
// data. Only whole records lying below the end of the sample memory are decoded, so a short
// read decodes what it really got. At an end marker the address is not advanced.
RecordBlockResult decodeRecordBlock(QByteArrayView bytes, qint32 address, float tempCalibration, float humiCalibration,
                                    QDateTime &currentSampleTime, LoggedData &data);
