#pragma once

#include <functional>

// Points inside an import's transaction where a test may step in (stop the server, have the
// process killed), so that failures in the middle of an import are tested without timing.
enum class ImportStep {
    Staged, // the samples are compared with the archive's (and staged where a merge needs it), nothing merged yet
    Merged // everything is written, the commit is next
};

// Called at each step of every import of this process; an empty function removes it.
void setImportStepHook(std::function<void(ImportStep)> hook);
