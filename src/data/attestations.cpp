/*
 * Puts what is on record about a logger's samples into English, one text per signature,
 * acknowledgement or clock drift, and finds the acknowledgement that covers an excursion.
 * attestationLines() runs the three text functions over one set, and these share the helpers for
 * times, names and spans. Only accountFullName() looks beyond its arguments, at the user the
 * process runs as.
 */
#include "data/attestations.h"

#include <pwd.h>
#include <unistd.h>

namespace {

QString minuteText(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

// Unlike minuteText() it converts nothing: sample times are shown as the logger wrote them.
QString secondText(const QDateTime &stamp)
{
    return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString whoText(const QString &printedName, const QString &account)
{
    if (printedName.isEmpty() || printedName == account)
        return account;
    return QStringLiteral("%1 (%2)").arg(printedName, account);
}

// "2 min 10 s", "1 h 5 min", "45 s".
QString spanText(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    QStringList parts;
    if (hours)
        parts << QStringLiteral("%1 h").arg(hours);
    if (minutes)
        parts << QStringLiteral("%1 min").arg(minutes);
    // Zero parts are left out, so 3600 gives "1 h", but a span of 0 still needs a text and gives
    // "0 s".
    if (rest || parts.isEmpty())
        parts << QStringLiteral("%1 s").arg(rest);
    return parts.join(u' ');
}

} // namespace

QString accountFullName()
{
    // The entry lies in storage that a later user-database call may overwrite, so its fields are
    // copied into strings before returning.
    const passwd *entry = ::getpwuid(::geteuid());
    if (!entry)
        return qEnvironmentVariable("USER");
    const QString gecos = QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "").section(u',', 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(entry->pw_name) : gecos;
}

QString signatureText(const RangeSignature &s)
{
    QString meaning = s.meaning;
    if (!meaning.isEmpty())
        meaning[0] = meaning.at(0).toUpper();
    QString text =
        QStringLiteral("%1 by %2 on %3").arg(meaning, whoText(s.printedName, s.account), minuteText(s.signedAt));
    if (!s.comment.isEmpty())
        text += QStringLiteral(": ") + s.comment;
    if (s.broken)
        text += QStringLiteral(" (broken: the signed samples %1 to %2 changed since)")
                    .arg(secondText(s.first), secondText(s.last));
    return text;
}

QString acknowledgementText(const ExcursionAcknowledgement &a)
{
    // One arg() call takes all seven texts, so a "%1" typed in a comment is not taken for a place
    // marker.
    return QStringLiteral("%1 %2 from %3 to %4 acknowledged by %5 on %6: %7")
        .arg(a.channel, a.limit == Limit::High ? QStringLiteral("above") : QStringLiteral("below"), secondText(a.start),
             secondText(a.end), whoText(a.printedName, a.account), minuteText(a.acknowledgedAt), a.comment);
}

QString clockDriftText(const ClockDrift &d)
{
    return QStringLiteral("The logger's clock was %1 %2 the PC's at the download of %3")
        .arg(spanText(qAbs(d.seconds)), d.seconds < 0 ? QStringLiteral("behind") : QStringLiteral("ahead of"),
             minuteText(d.downloadedAt));
}

QStringList attestationLines(const RangeAttestations &attestations)
{
    QStringList lines;
    for (const RangeSignature &s : attestations.signatures)
        lines << signatureText(s);
    for (const ExcursionAcknowledgement &a : attestations.acknowledgements)
        lines << acknowledgementText(a);
    for (const ClockDrift &d : attestations.drifts)
        lines << clockDriftText(d);
    return lines;
}

const ExcursionAcknowledgement *acknowledgementOf(const RangeAttestations &attestations, const QString &channel,
                                                  const Excursion &e)
{
    for (const ExcursionAcknowledgement &a : attestations.acknowledgements) {
        // Two spans overlap when each starts no later than the other ends, so touching is enough:
        // an acknowledgement of 12:10 to 12:30 covers an excursion from 12:30 to 12:50. The
        // pointer returned is into `attestations` and lasts only as long as that list is
        // unchanged.
        if (a.channel == channel && a.limit == e.limit && a.start <= e.end && e.start <= a.end)
            return &a;
    }
    return nullptr;
}
