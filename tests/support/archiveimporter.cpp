// A child process for the archive tests: imports one data file into an archive, so that tests can
// run imports side by side, kill one in the middle, or run one as another user.
//   archive_importer LOCATION FILE [--wait] [--hold]
// --wait: print "ready", then wait for a line on standard input before importing.
// --hold: print "holding" when everything is written but not committed, then wait for standard
//         input to close (the test kills the process there).
// Prints the counts "new N duplicates N filled N conflicts N" on success; the error and exit 1
// otherwise.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#include "archive/archive.h"
#include "archive/archivetesthook.h"

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: archive_importer LOCATION FILE [--wait] [--hold]\n");
        return 2;
    }
    const ArchiveLocationResult location = parseArchiveLocation(arguments.at(1));
    if (!location.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(location.error.text()));
        return 1;
    }
    QString error;
    std::unique_ptr<Archive> archive = Archive::open(location.location, &error);
    if (!archive) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::string line;
    if (arguments.contains(QStringLiteral("--wait"))) {
        std::printf("ready\n");
        std::fflush(stdout);
        std::getline(std::cin, line);
    }
    if (arguments.contains(QStringLiteral("--hold"))) {
        setImportStepHook([](ImportStep step) {
            if (step != ImportStep::Merged)
                return;
            std::printf("holding\n");
            std::fflush(stdout);
            std::string rest;
            while (std::getline(std::cin, rest)) {}
        });
    }
    const ImportResult result = archive->importDataFile(arguments.at(2));
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error.text()));
        return 1;
    }
    std::printf("new %lld duplicates %lld filled %lld conflicts %lld\n", result.counts.newSamples,
                result.counts.duplicates, result.counts.filled, result.counts.conflicts);
    return 0;
}
