#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "config/configuration.h"
#include "data/breachwatch.h"

class LoggedData;
class QLineEdit;

// Breaches of the data set on screen told where a person sees them: in red in the status bar, the
// live value field red while its value lies beyond a rule, and a desktop notification. A download
// is judged whole when it ends, real-time logging sample by sample; each breach is told once.
// The rules are the profiles of the logger on screen, or the configuration page's alarm limits
// when it has none.
class BreachNotices : public QObject
{
public:
    struct Window
    {
        QLineEdit *temperatureField = nullptr;
        QLineEdit *humidityField = nullptr;
        QLineEdit *dewPointField = nullptr;
        std::function<void(const QString &text)> notice; // red in the status bar
        std::function<void(const QString &summary, const QString &body)> notify; // the desktop's
        // The profiles the data on screen is judged by; none while they are still being asked for.
        // Unset: there are none.
        std::function<std::optional<QVector<Profile>>()> profiles;
    };

    BreachNotices(const Window &window, QObject *parent);

    // A download just ended with `data`; live samples appended to it carry on from its end.
    void downloadFinished(const LoggedData &data, const Configuration &page, int model);
    // A live sample was just appended to `data`.
    void liveSampleTaken(const LoggedData &data, const Configuration &page, int model);
    // The profiles may be others now (the archive answered, the panel's choice changed): a data
    // set judged before is judged anew by them, or now at last.
    void profilesChanged(const LoggedData &data, const Configuration &page, int model);
    // The breach of `data` the status bar tells, which later notices follow rather than replace;
    // empty when none was told, or the data set is another now.
    QString standing(const LoggedData &data) const;

private:
    // The window's texts, in its translation context.
    static QString tr(const char *source);

    std::optional<QVector<Profile>> profiles() const;
    void watchAnew(const QVector<Profile> &profiles, const Configuration &page, int model);
    // Whether the watch judges by these rules.
    bool watching(const QVector<Profile> &profiles, const Configuration &page, int model) const;
    // The whole data set, once the profiles are known.
    void judgeWhole(const LoggedData &data, const Configuration &page, int model);
    void announce(const QList<Breach> &breaches, const Configuration &page);
    void colourLiveFields();

    Window window;
    BreachWatch watch;
    QVector<Profile> watchedProfiles; // the rules the watch judges with: these, or else the page's limits
    Configuration watchedPage;
    int watchedModel = -1;
    bool awaitingProfiles = false; // the data set waits to be judged until they are known
    bool live = false; // the data set was last judged at a live sample
    // The data set as last judged: a live sample that follows it continues it.
    quint64 judgedRevision = 0;
    int judgedSize = -1;
    QString standingText;
};
