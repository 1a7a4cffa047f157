#include "app/summaryinputs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

#include "data/loggeddata.h"

namespace {

bool sameProfiles(const QVector<Profile> &a, const QVector<Profile> &b)
{
    const auto sameRule = [](const Rule &x, const Rule &y) {
        return x.kind == y.kind && x.channel == y.channel && x.comparison == y.comparison && x.limit == y.limit
               && x.fahrenheit == y.fahrenheit && x.seconds == y.seconds;
    };
    const auto sameProfile = [&](const Profile &x, const Profile &y) {
        return x.name == y.name && x.description == y.description && x.activationEnergy == y.activationEnergy
               && std::equal(x.rules.begin(), x.rules.end(), y.rules.begin(), y.rules.end(), sameRule);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameProfile);
}

} // namespace

bool SummaryInputs::operator==(const SummaryInputs &other) const
{
    return revision == other.revision && rows == other.rows && model == other.model
           && configuration == other.configuration && sameProfiles(profiles, other.profiles);
}

SummaryInputs summaryInputs(const LoggedData &data, double xMin, double xMax, int model, const Configuration &page,
                            const TimeAxis &axis)
{
    SummaryInputs inputs;
    inputs.revision = data.revision();
    if (axis.isTimed() && axis.size() == data.size())
        inputs.rows = visibleRows(xMin, xMax, axis.positions());
    else
        inputs.rows = visibleRows(xMin, xMax, data.size());
    inputs.model = model;
    inputs.configuration = page;
    return inputs;
}

DataFileContents windowData(const LoggedData &loggedData, const SummaryInputs &inputs)
{
    // The data set as Save would write it: a report or summary of the window equals the command
    // line's of the saved file. An archived range keeps each sample's interval, as the command line
    // judges the range.
    DataFileContents data;
    data.model = inputs.model;
    data.configuration = inputs.configuration;
    data.samples = dataFileSamples(loggedData);
    return data;
}

SummaryOptions windowOptions(const Configuration &page, const QVector<Profile> &profiles)
{
    SummaryOptions options;
    options.fahrenheit = page.fahrenheit;
    options.profiles = profiles;
    return options;
}

QString reportSource(const QString &dataFilePath, bool dataAsSaved, bool liveSamplesTaken)
{
    // The file's name while the data are what it holds; otherwise where they came from.
    QString source = QFileInfo(dataFilePath).fileName();
    if (dataFilePath.isEmpty() || !dataAsSaved)
        source = liveSamplesTaken ? QCoreApplication::translate("MainWindow", "real-time samples")
                                  : QCoreApplication::translate("MainWindow", "downloaded from the logger");
    return source;
}
