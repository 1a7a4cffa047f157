// libFuzzer target: see fuzzProfile in fuzzentries.h for the input layout.
#include "fuzzentries.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceDebugOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return runFuzzEntry(fuzzProfile, data, size);
}
