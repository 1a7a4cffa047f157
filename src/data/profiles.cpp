/*
 * Reads storage profiles from JSON or a built-in table, judges a recording against their rules and
 * words the result. ProfileJudge takes the rows one at a time through add(), in time order:
 * excursion rules add up the time beyond a limit, while mean kinetic rules slide a window over the
 * temperatures. finish() sorts the collected state back into one verdict per rule by profile and
 * rule index, and the text functions work from those verdicts. An excursion rule's comparison
 * names what breaks it, a mean kinetic rule's what passes.
 */
#include "data/profiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "data/conversions.h"
#include "data/statisticstext.h"

namespace {

constexpr double KelvinOffset = 273.15;
constexpr qint64 Minute = 60;
constexpr qint64 Hour = 3600;
constexpr qint64 Day = 86400;
// Beyond this the terms of a mean kinetic temperature would leave a double's range over the
// temperatures a logger records.
constexpr double HighestActivationEnergy = 1000;
// No reading comes near it, in °C, °F or %.
constexpr double HighestLimit = 1000;

// NaN and infinity count as absent just like missingValue, so none of them can open an excursion
// or enter a mean.
bool present(float value)
{
    return value != missingValue && std::isfinite(value);
}

// Leaves channel and fahrenheit at the defaults of Rule, so the built-in table can only state
// rules for that channel and unit.
Rule rule(RuleKind kind, Comparison comparison, double limit, qint64 seconds)
{
    Rule r;
    r.kind = kind;
    r.comparison = comparison;
    r.limit = limit;
    r.seconds = seconds;
    return r;
}

// Multiplied by value minus limit, the sign makes a positive distance mean "out" for upper and
// lower limits alike.
int signOf(Comparison c)
{
    return c == Comparison::Above || c == Comparison::AtLeast ? 1 : -1;
}

bool inclusiveOf(Comparison c)
{
    return c == Comparison::AtLeast || c == Comparison::AtMost;
}

// A limit in °C, converted as a reading of its unit is, then as readings are judged against it.
double judgedRuleLimit(const Rule &r)
{
    const bool temperature = r.channel != RuleChannel::Humidity;
    // A limit of 46.4 °F becomes 8 °C here; a humidity limit has no such unit and passes as it is.
    const double limit = temperature && r.fahrenheit ? double(fahrenheitToCelsius(float(r.limit))) : r.limit;
    return *judgedLimit(limit);
}

// Whether a reading is beyond a judged limit as the comparison says: > and < leave a reading equal
// to it within, ≥ and ≤ take it beyond.
bool beyond(float value, double limit, int sign, bool inclusive)
{
    // The inclusive case asks the opposite question and negates it: ≥ 45 holds when the value is
    // not below 45.
    return inclusive ? !isBeyond(value, limit, -sign) : isBeyond(value, limit, sign);
}

// The stamp `seconds` on from `from` on the logger's clock, which knows no daylight saving.
QDateTime clockStampAfter(const QDateTime &from, qint64 seconds)
{
    const qint64 total = from.time().msecsSinceStartOfDay() / 1000 + seconds;
    // Rounds towards the earlier day, where plain division would round towards zero: a total of
    // -3600 gives day -1 and leaves 82800 s, 23:00 of the day before. Negative spans do occur, as
    // finish() steps back from a window's end to its start.
    const qint64 days = total >= 0 ? total / Day : -((-total + Day - 1) / Day);
    // Set field by field, so that the stamp keeps its kind of time: UTC, an offset or a zone.
    QDateTime stamp = from;
    stamp.setDate(from.date().addDays(days));
    stamp.setTime(QTime::fromMSecsSinceStartOfDay(int((total - days * Day) * 1000)));
    return stamp;
}

QString symbolOf(Comparison c)
{
    switch (c) {
    case Comparison::Above:
        return QStringLiteral(">");
    case Comparison::AtLeast:
        return QStringLiteral("≥");
    case Comparison::Below:
        return QStringLiteral("<");
    case Comparison::AtMost:
        return QStringLiteral("≤");
    }
    return QString();
}

QString channelName(RuleChannel c)
{
    switch (c) {
    case RuleChannel::Temperature:
        return QStringLiteral("temperature");
    case RuleChannel::Humidity:
        return QStringLiteral("humidity");
    case RuleChannel::DewPoint:
        return QStringLiteral("dew point");
    }
    return QString();
}

// "60 min" reads "1 h", "720 h" reads "30 d".
QString spanText(qint64 seconds)
{
    // The largest unit that divides evenly wins, but days start at two: 86400 s reads "24 h",
    // 172800 s "2 d" and 5400 s "90 min". Zero would read "0 h", so ruleText() words it
    // separately.
    if (seconds % Day == 0 && seconds >= 2 * Day)
        return QStringLiteral("%1 d").arg(seconds / Day);
    if (seconds % Hour == 0)
        return QStringLiteral("%1 h").arg(seconds / Hour);
    if (seconds % Minute == 0)
        return QStringLiteral("%1 min").arg(seconds / Minute);
    return QStringLiteral("%1 s").arg(seconds);
}

QString limitText(const Rule &r)
{
    const QString unit = r.channel == RuleChannel::Humidity ? QStringLiteral("%")
                         : r.fahrenheit                     ? QStringLiteral("°F")
                                                            : QStringLiteral("°C");
    // The limit is shown in the unit the profile states it in, not in the converted °C it is
    // judged by.
    return QString::number(r.limit) + QLatin1Char(' ') + unit;
}

double inFahrenheit(double celsius)
{
    return celsius * 9 / 5 + 32;
}

// ---- the profile file

bool readComparison(const QJsonValue &value, Comparison &comparison)
{
    // A missing or non-string value gives an empty text, which matches nothing and is refused.
    const QString text = value.toString();
    if (text == QLatin1String(">"))
        comparison = Comparison::Above;
    else if (text == QLatin1String(">=") || text == QStringLiteral("≥"))
        comparison = Comparison::AtLeast;
    else if (text == QLatin1String("<"))
        comparison = Comparison::Below;
    else if (text == QLatin1String("<=") || text == QStringLiteral("≤"))
        comparison = Comparison::AtMost;
    else
        return false;
    return true;
}

bool readNumber(const QJsonObject &object, const QString &key, double &number, bool needed, QString &error)
{
    const QJsonValue value = object.value(key);
    // An absent optional field leaves the number as the caller set it, which is how defaults
    // survive. A JSON null is not absent: it is refused below, as is a number in quotes.
    if (value.isUndefined() && !needed)
        return true;
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        error = QStringLiteral("'%1' needs a number").arg(key);
        return false;
    }
    number = value.toDouble();
    return true;
}

