#pragma once

#include <QCryptographicHash>
#include <QString>

class LoggedData;
struct DataFileSamples;

// The SHA-256 (lower-case hex) of a data set's samples, in their order: one ASCII line per sample,
// "2026-03-02T14:10:00 4.5 61.2 -2.7\n", its time as the logger wrote it and each value as the
// shortest decimal that reads back as the same float ("-" when empty). The same samples give the
// same digest whether they came from a logger, a file or the archive, so a report, a signature and
// a later check of either can tell whether the samples they cover changed.
QString samplesDigest(const LoggedData &data);

// The same digest of samples given a chunk at a time, as a long file is read, each value first
// taken at the six significant digits a data file writes and the archive keeps: a download on
// screen then gives the digest its archived samples and its saved file give.
class SamplesDigester
{
public:
    // Exact: each value as it is, as samplesDigest() takes it. The archive keeps its values at six
    // digits, so a check of archived samples takes them exactly and sees a change below those digits.
    enum class Values { AsKept, Exact };
    explicit SamplesDigester(Values values = Values::AsKept) : m_values(values) {}

    void add(const DataFileSamples &samples);
    void add(const LoggedData &samples);
    qint64 count() const { return m_count; }
    QString result() const;

private:
    float value(const QVector<float> &values, qsizetype i) const;

    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_count = 0;
    Values m_values;
};
