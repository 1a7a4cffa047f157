#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// What the instrument register knows of one logger: the names a site gives it (our loggers carry
// no serial number a certificate could name) and its calibration.

// The offsets a logger adds to its readings, as its flash holds them (°C, %RH).
struct CalibrationOffsets
{
    float temperature = 0;
    float humidity = 0;
};

// One calibration certificate as the laboratory issued it.
struct CalibrationCertificate
{
    qint64 id = 0; // the archive's number of it
    QString site; // the logger it belongs to
    int model = 0;
    QString loggerName;
    QDate date; // calibrated on
    QDate due; // next calibration due by
    QString laboratory;
    QString number; // the certificate's number
    QString uncertainty; // as the certificate states it ("±0.2 °C (k=2)")
    // The certificate's file, kept with the archive; empty name when none was given.
    QString fileName;
    QString fileSha256;
    qint64 fileSize = 0;
    QDateTime addedAt; // when it was registered, UTC
};

// A calibration is overdue once its due day has passed: on the due day it still holds.
bool calibrationOverdue(const CalibrationCertificate &certificate, const QDate &today);

struct InstrumentRecord
{
    QString site;
    int model = 0;
    QString loggerName;
    QString asset;
    QString location;
    QString description;
    // The certificate of the latest calibration date (of two on one day, the one added last).
    std::optional<CalibrationCertificate> lastCalibration;
    // The offsets the logger applies to its readings, as its latest download read them.
    std::optional<CalibrationOffsets> offsets;

    bool isEmpty() const
    {
        return asset.isEmpty() && location.isEmpty() && description.isEmpty() && !lastCalibration && !offsets;
    }
    bool overdue(const QDate &today) const { return lastCalibration && calibrationOverdue(*lastCalibration, today); }
};

// "2026-01-10, due 2027-01-10, Lab Name, certificate C-123, uncertainty ±0.2 °C"
QString calibrationText(const CalibrationCertificate &certificate);
// "temperature +0.3 °C, humidity -1.0 %RH"; "not read" when no download read them.
QString calibrationOffsetsText(const InstrumentRecord &record);
