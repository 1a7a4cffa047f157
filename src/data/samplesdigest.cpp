#include "data/samplesdigest.h"

#include <QCryptographicHash>

#include <charconv>
#include <cmath>

#include "data/conversions.h"
#include "data/loggeddata.h"

QString samplesDigest(const LoggedData &data)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto &times = data.timeStamps();
    const QVector<float> *series[] = {&data.temperatures(), &data.humidities(), &data.dewPoints()};
    char line[160];
    for (int i = 0; i < data.size(); ++i) {
        const QByteArray time = times[i].isValid() ? times[i].toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                                                   : QByteArrayLiteral("-");
        char *at = line;
        char *const end = line + sizeof line;
        for (const QVector<float> *values : series) {
            *at++ = ' ';
            const float value = (*values)[i];
            if (value == missingValue || !std::isfinite(value))
                *at++ = '-';
            else
                at = std::to_chars(at, end, value).ptr;
        }
        *at++ = '\n';
        hash.addData(time);
        hash.addData(QByteArrayView(line, int(at - line)));
    }
    return QString::fromLatin1(hash.result().toHex());
}
