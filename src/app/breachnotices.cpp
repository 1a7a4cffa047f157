/*
 * Tells the breaches that a BreachWatch finds: as a notice, a desktop notification and red live
 * value fields. A finished download goes through judgeWhole(), which feeds all its samples to a
 * new watch, while a live sample is added to the watch already running, so that an excursion is
 * timed across both. The revision and size of the data set judged last decide whether a sample
 * continues it, so callers report a sample after appending it. While profiles() gives no value,
 * judging is put off until profilesChanged() is called.
 */
#include "app/breachnotices.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>

#include "data/loggeddata.h"
#include "data/recordingsummary.h"

#include <algorithm>

namespace {

// More would make a notification nobody reads; the count says how many there are.
constexpr int NotifiedBreaches = 5;

// A breach as a sentence of its own.
QString sentence(const Breach &breach)
{
    // An empty text has no first character to write to, so it is returned as it is.
    QString text = breachText(breach);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// What the rules of a page depend on: a change of anything else keeps the watch as it is.
bool sameRules(const Configuration &a, const Configuration &b)
{
    // The logging interval is left out because each live sample brings its own. The unit counts
    // because the same index stands for another limit in the other unit's list.
    return a.temperatureAlarmThresholdHigh == b.temperatureAlarmThresholdHigh
           && a.temperatureAlarmThresholdLow == b.temperatureAlarmThresholdLow
           && a.humidityAlarmThresholdHigh == b.humidityAlarmThresholdHigh
           && a.humidityAlarmThresholdLow == b.humidityAlarmThresholdLow && a.fahrenheit == b.fahrenheit;
}

bool sameProfiles(const QVector<Profile> &a, const QVector<Profile> &b)
{
    // Every field of a rule counts, as does the order of rules and profiles. Both ends are passed
    // to std::equal, so lists of different length compare unequal instead of being read past the
    // shorter one.
    const auto sameRule = [](const Rule &x, const Rule &y) {
        return x.kind == y.kind && x.channel == y.channel && x.comparison == y.comparison && x.limit == y.limit
               && x.fahrenheit == y.fahrenheit && x.seconds == y.seconds;
    };
    const auto same = [&](const Profile &x, const Profile &y) {
        return x.name == y.name && x.activationEnergy == y.activationEnergy
               && std::equal(x.rules.begin(), x.rules.end(), y.rules.begin(), y.rules.end(), sameRule);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

void colour(QLineEdit *field, bool beyond)
{
    // The window's fields default to null, so a window without one of them is served too.
    if (!field)
        return;
    if (!beyond) {
        // An empty palette drops the colours set below and lets the field follow its parent and
        // the application again.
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
    // This hides QObject::tr(), so the texts are looked up under the window's context and not
    // under this class.
    return QCoreApplication::translate("MainWindow", source);
}

std::optional<QVector<Profile>> BreachNotices::profiles() const
{
    // An empty list and no value differ: the first means judging by the page's limits, the second
    // means waiting.
    return window.profiles ? window.profiles() : QVector<Profile>();
}

void BreachNotices::watchAnew(const QVector<Profile> &profiles, const Configuration &page, int model)
{
    // A new watch forgets the excursions the former one was timing. The rules' sources are stored
    // with it because watching() compares against them.
    watch = BreachWatch(breachRules(profiles, page, model));
    watchedProfiles = profiles;
    watchedPage = page;
    watchedModel = model;
}

bool BreachNotices::watching(const QVector<Profile> &profiles, const Configuration &page, int model) const
{
    if (!sameProfiles(profiles, watchedProfiles))
        return false;
    // A profile's limits are its own: another unit on the page changes the texts at most, and an
    // excursion under way goes on being timed.
    return !profiles.isEmpty() || (model == watchedModel && sameRules(page, watchedPage));
}

void BreachNotices::judgeWhole(const LoggedData &data, const Configuration &page, int model)
{
    standingText.clear();
    // Noted before the profiles are asked for, so that profilesChanged() recognises this data set
    // even after the early return below.
    judgedRevision = data.revision();
    judgedSize = data.size();
    const std::optional<QVector<Profile>> judgedBy = profiles();
    awaitingProfiles = !judgedBy;
    if (awaitingProfiles) {
        watch = BreachWatch();
        return;
    }
    watchAnew(*judgedBy, page, model);
    const QList<Breach> breaches = watch.addAll(data, intervalSeconds(page.loggingInterval));
    if (live)
        colourLiveFields();
    announce(breaches, page);
}

void BreachNotices::downloadFinished(const LoggedData &data, const Configuration &page, int model)
{
    // Cleared first, because judgeWhole() reads it to decide whether the live fields are coloured.
    live = false;
    judgeWhole(data, page, model);
}

void BreachNotices::liveSampleTaken(const LoggedData &data, const Configuration &page, int model)
{
    if (data.isEmpty())
        return;
    live = true;
    // Anything but one sample more is another data set (a file opened, a download, the set cleared):
    // its breaches are not those told before.
    const bool continued = data.revision() == judgedRevision + 1 && data.size() == judgedSize + 1;
    // For example, after revision 7 with 40 samples only revision 8 with 41 continues. The text is
    // cleared here because announce() leaves it alone when there is no new breach.
    if (!continued)
        standingText.clear();
    judgedRevision = data.revision();
    judgedSize = data.size();
    const std::optional<QVector<Profile>> judgedBy = profiles();
    // Within a continued data set a missing answer does not stop the judging: the watch goes on
    // with the rules it has.
    if (!continued)
        awaitingProfiles = !judgedBy;
    // A data set waiting for its profiles is judged whole once they come.
    if (awaitingProfiles)
        return;
    // A data set that does not continue the last one gets a new watch, which is given just the
    // newest sample below.
    if (!continued || (judgedBy && !watching(*judgedBy, page, model)))
        watchAnew(judgedBy.value_or(watchedProfiles), page, model);
    const int last = data.size() - 1;
    BreachSample sample;
    sample.stamp = data.timeStamps().at(last);
    sample.temperature = data.temperatures().at(last);
    sample.humidity = data.humidities().at(last);
    sample.dewPoint = data.dewPoints().at(last);
    sample.intervalSeconds = intervalSeconds(page.loggingInterval);
    const QList<Breach> breaches = watch.add(sample);
    colourLiveFields();
    announce(breaches, page);
}

void BreachNotices::profilesChanged(const LoggedData &data, const Configuration &page, int model)
{
    // Only the data set judged last is judged anew: another one was never announced.
    if (data.revision() != judgedRevision || data.isEmpty())
        return;
    const std::optional<QVector<Profile>> judgedBy = profiles();
    // While the data set waits, watching() is not asked: the watched rules stem from an earlier
    // judgement, and if they happened to be equal this data set would stay unjudged.
    if (!judgedBy || (!awaitingProfiles && watching(*judgedBy, page, model)))
        return;
    judgeWhole(data, page, model);
}

QString BreachNotices::standing(const LoggedData &data) const
{
    return data.revision() == judgedRevision ? standingText : QString();
}

void BreachNotices::announce(const QList<Breach> &breaches, const Configuration &page)
{
    // Returning here keeps the standing text of an earlier breach.
    if (breaches.isEmpty())
        return;
    // The first breach is spelled out, the others counted: three breaches end in "(and 2 more
    // breaches)".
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
    // Seven breaches give five lines and a sixth that says "… and 2 more".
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
