#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "config/configuration.h"
#include "data/breachwatch.h"

class LoggedData;
class QLineEdit;

// Breaches of the data set on screen told where a person sees them: in red in the status bar, the
// live value field red while its value lies beyond a rule, and a desktop notification. A download
// is judged whole when it ends, real-time logging sample by sample; each excursion is told once.
// The rules are the configuration page's alarm limits.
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
    };

    BreachNotices(const Window &window, QObject *parent);

    // A download just ended with `data`; live samples appended to it carry on from its end.
    void downloadFinished(const LoggedData &data, const Configuration &page, int model);
    // A live sample was just appended to `data`.
    void liveSampleTaken(const LoggedData &data, const Configuration &page, int model);
    // The breach of `data` the status bar tells, which later notices follow rather than replace;
    // empty when none was told, or the data set is another now.
    QString standing(const LoggedData &data) const;

private:
    // The window's texts, in its translation context.
    static QString tr(const char *source);

    void watchAnew(const Configuration &page, int model);
    void announce(const QList<Breach> &breaches, const Configuration &page);
    void colourLiveFields();

    Window window;
    BreachWatch watch;
    Configuration watchedPage; // the limits and unit the watch judges with
    int watchedModel = -1;
    // The data set as last judged: a live sample that follows it continues it.
    quint64 judgedRevision = 0;
    int judgedSize = -1;
    QString standingText;
};