bool readRule(const QJsonValue &value, bool fahrenheit, Rule &r, QString &error)
{
    if (!value.isObject()) {
        error = QStringLiteral("is not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    // An unknown field is an error instead of being skipped: if "minute" were passed over, the
    // rule would get a time of 0 and break at the first reading beyond its limit.
    static const QSet<QString> known{"kind", "channel", "comparison", "limit", "minutes", "hours"};
    for (const QString &key : object.keys()) {
        if (!known.contains(key)) {
            error = QStringLiteral("has an unknown field '%1'").arg(printableText(key));
            return false;
        }
    }
    const QString kind = object.value("kind").toString();
    if (kind == QLatin1String("single"))
        r.kind = RuleKind::Single;
    else if (kind == QLatin1String("cumulative"))
        r.kind = RuleKind::Cumulative;
    else if (kind == QLatin1String("mkt"))
        r.kind = RuleKind::KineticMean;
    else {
        error = QStringLiteral("needs a 'kind': single, cumulative or mkt");
        return false;
    }
    const QString channel = object.value("channel").toString(QStringLiteral("temperature"));
    if (channel == QLatin1String("temperature"))
        r.channel = RuleChannel::Temperature;
    else if (channel == QLatin1String("humidity"))
        r.channel = RuleChannel::Humidity;
    else if (channel == QLatin1String("dewPoint"))
        r.channel = RuleChannel::DewPoint;
    else {
        error = QStringLiteral("has a 'channel' other than temperature, humidity or dewPoint");
        return false;
    }
    if (!readComparison(object.value("comparison"), r.comparison)) {
        error = QStringLiteral("needs a 'comparison': >, >=, <, <= (or ≥, ≤)");
        return false;
    }
    if (!readNumber(object, QStringLiteral("limit"), r.limit, true, error))
        return false;
    if (std::abs(r.limit) > HighestLimit) {
        error = QStringLiteral("needs a 'limit' from -1000 to 1000");
        return false;
    }
    // The profile's unit covers temperature and dew point; a humidity limit in a °F profile must
    // stay a percentage.
    r.fahrenheit = fahrenheit && r.channel != RuleChannel::Humidity;
    const bool kinetic = r.kind == RuleKind::KineticMean;
    const QString spanKey = kinetic ? QStringLiteral("hours") : QStringLiteral("minutes");
    // Both keys are known fields, so the wrong one has to be caught here; otherwise the span would
    // silently stay 0.
    if (object.contains(kinetic ? QStringLiteral("minutes") : QStringLiteral("hours"))) {
        error = kinetic ? QStringLiteral("gives its window in 'hours'") : QStringLiteral("gives its time in 'minutes'");
        return false;
    }
    // Without a span the rule keeps 0, which means "at any reading" for an excursion rule and "the
    // whole range" for a mean kinetic one.
    double span = 0;
    if (!readNumber(object, spanKey, span, false, error))
        return false;
    if (span < 0 || span > 1e6) {
        error = QStringLiteral("needs '%1' from 0 to 1000000").arg(spanKey);
        return false;
    }
    // Rounded to whole seconds: 0.5 minutes gives 30 s, while 0.001 minutes gives 0 and so acts as
    // "at any reading". The upper bound of 1000000 hours is 3.6e9 s, more than 32 bits with a sign
    // hold.
    r.seconds = qint64(std::llround(span * double(kinetic ? Hour : Minute)));
    if (kinetic && r.channel != RuleChannel::Temperature) {
        error = QStringLiteral("is a mean kinetic temperature of a channel other than temperature");
        return false;
    }
    // Judging follows only the highest mean and compares it upwards, so a lower bound could not be
    // judged by addKinetic() or finish().
    if (kinetic && r.comparison != Comparison::AtMost && r.comparison != Comparison::Below) {
        error = QStringLiteral("bounds a mean kinetic temperature from below: use <= or <");
        return false;
    }
    return true;
}

bool readProfile(const QJsonValue &value, Profile &profile, QString &error)
{
    if (!value.isObject()) {
        error = QStringLiteral("a profile is a JSON object");
        return false;
    }
    const QJsonObject object = value.toObject();
    static const QSet<QString> known{"name", "description", "unit", "activationEnergy", "rules"};
    for (const QString &key : object.keys()) {
        if (!known.contains(key)) {
            error = QStringLiteral("unknown field '%1'").arg(printableText(key));
            return false;
        }
    }
    profile.name = printableText(object.value("name").toString());
    if (profile.name.isEmpty()) {
        error = QStringLiteral("a profile needs a 'name'");
        return false;
    }
    // Once the name is known every later error starts with it, so that a faulty entry can be found
    // among several.
    const QString where = QStringLiteral("profile %1: ").arg(profile.name);
    profile.description = printableText(object.value("description").toString());
    const QString unit = object.value("unit").toString(QStringLiteral("°C"));
    if (unit != QStringLiteral("°C") && unit != QStringLiteral("°F")) {
        error = where + QStringLiteral("'unit' is °C or °F");
        return false;
    }
    QString reason;
    if (!readNumber(object, QStringLiteral("activationEnergy"), profile.activationEnergy, false, reason)) {
        error = where + reason;
        return false;
    }
    if (!(profile.activationEnergy > 0) || profile.activationEnergy > HighestActivationEnergy) {
        error = where + QStringLiteral("'activationEnergy' is above 0 and at most 1000 kJ/mol");
        return false;
    }
    // A 'rules' value that is not an array reads as an empty one and gets the same error as a
    // missing one.
    const QJsonArray rules = object.value("rules").toArray();
    if (rules.isEmpty()) {
        error = where + QStringLiteral("'rules' needs at least one rule");
        return false;
    }
    for (int i = 0; i < rules.size(); ++i) {
        Rule r;
        if (!readRule(rules.at(i), unit == QStringLiteral("°F"), r, reason)) {
            // The reasons from readRule() are written to follow this prefix, counted from 1:
            // "profile x: rule 2 needs a 'kind': ...".
            error = where + QStringLiteral("rule %1 %2").arg(i + 1).arg(reason);
            return false;
        }
        profile.rules.append(r);
    }
    return true;
}

} // namespace

const QVector<Profile> &builtInProfiles()
{
    // Built once, at the first call, and kept to the end of the program, so the returned reference
    // stays valid. Excursion rules state the condition that fails, mean kinetic rules the one that
    // must hold.
    static const QVector<Profile> profiles{
        {QStringLiteral("vaccine-shipping"),
         QStringLiteral("shipping indicator thresholds: 45 °C for 1 h, 30 °C for 10 h in all, -0.5 °C for 1 h"),
         DefaultActivationEnergy,
         {rule(RuleKind::Single, Comparison::AtLeast, 45, Hour),
          rule(RuleKind::Cumulative, Comparison::AtLeast, 30, 10 * Hour),
          rule(RuleKind::Single, Comparison::AtMost, -0.5, Hour)}},
        {QStringLiteral("refrigerator"),
         QStringLiteral("2-8 °C vaccine storage"),
         DefaultActivationEnergy,
         {rule(RuleKind::Single, Comparison::Above, 8, 60 * Minute),
          rule(RuleKind::Single, Comparison::Below, 2, 15 * Minute)}},
        {QStringLiteral("freezer"),
         QStringLiteral("frozen vaccine storage, -15 °C or colder"),
         DefaultActivationEnergy,
         {rule(RuleKind::Single, Comparison::Above, -15, 60 * Minute)}},
        {QStringLiteral("controlled-room"),
         QStringLiteral("controlled room temperature, MKT of every 30 days at most 25 °C"),
         DefaultActivationEnergy,
         {rule(RuleKind::KineticMean, Comparison::AtMost, 25, 30 * Day),
          rule(RuleKind::Cumulative, Comparison::Above, 30, 24 * Hour),
          rule(RuleKind::Single, Comparison::Above, 40, 0)}},
        {QStringLiteral("controlled-cold"),
         QStringLiteral("controlled cold temperature, MKT of every 24 hours at most 8 °C"),
         DefaultActivationEnergy,
         {rule(RuleKind::KineticMean, Comparison::AtMost, 8, 24 * Hour),
          rule(RuleKind::Single, Comparison::Above, 15, 0), rule(RuleKind::Single, Comparison::Below, 0, 0)}},
    };
    return profiles;
}

std::optional<Profile> builtInProfile(const QString &name)
{
    for (const Profile &profile : builtInProfiles()) {
        if (profile.name == name)
            return profile;
    }
    return std::nullopt;
}

std::optional<QVector<Profile>> readProfiles(const QByteArray &json, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    // A file may hold a list of profiles or a single one, which is treated as a list of one.
    QJsonArray entries;
    if (document.isArray())
        entries = document.array();
    else
        entries.append(document.object());
    if (entries.isEmpty()) {
        error = QStringLiteral("holds no profile");
        return std::nullopt;
    }
    QVector<Profile> profiles;
    for (const QJsonValue &entry : entries) {
        Profile profile;
        // One faulty entry rejects the whole file: a caller gets all the profiles or none, with
        // the reason in error.
        if (!readProfile(entry, profile, error))
            return std::nullopt;
        profiles.append(profile);
    }
    return profiles;
}

// ---- judging

ProfileJudge::ProfileJudge(const QVector<Profile> &profiles, bool keepBreaches)
    : m_profiles(profiles), m_keepBreaches(keepBreaches)
{
    // Rules are split by how they are judged: excursions into one list per channel, mean kinetic
    // rules into their own. Each entry remembers its profile and rule index, through which
    // finish() finds the verdict it belongs to.
    for (int p = 0; p < profiles.size(); ++p) {
        const Profile &profile = profiles.at(p);
        for (int r = 0; r < profile.rules.size(); ++r) {
            const Rule &rule = profile.rules.at(r);
            if (rule.kind == RuleKind::KineticMean) {
                Kinetic k;
                k.profile = p;
                k.rule = r;
                k.window = rule.seconds;
                // The factor 1000 turns kJ/mol into J/mol, so dividing by the gas constant leaves
                // the exponent's factor in kelvin, to be multiplied by 1/T.
                k.k = profile.activationEnergy * (1000 / GasConstant);
                k.limit = judgedRuleLimit(rule);
                // Holds whether the mean may equal the limit. The comparison says what passes
                // here, so the calls of beyond() take it negated: <= 25 breaks above 25, < 25
                // already at 25.
                k.inclusive = inclusiveOf(rule.comparison);
                k.whole = KineticMeanAccumulator(profile.activationEnergy);
                m_kinetic.push_back(k);
                continue;
            }
            Excursion e;
            e.profile = p;
            e.rule = r;
            e.sign = signOf(rule.comparison);
            e.inclusive = inclusiveOf(rule.comparison);
            e.limit = judgedRuleLimit(rule);
            // Half-width of the band in which addExcursion() asks beyond(): 0.0045 for a limit of
            // 45. Outside it the plain distance decides, so the band has to stay wider than the
            // rounding used there.
            e.margin = std::abs(e.limit) * 1e-4;
            e.duration = rule.seconds;
            e.single = rule.kind == RuleKind::Single;
            m_excursions[int(rule.channel)].push_back(e);
        }
    }
}

void ProfileJudge::add(const QDateTime &stamp, float temperature, float humidity, float dewPoint, int intervalSeconds)
{
    // Without a usable clock on this row or the one before, no time is credited; the same goes for
    // a stamp that repeats or runs backwards. The reading itself is still judged.
    const std::optional<qint64> clock = clockSeconds(stamp);
    // The previous row's values held until this row, capped by its own interval so that gaps do
    // not count.
    qint64 held = 0;
    if (m_previousClock && clock && *clock > *m_previousClock)
        held = m_previousCap >= 0 ? qMin(*clock - *m_previousClock, m_previousCap) : *clock - *m_previousClock;
    // The position in this array is the channel number under which the constructor filed the
    // rules, so the order has to match the values of RuleChannel.
    const float values[3] = {temperature, humidity, dewPoint};
    for (int channel = 0; channel < 3; ++channel) {
        for (Excursion &rule : m_excursions[channel])
            addExcursion(rule, stamp, values[channel], held);
    }
    const qint64 step = intervalSeconds > 0 ? intervalSeconds : 0;
    for (Kinetic &rule : m_kinetic)
        addKinetic(rule, stamp, clock, temperature, step);
    // These are set last, because the rules above still need the previous stamp to date a breach
    // that fell between the two rows.
    m_previousClock = clock;
    m_previousStamp = stamp;
    // The cap is twice the interval: at 600 s, a gap of five hours counts as 1200 s. Where the
    // interval is unknown, -1 lets the full gap count.
    m_previousCap = intervalSeconds > 0 ? 2 * qint64(intervalSeconds) : -1;
}

void ProfileJudge::addExcursion(Excursion &rule, const QDateTime &stamp, float value, qint64 held)
{
    // Time is credited in arrears: a reading that was out is charged only when the next row shows
    // how long it held. The last reading of a recording therefore adds nothing.
    if (rule.held) {
        const qint64 before = rule.single ? rule.run : rule.total;
        rule.run += held;
        rule.total += held;
        rule.longest = qMax(rule.longest, rule.run);
        if (!rule.told && rule.duration > 0 && before + held >= rule.duration) {
            // The breach is dated to the moment the time ran out, not to this row: with 3000 s of
            // 3600 s used and 900 s held, it lies 600 s after the previous stamp.
            const QDateTime at = clockStampAfter(m_previousStamp, rule.duration - before);
            if (!rule.breached) {
                rule.breached = true;
                rule.breach = at;
            }
            rule.told = true;
            breached(rule.profile, rule.rule, at, rule.last);
        }
        // Cleared before the check for a missing value, so the time after a missing reading is not
        // charged although the stretch goes on. Rows every 600 s reading out, missing, out, out
        // give a run of 1200 s, not 1800 s.
        rule.held = false;
    }
    if (!present(value))
        return; // a missing value does not end an excursion
    // Most readings are far from the limit: only those near it go through the rounding.
    const double distance = rule.sign * (double(value) - rule.limit);
    // The distance is positive on the forbidden side whatever the comparison, thanks to the sign.
    const bool isOut = distance > rule.margin    ? true
                       : distance < -rule.margin ? false
                                                 : beyond(value, rule.limit, rule.sign, rule.inclusive);
    if (!isOut) {
        // Back within the limit, a single rule starts from zero and may report its next stretch,
        // as told is cleared. A cumulative rule keeps its total and stays told, so it reports once
        // per recording. The first breach is kept for both.
        rule.open = false;
        rule.run = 0;
        rule.told = rule.told && !rule.single;
        return;
    }
    rule.open = true;
    rule.last = value;
    // With no duration the reading itself is the breach, at its own stamp; the crediting above
    // leaves such rules out.
    if (!rule.told && rule.duration == 0) {
        if (!rule.breached) {
            rule.breached = true;
            rule.breach = stamp;
        }
        rule.told = true;
        breached(rule.profile, rule.rule, stamp, value);
    }
    rule.held = true;
}

void ProfileJudge::breached(int profile, int rule, const QDateTime &at, double value)
{
    if (m_keepBreaches)
        m_breaches.push_back({profile, rule, at, value});
}

std::vector<ProfileJudge::RuleBreach> ProfileJudge::takeBreaches()
{
    // Swapping empties the list as it is handed over, so each breach is returned once.
    std::vector<RuleBreach> taken;
    taken.swap(m_breaches);
    return taken;
}

bool ProfileJudge::breaking(RuleChannel channel) const
{
    for (const Excursion &rule : m_excursions[int(channel)]) {
        // Looks at the present, not at past breaches: the latest present reading must be out and
        // the time used up. A cumulative rule whose total is spent is breaking again at the first
        // reading out.
        if (rule.open && (rule.single ? rule.run : rule.total) >= rule.duration)
            return true;
    }
    return false;
}

void ProfileJudge::addKinetic(Kinetic &rule, const QDateTime &stamp, std::optional<qint64> clock, float value,
                              qint64 step)
{
    if (!present(value))
        return;
    // A rule over the whole range needs no clock, so samples without a valid stamp count too. It
    // returns before a breach could be recorded: only finish() judges it.
    if (rule.window == 0) {
        rule.whole.add(value);
        if (stamp.isValid()) {
            if (!rule.first.isValid())
                rule.first = stamp;
            rule.last = stamp;
        }
        return;
    }
    const double kelvin = double(value) + KelvinOffset;
    // A sample without a clock has no place in the window, and at or below absolute zero 1/T has
    // no meaning.
    if (!clock || kelvin <= 0)
        return;
    const double u = 1 / kelvin;
    if (!rule.first.isValid()) {
        rule.first = stamp;
        rule.firstClock = *clock;
        // Terms are taken relative to an origin, so the first one is exp(0) = 1 instead of a tiny
        // number that could underflow at a high activation energy.
        rule.origin = u;
    }
    rule.last = stamp;
    // The sum slides over the window by time. Once as many samples have left it as it holds, it is
    // summed afresh, so that rounding cannot build up, with the newest sample as the terms' origin,
    // so that they stay within a double's range.
    const double term = std::exp(-rule.k * (u - rule.origin));
    rule.samples.push_back({*clock, u, term});
    rule.sum += term;
    // A sample exactly one window old drops out: at 600 s intervals a 24 h window holds 144
    // samples. The one just added is newer than the bound, since the window is above 0 here, so
    // the queue never runs empty.
    while (rule.samples.front().clock <= *clock - rule.window) {
        rule.sum -= rule.samples.front().term;
        rule.samples.pop_front();
        ++rule.removed;
    }
    if (rule.removed >= qint64(rule.samples.size()) || !std::isfinite(rule.sum)) {
        const bool overflowed = !std::isfinite(rule.sum);
        // Moves a term from the old origin to the new one by multiplication alone. The highest
        // mean has to move with them, or later means would be compared on another scale.
        const double factor = std::exp(-rule.k * (rule.origin - u));
        rule.highestMean *= factor;
        rule.origin = u;
        rule.sum = 0;
        for (Windowed &sample : rule.samples) {
            // Infinite terms cannot be rescaled, so after an overflow each is worked out anew from
            // its stored 1/T.
            sample.term = overflowed ? std::exp(-rule.k * (sample.u - u)) : sample.term * factor;
            rule.sum += sample.term;
        }
        rule.removed = 0;
    }
    // A window is whole once the samples in it stand for its length.
    if (*clock - rule.firstClock < rule.window - step)
        return;
    rule.anyFull = true;
    // The mean kinetic temperature rises with the mean of the terms: only a new highest can be a
    // first breach. Windows of the same samples tie despite the rounding of the sliding sum.
    const double mean = rule.sum / double(rule.samples.size());
    // The small tolerance keeps rounding noise from passing as a new highest, so of equal windows
    // the earliest stays the one reported.
    if (rule.highest && !(mean > rule.highestMean * (1 + 1e-12)))
        return;
    rule.highestMean = mean;
    // Undoes the terms: mean = exp(-k (1/T - origin)), so 1/T is the origin minus ln(mean)/k.
    const double celsius = 1 / (rule.origin - std::log(mean) / rule.k) - KelvinOffset;
    rule.highest = celsius;
    // Kept as a distance from the window's end, zero or negative, from which finish() works out
    // the starting stamp.
    rule.highestStart = rule.samples.front().clock - *clock;
    rule.highestEnd = stamp;
    if (!rule.breached && beyond(float(celsius), rule.limit, 1, !rule.inclusive)) {
        rule.breached = true;
        rule.breach = stamp;
        breached(rule.profile, rule.rule, stamp, celsius);
    }
}

QVector<ProfileVerdict> ProfileJudge::finish() const
{
    // A verdict is laid out for every rule first, in profile order, so that the stored indices can
    // be used directly below.
    QVector<ProfileVerdict> verdicts;
    for (const Profile &profile : m_profiles) {
        ProfileVerdict verdict;
        verdict.name = profile.name;
        verdict.description = profile.description;
        for (const Rule &rule : profile.rules) {
            RuleVerdict r;
            r.rule = rule;
            verdict.rules.append(r);
        }
        verdicts.append(verdict);
    }
    for (const std::vector<Excursion> &channel : m_excursions) {
        for (const Excursion &e : channel) {
            RuleVerdict &r = verdicts[e.profile].rules[e.rule];
            r.breached = e.breached;
            r.firstBreach = e.breach;
            // For excursion rules the figure is in seconds: the longest stretch or the total,
            // whether or not it reached the limit. For mean kinetic rules it is in °C.
            r.figure = double(e.single ? e.longest : e.total);
        }
    }
    for (const Kinetic &k : m_kinetic) {
        RuleVerdict &r = verdicts[k.profile].rules[k.rule];
        if (k.anyFull) {
            r.breached = k.breached;
            r.firstBreach = k.breach;
            r.figure = k.highest;
            r.windowStart = clockStampAfter(k.highestEnd, k.highestStart);
            r.windowEnd = k.highestEnd;
            continue;
        }
        // The whole range, or a recording shorter than one window (whose samples are all in it):
        // it is judged as a whole.
        r.wholeRange = true;
        if (k.window == 0)
            r.figure = k.whole.result();
        else if (!k.samples.empty())
            r.figure = 1 / (k.origin - std::log(k.sum / double(k.samples.size())) / k.k) - KelvinOffset;
        r.windowStart = k.first;
        r.windowEnd = k.last;
        r.breached = r.figure && beyond(float(*r.figure), k.limit, 1, !k.inclusive);
        if (r.breached)
            r.firstBreach = k.last;
    }
    for (ProfileVerdict &verdict : verdicts) {
        for (const RuleVerdict &r : verdict.rules)
            verdict.pass = verdict.pass && !r.breached;
    }
    return verdicts;
}

QVector<ProfileVerdict> judge(const DataFileSamples &samples, const IntervalRuns &intervals,
                              const QVector<Profile> &profiles)
{
    ProfileJudge judge(profiles);
    const int rows = int(samples.timeStamps.size());
    int nextRun = 0;
    int seconds = 0;
    for (int i = 0; i < rows; ++i) {
        // Moves on to the run that covers row i; the runs have to be ordered by their first row.
        // With runs starting at 0 and 100, row 100 is the first to use the second interval. Rows
        // before the first run get 0, meaning unknown.
        while (nextRun < intervals.size() && intervals.at(nextRun).first <= i)
            seconds = intervals.at(nextRun++).seconds;
        // A series shorter than the stamps yields missingValue for the rest.
        judge.add(samples.timeStamps.at(i), samples.temperatures.value(i, missingValue),
                  samples.humidities.value(i, missingValue), samples.dewPoints.value(i, missingValue), seconds);
    }
    return judge.finish();
}

// ---- as words

QString ruleText(const Rule &r)
{
    if (r.kind == RuleKind::KineticMean) {
        const QString window =
            r.seconds == 0 ? QStringLiteral("the whole range") : QStringLiteral("every %1").arg(spanText(r.seconds));
        return QStringLiteral("mean kinetic temperature of %1 %2 %3").arg(window, symbolOf(r.comparison), limitText(r));
    }
    const QString condition =
        QStringLiteral("%1 %2 %3").arg(channelName(r.channel), symbolOf(r.comparison), limitText(r));
    // A duration of 0 has no span to name, whether the rule is single or cumulative.
    if (r.seconds == 0)
        return condition + QStringLiteral(" at any reading");
    return QStringLiteral("%1 for %2 %3")
        .arg(condition, spanText(r.seconds),
             r.kind == RuleKind::Single ? QStringLiteral("at a stretch") : QStringLiteral("in total"));
}

double figureValue(const RuleVerdict &verdict, bool fahrenheit)
{
    // An absent figure gives 0, which looks like a real one: figureText() checks for absence first
    // for mean kinetic rules.
    const double figure = verdict.figure.value_or(0);
    return verdict.rule.kind == RuleKind::KineticMean && fahrenheit ? inFahrenheit(figure) : figure;
}

QString figureUnit(const RuleVerdict &verdict, bool fahrenheit)
{
    // Has to branch as figureValue() does, since the two together make up one reading: seconds for
    // excursions, a temperature otherwise.
    if (verdict.rule.kind != RuleKind::KineticMean)
        return QStringLiteral("s");
    return fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

QString figureText(const RuleVerdict &verdict, bool fahrenheit)
{
    // The unit asked for applies to the mean alone; the limit in ruleText() keeps the profile's
    // own unit, so the two can differ in one line.
    QString text;
    const Rule &r = verdict.rule;
    if (r.kind == RuleKind::Single) {
        text = QStringLiteral("longest ") + durationText(qint64(verdict.figure.value_or(0)));
    } else if (r.kind == RuleKind::Cumulative) {
        text = QStringLiteral("total ") + durationText(qint64(verdict.figure.value_or(0)));
    } else if (!verdict.figure) {
        text = QStringLiteral("no mean kinetic temperature");
    } else {
        text = QStringLiteral("%1 %2 %3 from %4 to %5")
                   .arg(verdict.wholeRange ? QStringLiteral("MKT") : QStringLiteral("highest"))
                   .arg(figureValue(verdict, fahrenheit), 0, 'f', 2)
                   .arg(figureUnit(verdict, fahrenheit), statisticsStampText(verdict.windowStart),
                        statisticsStampText(verdict.windowEnd));
    }
    if (verdict.breached)
        text += QStringLiteral(", first breached ") + statisticsStampText(verdict.firstBreach);
    return text;
}

QString profileVerdictText(const ProfileVerdict &verdict, bool fahrenheit)
{
    QString text = QStringLiteral("profile %1: %2\n")
                       .arg(verdict.name, verdict.pass ? QStringLiteral("pass") : QStringLiteral("fail"));
    for (const RuleVerdict &r : verdict.rules) {
        text += QStringLiteral("  %1  %2: %3\n")
                    .arg(r.breached ? QStringLiteral("fail") : QStringLiteral("pass"), ruleText(r.rule),
                         figureText(r, fahrenheit));
    }
    return text;
}

QVector<RuleBudget> ruleBudgets(const ProfileVerdict &verdict)
{
    QVector<RuleBudget> budgets;
    for (const RuleVerdict &r : verdict.rules) {
        // Only a cumulative rule uses up an allowance over the recording; a single rule starts
        // afresh with each stretch.
        if (r.rule.kind != RuleKind::Cumulative)
            continue;
        const qint64 used = qint64(r.figure.value_or(0));
        // Of 10 h allowed, 4 h used leave 21600 s; 12 h used leave 0, not a negative rest.
        budgets.append({r.rule, used, std::max<qint64>(0, r.rule.seconds - used)});
    }
    return budgets;
}

QString ruleBudgetsText(const QVector<RuleBudget> &budgets)
{
    QString text;
    for (const RuleBudget &b : budgets)
        text += QStringLiteral("  budget  %1: used %2, left %3\n")
                    .arg(ruleText(b.rule), durationText(b.usedSeconds), durationText(b.leftSeconds));
    return text;
}
