#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include "data/statistics.h"

// What the record says of a logger's samples beyond the samples: who signed them and what for,
// which excursions someone explained, and downloads at which the logger's clock had drifted.
// The archive keeps each as an audit-trail event; stats, the report and the statistics panel
// show them from here, in the same words.

// A signature's meaning, as typed and as stored.
inline const QStringList SignatureMeanings{QStringLiteral("reviewed"), QStringLiteral("approved"),
                                           QStringLiteral("verified")};

struct RangeSignature
{
    qint64 event = 0; // its audit-trail event
    QString meaning; // one of SignatureMeanings
    QString printedName; // the signer's full name as printed
    QString account; // the operating-system account that signed
    QDateTime signedAt; // UTC
    QString comment;
    QDateTime first; // the first and last signed sample, as the logger wrote them
    QDateTime last;
    qint64 samples = 0;
    QString digest; // samplesDigest() of the signed samples
    bool broken = false; // the samples of first..last give another digest now
};

struct ExcursionAcknowledgement
{
    qint64 event = 0;
    QString printedName;
    QString account;
    QDateTime acknowledgedAt; // UTC
    QString channel; // "temperature", "humidity" or "dew point"
    Limit limit = Limit::High;
    QDateTime start; // the excursion, as the statistics found it
    QDateTime end;
    QString comment;
};

// The logger's clock at a download, against the time it was set to.
struct ClockDrift
{
    QDateTime downloadedAt; // the PC's clock, UTC
    qint64 seconds = 0; // ahead (positive) or behind
};

// A clock off by more than this since it was set is named.
constexpr qint64 NotableClockDriftSeconds = 60;

struct RangeAttestations
{
    QVector<RangeSignature> signatures;
    QVector<ExcursionAcknowledgement> acknowledgements;
    QVector<ClockDrift> drifts; // only those beyond NotableClockDriftSeconds
    bool isEmpty() const { return signatures.isEmpty() && acknowledgements.isEmpty() && drifts.isEmpty(); }
};

// The account's full name from the user database (the first field of its comment), else its login name.
QString accountFullName();

// "Approved by Dana Reyes (dreyes) on 2026-03-02 14:10 UTC: released", with " (broken: ...)" after
// one whose samples changed.
QString signatureText(const RangeSignature &signature);
// "temperature above from 2026-03-01 12:10:00 to 2026-03-01 12:30:00 acknowledged by ...: door open".
QString acknowledgementText(const ExcursionAcknowledgement &acknowledgement);
// "The logger's clock was 2 min 10 s behind the PC's at the download of 2026-03-02 14:10 UTC".
QString clockDriftText(const ClockDrift &drift);
// Every line above, signatures first: what stats and the report print under "Record of review".
QStringList attestationLines(const RangeAttestations &attestations);

// The acknowledgement of an excursion of channel, when one overlaps it at the same limit.
const ExcursionAcknowledgement *acknowledgementOf(const RangeAttestations &attestations, const QString &channel,
                                                  const Excursion &excursion);
