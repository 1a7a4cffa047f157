#include "cli/loggerreadout.h"

#include "data/pcclock.h"

namespace LoggerReadout {

Configuration pageConfiguration(const LoggerConfig &config, int model, bool fahrenheit, const QDateTime &now)
{
    // The page a window opens with, before any logger is read.
    Configuration page;
    initialiseConfiguration(page, model);
    page.fahrenheit = fahrenheit;
    const QString anHourAhead = oneHourAheadOnTheMinute(now).toString(PageDateTimeFormat);
    page.loggingStartTime = anHourAhead;
    page.loggingIntervalMaskTime = anHourAhead;
    return pageConfigurationOf(config, model, page);
}

} // namespace LoggerReadout
