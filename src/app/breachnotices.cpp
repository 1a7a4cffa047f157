#include "app/breachnotices.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>

#include "data/loggeddata.h"
#include "data/recordingsummary.h"

namespace {

// More would make a notification nobody reads; the count says how many there are.
constexpr int NotifiedBreaches = 5;

// A breach as a sentence of its own.
QString sentence(const Breach &breach)
{
    QString text = breachText(breach);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// What the rules of a page depend on: a change of anything else keeps the watch as it is.
bool sameRules(const Configuration &a, const Configuration &b)
{
    return a.temperatureAlarmThresholdHigh == b.temperatureAlarmThresholdHigh
           && a.temperatureAlarmThresholdLow == b.temperatureAlarmThresholdLow
           && a.humidityAlarmThresholdHigh == b.humidityAlarmThresholdHigh
           && a.humidityAlarmThresholdLow == b.humidityAlarmThresholdLow && a.fahrenheit == b.fahrenheit;
}

void colour(QLineEdit *field, bool beyond)
{
    if (!field)
        return;
    if (!beyond) {
        field->setPalette(QPalette());
        return;
    }
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, QColor(0xc0, 0x00, 0x00));
    palette.setColor(QPalette::Base, QColor(0xff, 0xe4, 0xe4));
    field->setPalette(palette);
}

} // namespace

BreachNotices::BreachNotices(const Window &window, QObject *parent) : QObject(parent), window(window) {}

QString BreachNotices::tr(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

void BreachNotices::watchAnew(const Configuration &page, int model)
{
    watch = BreachWatch(alarmLimitRules(page, model));
    watchedPage = page;
    watchedModel = model;
}

void BreachNotices::downloadFinished(const LoggedData &data, const Configuration &page, int model)
{
    watchAnew(page, model);
    standingText.clear();
    const QList<Breach> breaches = watch.addAll(data, intervalSeconds(page.loggingInterval));
    judgedRevision = data.revision();
    judgedSize = data.size();
    announce(breaches, page);
}

void BreachNotices::liveSampleTaken(const LoggedData &data, const Configuration &page, int model)
{
    if (data.isEmpty())
        return;
    // Anything but one sample more is another data set (a file opened, a download, the set cleared):
    // its breaches are not those told before.
    const bool continued = data.revision() == judgedRevision + 1 && data.size() == judgedSize + 1;
    if (!continued)
        standingText.clear();
    if (!continued || model != watchedModel || !sameRules(page, watchedPage))
        watchAnew(page, model);
    const int last = data.size() - 1;
    BreachSample sample;
    sample.stamp = data.timeStamps().at(last);
    sample.temperature = data.temperatures().at(last);
    sample.humidity = data.humidities().at(last);
    sample.dewPoint = data.dewPoints().at(last);
    sample.intervalSeconds = intervalSeconds(page.loggingInterval);
    const QList<Breach> breaches = watch.add(sample);
    judgedRevision = data.revision();
    judgedSize = data.size();
    colourLiveFields();
    announce(breaches, page);
}

QString BreachNotices::standing(const LoggedData &data) const
{
    return data.revision() == judgedRevision ? standingText : QString();
}

void BreachNotices::announce(const QList<Breach> &breaches, const Configuration &page)
{
    if (breaches.isEmpty())
        return;
    const int more = int(breaches.size()) - 1;
    QString text = sentence(breaches.first());
    if (more == 1)
        text += tr(" (and 1 more breach)");
    else if (more > 1)
        text += tr(" (and %1 more breaches)").arg(more);
    standingText = text;
    if (window.notice)
        window.notice(text);

    if (!window.notify)
        return;
    const QString name = printableText(page.deviceId);
    const QString summary =
        breaches.size() == 1 ? tr("%1: a breach").arg(name) : tr("%1: %2 breaches").arg(name).arg(breaches.size());
    QStringList lines;
    for (int i = 0; i < breaches.size() && i < NotifiedBreaches; ++i)
        lines.append(sentence(breaches.at(i)));
    if (breaches.size() > NotifiedBreaches)
        lines.append(tr("… and %1 more").arg(breaches.size() - NotifiedBreaches));
    window.notify(summary, lines.join(QLatin1Char('\n')));
}

void BreachNotices::colourLiveFields()
{
    colour(window.temperatureField, watch.beyond(BreachChannel::Temperature));
    colour(window.humidityField, watch.beyond(BreachChannel::Humidity));
    colour(window.dewPointField, watch.beyond(BreachChannel::DewPoint));
}
