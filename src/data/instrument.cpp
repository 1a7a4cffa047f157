/*
 * Decides whether a certificate has run out, and words certificates and logger offsets as one-line
 * English texts.
 */
#include "data/instrument.h"

bool calibrationOverdue(const CalibrationCertificate &certificate, const QDate &today)
{
    // An invalid date on either side gives false: a certificate without a due day never counts as
    // overdue.
    return certificate.due.isValid() && today.isValid() && certificate.due < today;
}

QString calibrationText(const CalibrationCertificate &c)
{
    return QStringLiteral("%1, due %2, %3, certificate %4, uncertainty %5")
        .arg(c.date.toString(Qt::ISODate), c.due.toString(Qt::ISODate), c.laboratory, c.number, c.uncertainty);
}

namespace {

QString offsetText(float offset, const QString &unit)
{
    // Zero gets a plus as well; a minus comes from the number itself, so 0.3 reads +0.3.
    return QStringLiteral("%1%2 %3").arg(offset >= 0 ? QStringLiteral("+") : QString(),
                                         QString::number(double(offset), 'f', 1), unit);
}

} // namespace

QString calibrationOffsetsText(const InstrumentRecord &record)
{
    if (!record.offsets)
        return QStringLiteral("not read");
    return QStringLiteral("temperature %1, humidity %2")
        .arg(offsetText(record.offsets->temperature, QStringLiteral("°C")),
             offsetText(record.offsets->humidity, QStringLiteral("%RH")));
}
